// The file dialogs: set-up, the hook on the dialog's child window, the subclassed dialog window, the
// include filter, the multi-selection paths and the extension update.
#include "wpf/file_dialog.h"
#include "base/module_instance.h"
#include "wpf/helpers/common_dialogs.h"
#include "wpf/helpers/file_names.h"
#include "wpf/helpers/shell.h"
#include "wpf/helpers/window_text.h"
#include "text/string_utils.h"
#include <dlgs.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <algorithm>
#include <cwchar>

namespace wpf {
namespace {

// 88 bytes is the size in a 32-bit build; a 64-bit build has wider pointers and stops here.
static_assert(sizeof(OPENFILENAMEW) == 88, "the full structure, reserved fields included");

constexpr UINT kGetShellBrowser = WM_USER + 7;  // the dialog's IShellBrowser, not add-ref'd
constexpr int kFileTypeCombo = cmb1;            // 1136
constexpr int kFileNameControl = cmb13;         // 1148

// The pattern list of filter entry index (counted from 0), or null when the filter ends first.
const wchar_t* FilterPatterns(const wchar_t* filter, size_t index) {
    if (!filter) return nullptr;
    const wchar_t* p = filter;
    // Each entry is two strings, so entry index has 2 * index + 1 strings before its patterns. In
    // "Text\0*.txt\0All\0*.*\0\0", index 1 skips three strings and lands on "*.*"; index 2 meets
    // the closing empty string and gives null.
    for (size_t skip = 2 * index + 1; skip > 0; skip--) {
        if (!*p) return nullptr;
        p += wcslen(p) + 1;
    }
    return *p ? p : nullptr;
}

bool MatchesAnyPattern(const wchar_t* name, const wchar_t* patterns) {
    std::wstring list = patterns;
    size_t start = 0;
    while (start <= list.size()) {
        // Clamping to the list's size matters for the last pattern: find gives npos there, and
        // npos + 1 would wrap to 0 and start the loop again. For "*.txt;*.log" the second end is
        // 11, start becomes 12 and the loop finishes. Empty parts, as in "a;;b", are skipped.
        size_t end = std::min(list.find(L';', start), list.size());
        std::wstring one = list.substr(start, end - start);
        if (!one.empty() && PathMatchSpecW(name, one.c_str())) return true;
        start = end + 1;
    }
    return false;
}

bool ReadParsingName(IShellFolder* folder, LPCITEMIDLIST item, std::wstring& out) {
    STRRET s = {};
    if (FAILED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &s))) return false;
    switch (s.uType) {
    case STRRET_WSTR:
        if (!s.pOleStr) return false;
        out = s.pOleStr;
        // The shell allocated this string for the caller, so it is freed once out holds a copy.
        CoTaskMemFree(s.pOleStr);
        return true;
    case STRRET_CSTR: {
        wchar_t wide[MAX_PATH];
        int n = MultiByteToWideChar(CP_ACP, 0, s.cStr, -1, wide, MAX_PATH);
        if (n <= 0) return false;
        out = wide;
        return true;
    }
    default:  // an offset into the item list
        return false;
    }
}

// A combined item list that names a file-system file (not a folder) gives its path.
bool FileSystemFilePath(LPCITEMIDLIST item, std::wstring& out) {
    SHFILEINFOW info = {};
    // With SHGFI_ATTR_SPECIFIED this field is also an input: it names the attributes to look up,
    // and the call overwrites it with the ones the item has.
    info.dwAttributes = SFGAO_FILESYSTEM | SFGAO_FOLDER;
    if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(item), 0, &info, sizeof(info),
                        SHGFI_PIDL | SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED))
        return false;
    if (!(info.dwAttributes & SFGAO_FILESYSTEM) || (info.dwAttributes & SFGAO_FOLDER)) return false;
    wchar_t path[MAX_PATH];
    if (!SHGetPathFromIDListW(item, path)) return false;
    out = path;
    return true;
}

// For these messages a dialog procedure's return value is itself the result. For others the result
// goes into DWLP_MSGRESULT, and the return value says only that the message was handled.
bool ReturnsResultDirectly(UINT message) {
    switch (message) {
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_COMPAREITEM:
    case WM_INITDIALOG:
        return true;
    default:
        return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    }
}

