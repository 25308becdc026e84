#include "wpf/helpers/common_dialogs.h"
#include "wpf/helpers/shell.h"
#include "base/module_instance.h"
#include "text/string_utils.h"
#include "win32/handles.h"
#include <commdlg.h>
#include <shlobj.h>
#include <type_traits>

namespace {

// A function-local static is built on first use, so the answerer is ready even if it is set during
// the start-up of other static objects.
chooser_answerer& Answerer() {
    static chooser_answerer answerer;
    return answerer;
}

bool ChooseFileName(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext, DWORD flags, bool save) {
    chooser_request request{save ? chooser_kind::save_file : chooser_kind::open_file, initial ? initial : L""};
    request.filter = filter;
    bool chosen = false;
    if (AnswerChooser(request, chosen)) {
        if (chosen) out = request.path;
        return chosen;
    }
    // The zeroed buffer serves for both input and output: the dialog opens on its text and writes
    // the choice over it. Its length must agree with nMaxFile. out is assigned only after a
    // choice, so cancelling keeps the caller's value.
    wchar_t buffer[1040] = {};
    if (initial) CopyWideN(buffer, initial, 1040);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.hInstance = ModuleInstance();
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 1040;
    ofn.lpstrDefExt = default_ext;
    ofn.Flags = flags;
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return false;
    out = buffer;
    return true;
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    // data is the initial folder that BrowseForFolder passed in lParam. TRUE says that it is a
    // path string, not an item list.
    if (message == BFFM_INITIALIZED && data) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

void SetChooserAnswerer(chooser_answerer answerer) { Answerer() = std::move(answerer); }

bool AnswerChooser(chooser_request& request, bool& chosen) {
    // false means that nobody was asked and leaves chosen untouched, so the caller goes on to the
    // real dialog. A cancelled choice is a return of true with chosen set to false.
    if (!Answerer()) return false;
    chosen = Answerer()(request);
    return true;
}

bool ChooseOpenFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext) {
    return ChooseFileName(out, owner, filter, initial, default_ext,
                          OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING,
                          false);
}

bool ChooseSaveFile(std::wstring& out, HWND owner, const wchar_t* filter, const wchar_t* initial,
                    const wchar_t* default_ext) {
    return ChooseFileName(out, owner, filter, initial, default_ext,
                          OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING,
                          true);
}

namespace {
// The face GDI draws a LOGFONT with on the screen: a face the system lacks is replaced by another, and the
// dialog can only show a face it lists.
void ResolveFace(LOGFONTW& font) {
    win32::unique_font made(CreateFontIndirectW(&font));
    win32::window_dc screen(nullptr);
    if (!made || !screen) return;
    win32::selected_object selected(screen.get(), made.get());
    wchar_t face[LF_FACESIZE] = L"";
    if (GetTextFaceW(screen.get(), LF_FACESIZE, face) > 0 && face[0]) wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
}
void ResolveFace(LOGFONTA&) {}

// Whether the dialog's answer is the font it was opened on, as far as the user can choose.
template <class Font>
bool SameChoice(const Font& a, const Font& b) {
    if constexpr (std::is_same_v<Font, LOGFONTW>) {
        if (_wcsicmp(a.lfFaceName, b.lfFaceName) != 0) return false;
    } else if (_stricmp(a.lfFaceName, b.lfFaceName) != 0) {
        return false;
    }
    return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut;
}

template <class Choose, class Font>
bool ChooseFontWith(HWND owner, Font& font, BOOL(WINAPI* choose)(Choose*)) {
    if constexpr (std::is_same_v<Font, LOGFONTW>) {
        chooser_request request{chooser_kind::font};
        request.font = font;
        bool chosen = false;
        if (AnswerChooser(request, chosen)) {
            if (chosen) font = request.font;
            return chosen;
        }
    }
    // The dialog opens on the face the font really has; left as it was, the stored font stays byte for byte.
    Font shown = font;
    ResolveFace(shown);
    const Font opened = shown;
    Choose cf = {};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = owner;
    cf.lpLogFont = &shown;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST | CF_NOVERTFONTS;
    cf.nFontType = SCREEN_FONTTYPE;
    if (!choose(&cf)) return false;
    if (!SameChoice(shown, opened)) font = shown;
    return true;
}
}  // namespace

bool ChooseFontDialog(HWND owner, LOGFONTW& font) { return ChooseFontWith(owner, font, ChooseFontW); }
bool ChooseFontDialogA(HWND owner, LOGFONTA& font) { return ChooseFontWith(owner, font, ChooseFontA); }

bool ChooseColorDialog(HWND owner, COLORREF& colour, COLORREF custom) {
    chooser_request request{chooser_kind::colour};
    request.colour = colour;
    bool chosen = false;
    if (AnswerChooser(request, chosen)) {
        if (chosen) colour = request.colour;
        return chosen;
    }
    // The other fifteen entries are zero, which is black. The array is local, so custom colours
    // the user mixes are gone when the function returns.
    COLORREF customs[16] = {custom};
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = owner;
    cc.rgbResult = colour;
    cc.lpCustColors = customs;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    if (!ChooseColorW(&cc)) return false;
    colour = cc.rgbResult;
    return true;
}

bool BrowseForFolder(std::wstring& out, HWND owner, const wchar_t* title, const wchar_t* initial) {
    chooser_request request{chooser_kind::folder, initial ? initial : L""};
    request.title = title;
    bool chosen = false;
    if (AnswerChooser(request, chosen)) {
        if (chosen) out = request.path;
        return chosen;
    }
    // BIF_NEWDIALOGSTYLE needs COM initialised on the calling thread, so this comes before the
    // dialog.
    win32::com_scope com;
    BROWSEINFOW bi = {};
    bi.hwndOwner = owner;
    bi.lpszTitle = title;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bi.lpfn = BrowseCallback;
    bi.lParam = (LPARAM)initial;
    LPITEMIDLIST list = SHBrowseForFolderW(&bi);
    if (!list) return false;
    wchar_t path[MAX_PATH] = {};
    // An item without a file-system path fails here; the answer is then false and out keeps its
    // value. The list belongs to the caller and is freed either way.
    bool ok = SHGetPathFromIDListW(list, path) != FALSE;
    FreeShellItemList(list);
    if (ok) out = path;
    return ok;
}
