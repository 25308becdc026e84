#include "wpf/helpers/clipboard.h"
#include <cstring>

namespace {

template <class Char>
bool PutOnClipboard(HWND owner, const Char* text, size_t length, UINT format) {
    if (!text || length == 0 || !owner) return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length * sizeof(Char));
    if (!block) return false;
    Char* p = static_cast<Char*>(GlobalLock(block));
    if (!p) { GlobalFree(block); return false; }
    // The last unit stays the zero of the fresh block, whatever the caller's text holds there.
    memcpy(p, text, (length - 1) * sizeof(Char));
    GlobalUnlock(block);
    if (!OpenClipboard(owner)) { GlobalFree(block); return false; }
    bool placed = EmptyClipboard() && SetClipboardData(format, block) != nullptr;
    CloseClipboard();
    if (!placed) GlobalFree(block);  // still ours when the clipboard did not take it
    return placed;
}

}  // namespace

bool CopyTextToClipboard(HWND owner, const wchar_t* text, size_t length) {
    return PutOnClipboard(owner, text, length, CF_UNICODETEXT);
}

bool CopyAnsiTextToClipboard(HWND owner, const char* text, size_t length) {
    return PutOnClipboard(owner, text, length, CF_TEXT);
}