// The visible dialog window, subclassed while the dialog runs.
LRESULT CALLBACK FileDialogSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<CFileDialog*>(GetWindowUserData(window));
    if (!self) return DefDlgProcW(window, message, wparam, lparam);
    // Held in a local because WM_NCDESTROY cuts the window's link to the object below, while that
    // last message must still reach the earlier procedure.
    WNDPROC previous = self->previous_proc;
    INT_PTR result = self->HandleMessage(message, wparam, lparam);
    if (message == WM_NCDESTROY) {  // the window's last message: let go of the object
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        SetWindowUserData(window, 0);
    }
    // Zero from HandleMessage means not handled, so the dialog's own procedure gets the message as
    // if there were no subclass.
    if (!result) return CallWindowProcW(previous, window, message, wparam, lparam);
    if (!ReturnsResultDirectly(message)) SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return result;
}

// The hook runs on the dialog's child window; its parent is the dialog the user sees.
UINT_PTR CALLBACK FileDialogHook(HWND child, UINT message, WPARAM wparam, LPARAM lparam) {
    UINT_PTR answer = 0;
    if (message == WM_INITDIALOG) {
        // For this message lparam is the OPENFILENAMEW given to the dialog, and its lCustData
        // leads back to the CFileDialog. Later messages find the object through the window's user
        // data, which is set here on both the child and its parent.
        auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lparam);
        auto* self = reinterpret_cast<CFileDialog*>(ofn->lCustData);
        if (!self) return 0;
        HWND dialog = GetParent(child);
        self->hwnd = dialog;
        SetWindowUserData(child, reinterpret_cast<LONG_PTR>(self));
        SetWindowUserData(dialog, reinterpret_cast<LONG_PTR>(self));  // before the subclass, which reads it
        self->previous_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FileDialogSubclassProc)));
        // The subclass has only just been put in place, so the object is told of the start from
        // here.
        self->HandleMessage(WM_INITDIALOG, wparam, lparam);
    } else if (message == WM_NOTIFY) {
        auto* self = reinterpret_cast<CFileDialog*>(GetWindowUserData(child));
        auto* notify = reinterpret_cast<const NMHDR*>(lparam);
        if (self && notify) {
            if (notify->code == CDN_INCLUDEITEM)
                answer = self->IncludeItem(*reinterpret_cast<const OFNOTIFYEXW*>(lparam));
            else if (notify->code == CDN_FILEOK)
                answer = self->FileOk();
        }
    }
    // A notification's answer is read from DWLP_MSGRESULT; the non-zero return value marks it as
    // handled. An answer of 0 leaves the default handling in force.
    if (answer) SetWindowLongPtrW(child, DWLP_MSGRESULT, answer);
    return answer;
}

}  // namespace

CFileDialog::CFileDialog(bool open_dialog, HWND owner, const wchar_t* filter, const wchar_t* initial,
                         const wchar_t* default_ext)
    : ofn{}, open(open_dialog) {
    ofn.lStructSize = sizeof(OPENFILENAMEW);
    ofn.hwndOwner = owner;
    ofn.hInstance = ModuleInstance();
    ofn.lpstrFilter = filter;
    ofn.lpstrDefExt = default_ext;
    ofn.Flags = kFlags | (open ? OFN_FILEMUSTEXIST : 0);
    ofn.lCustData = reinterpret_cast<LPARAM>(this);
    ofn.lpfnHook = FileDialogHook;
    ofn.nMaxFile = kMaxFile;
    if (initial && *initial) {
        size_t length = wcslen(initial);
        // The buffer holds at least kMaxFile characters, matching nMaxFile, so the dialog has room
        // for a longer choice than the initial name. It is zero-filled, so copying length
        // characters leaves a terminator behind them.
        m_buffer_size = std::max<size_t>(length + 1, kMaxFile);
        m_buffer.reset(new wchar_t[m_buffer_size]());
        wmemcpy(m_buffer.get(), initial, length);
        ofn.lpstrFile = m_buffer.get();
    }
}

bool CFileDialog::DoModal() {
    // Without an initial name the constructor leaves the buffer null, and it is made here on first
    // use. A second DoModal keeps the buffer and so opens on the text of the first.
    if (!m_buffer) {
        m_buffer_size = kMaxFile;
        m_buffer.reset(new wchar_t[m_buffer_size]());
        ofn.lpstrFile = m_buffer.get();
    }
    // ofn is public and may have been changed since construction. The hook can't find this object
    // without lCustData, so both fields are written again before each run.
    ofn.lStructSize = sizeof(OPENFILENAMEW);
    ofn.lCustData = reinterpret_cast<LPARAM>(this);
    if (!ofn.nMaxFile) ofn.nMaxFile = kMaxFile;
    chooser_request request{open ? chooser_kind::open_file : chooser_kind::save_file, ofn.lpstrFile};
    request.filter = ofn.lpstrFilter;
    bool chosen = false;
    // A set answerer replaces the window altogether. Its path goes into the same buffer the real
    // dialog would fill, so GetPathName works alike for both.
    if (AnswerChooser(request, chosen)) {
        if (chosen) CopyWideN(ofn.lpstrFile, request.path.c_str(), ofn.nMaxFile);
        return chosen;
    }
    return (open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn)) != FALSE;
}

void CFileDialog::GetPathName(std::wstring& out) const {
    if (!m_buffer) {
        out.clear();
        return;
    }
    // The length is bounded by the buffer's size in case no terminator is there. With several
    // files chosen, the explorer-style dialog puts a zero after the folder, so this yields the
    // folder alone and the files are in selected.
    out.assign(m_buffer.get(), wcsnlen(m_buffer.get(), m_buffer_size));
}

INT_PTR CFileDialog::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    // Reacts only to a new choice in the file type list of a save dialog; lparam is then the
    // handle of that combo box.
    if (message == WM_COMMAND && !open && LOWORD(wparam) == kFileTypeCombo && HIWORD(wparam) == CBN_SELCHANGE)
        UpdateExtension(reinterpret_cast<HWND>(lparam));
    return 0;
}

// Replaces the extension of the typed name with that of the first pattern of the chosen type. With
// "*.txt;*.log", "notes.log" becomes "notes.txt". Any step that fails leaves the typed name as it
// is.
void CFileDialog::UpdateExtension(HWND type_combo) {
    std::wstring name;
    if (!GetDlgItemTextString(name, hwnd, kFileNameControl)) return;
    LRESULT selection = SendMessageW(type_combo, CB_GETCURSEL, 0, 0);
    if (selection == CB_ERR || selection < 0) return;
    const wchar_t* patterns = FilterPatterns(ofn.lpstrFilter, (size_t)selection);
    if (!patterns) return;
    std::wstring extension = patterns;
    // Without a ';' find gives npos, and substr then keeps the whole list. The last dot counts, so
    // "*.tar.gz" gives "gz".
    extension = extension.substr(0, extension.find(L';'));
    size_t dot = extension.rfind(L'.');
    if (dot != std::wstring::npos) extension.erase(0, dot + 1);
    if (FindInvalidPathChar(extension.c_str(), 7) >= 0) return;  // "*.*" and the like keep the name
    // Only a dot of the name itself starts its extension, not one in a folder of the path.
    size_t name_start = name.find_last_of(L"\\/");
    name_start = name_start == std::wstring::npos ? 0 : name_start + 1;
    size_t name_dot = name.rfind(L'.');
    // In "C:\a.b\notes" the name starts at 7 and the last dot is at 4, so nothing is cut and the
    // result is "C:\a.b\notes.txt".
    if (name_dot != std::wstring::npos && name_dot >= name_start) name.erase(name_dot);
    name += L'.';
    name += extension;
    SetDlgItemTextW(hwnd, kFileNameControl, name.c_str());
}

UINT_PTR CFileDialog::IncludeItem(const OFNOTIFYEXW& notify) const {
    auto* folder = reinterpret_cast<IShellFolder*>(notify.psf);
    auto item = reinterpret_cast<LPCITEMIDLIST>(notify.pidl);
    if (!folder || !item) return 0;
    // Goes in as the set of attributes to ask about and comes back as those the item has.
    SFGAOF attributes = SFGAO_FILESYSTEM | SFGAO_FOLDER;
    if (FAILED(folder->GetAttributesOf(1, &item, &attributes))) return 0;
    if (!(attributes & SFGAO_FILESYSTEM) || (attributes & SFGAO_FOLDER)) return 0;
    std::wstring path;
    if (!ReadParsingName(folder, item, path)) return 0;
    if (!ofn.lpstrFilter || !*ofn.lpstrFilter) return 0;
    // nFilterIndex counts from 1 and FilterPatterns from 0, so 2 becomes 1. The value 0 is treated
    // as the first entry, which also keeps the subtraction from wrapping.
    const wchar_t* patterns = FilterPatterns(ofn.lpstrFilter, ofn.nFilterIndex ? ofn.nFilterIndex - 1 : 0);
    if (!patterns) return 0;
    // The patterns are tested against the last part of the path alone, so a folder name can't take
    // part in the match.
    size_t slash = path.rfind(L'\\');
    const wchar_t* name = path.c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
    return MatchesAnyPattern(name, patterns) ? 1 : 0;
}

UINT_PTR CFileDialog::FileOk() {
    if (!open || !(ofn.Flags & OFN_ALLOWMULTISELECT)) return 0;
    // Emptied on each OK, so a repeated one does not list files twice. If a later step fails, the
    // list stays empty and the dialog still closes with the user's choice.
    selected.clear();
    auto* browser = reinterpret_cast<IShellBrowser*>(SendMessageW(hwnd, kGetShellBrowser, 0, 0));
    if (!browser) return 0;
    IShellView* view = nullptr;
    if (FAILED(browser->QueryActiveShellView(&view)) || !view) return 0;
    IDataObject* data = nullptr;
    if (SUCCEEDED(view->GetItemObject(SVGIO_SELECTION, IID_IDataObject, reinterpret_cast<void**>(&data))) && data) {
        FORMATETC format = {(CLIPFORMAT)RegisterClipboardFormatW(CFSTR_SHELLIDLIST), nullptr, DVASPECT_CONTENT, -1,
                            TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            if (medium.tymed == TYMED_HGLOBAL) CollectPaths(medium.hGlobal);
            // This lets go of the block, so CollectPaths has to copy what it needs before it
            // returns.
            ReleaseStgMedium(&medium);
        }
        data->Release();
    }
    view->Release();
    return 0;
}

// The block starts with the item count, followed by byte offsets from its start to the folder's
// item list and to each item's. The items are relative to the folder.
void CFileDialog::CollectPaths(HGLOBAL block) {
    SIZE_T size = GlobalSize(block);
    auto* base = static_cast<const BYTE*>(GlobalLock(block));
    if (!base) return;
    auto* ids = reinterpret_cast<const CIDA*>(base);
    // aoffset[0] is the folder, aoffset[1..cidl] its items; every offset must lie inside the block.
    auto inside = [&](UINT offset) { return offset >= sizeof(UINT) && offset < size; };
    // The size is tested before cidl is read. The array needs the count, the folder offset and
    // cidl item offsets: three items take (3 + 2) * 4 = 20 bytes.
    if (size >= sizeof(UINT) && (SIZE_T(ids->cidl) + 2) * sizeof(UINT) <= size && inside(ids->aoffset[0])) {
        auto folder = reinterpret_cast<LPCITEMIDLIST>(base + ids->aoffset[0]);
        for (UINT i = 1; i <= ids->cidl; i++) {
            // A bad offset ends the walk, but the paths gathered before it stay in selected.
            if (!inside(ids->aoffset[i])) break;
            // The shell calls in FileSystemFilePath take an item list that starts at the desktop,
            // so the folder's list is put in front of the item's.
            LPITEMIDLIST combined = ILCombine(folder, reinterpret_cast<LPCITEMIDLIST>(base + ids->aoffset[i]));
            std::wstring path;
            if (combined && FileSystemFilePath(combined, path)) selected.push_back(path);
            FreeShellItemList(combined);
        }
    }
    GlobalUnlock(block);
}

}  // namespace wpf
