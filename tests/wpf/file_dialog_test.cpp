// The file dialog: its set-up, the extension update, the include filter through the hook, and one real
// dialog cancelled from a timer.
#include <gtest/gtest.h>
#include "base/module_instance.h"
#include "wpf/dialog_template.h"
#include "wpf/file_dialog.h"
#include "test_paths.h"
#include "wpf_test_util.h"
#include <cstring>
#include <dlgs.h>
#include <shlobj.h>

namespace {

// Label and pattern pairs, each part ended by a NUL. The explicit \0 at the end plus the literal's
// own terminator make the double NUL that closes the list. It holds three pairs, so nFilterIndex 1
// to 3 and combo positions 0 to 2 are inside it, and the tests use 4 and 3 as the values just past
// it.
const wchar_t kFilter[] = L"Lyric files\0*.lrc;*.txt\0Text files\0*.txt\0All files\0*.*\0";

// Returning FALSE leaves the message to the dialog manager's default handling, so a window made
// with this procedure adds no behaviour of its own.
INT_PTR CALLBACK Plain(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A dialog with the file dialog's name control and type combo box, filled like the filter above plus
// one entry the filter does not have.
HWND MakeNameAndTypeDialog() {
    // No WS_VISIBLE here: the window stays hidden while its controls still take text and
    // selections.
    wpf::DialogTemplate t(WS_POPUP, 200, 80);
    t.Item(cmb13, wpf::DialogTemplate::edit, 5, 5, 150, 12, L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL);
    t.Item(cmb1, L"COMBOBOX", 5, 25, 150, 60, L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST);
    HWND d = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, Plain, 0);
    // The fourth entry gets combo index 3, for which kFilter has no pair.
    for (const wchar_t* entry : {L"Lyric files", L"Text files", L"All files", L"Beyond the filter"})
        SendDlgItemMessageW(d, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    return d;
}

// Reads a control's text into a buffer that starts out empty; text beyond MAX_PATH - 1 characters
// is cut off.
std::wstring ItemText(HWND d, int id) {
    wchar_t text[MAX_PATH] = L"";
    GetDlgItemTextW(d, id, text, MAX_PATH);
    return text;
}

// A shell folder that answers for one item with the attributes and parsing name it is given.
class StubFolder : public IShellFolder {
public:
    // What GetAttributesOf reports for the item. A test sets it anew before each notification.
    SFGAOF attributes = SFGAO_FILESYSTEM;
    // Selects the STRRET form in which GetDisplayNameOf returns the name, or a failure. The enum
    // is unnamed, so the case table below reaches its type through decltype and its values through
    // an object.
    enum { wide, ansi, offset, fails } answer = wide;
    std::wstring name;

    // COM requires the out pointer to be null whenever the interface is refused.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    // The counts are constants because the object lives on the test's stack: no Release may ever
    // delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF, IEnumIDList**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void**) override { return E_NOTIMPL; }
    // The last parameter goes both ways: the caller passes the bits it asks about, and the AND
    // leaves those the item has. Asked for SFGAO_FILESYSTEM | SFGAO_FOLDER with only
    // SFGAO_FILESYSTEM set, it gives back SFGAO_FILESYSTEM.
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY, SFGAOF* inout) override {
        // The stub knows the attributes of one item, so a request for several cannot be answered.
        if (count != 1) return E_INVALIDARG;
        *inout &= attributes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD, SHGDNF flags, STRRET* out) override {
        // A caller that asks for the display name instead of the parsing name gets an error, so
        // the include cases that expect 1 also prove which name was requested.
        if (!(flags & SHGDN_FORPARSING)) return E_INVALIDARG;
        switch (answer) {
        case wide:
            out->uType = STRRET_WSTR;
            // The receiver of a STRRET_WSTR frees the string with the COM task allocator, so it
            // has to come from there. The + 1 leaves room for the terminator that wcscpy writes.
            out->pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(wchar_t)));
            wcscpy(out->pOleStr, name.c_str());
            return S_OK;
        case ansi:
            out->uType = STRRET_CSTR;
            // The length -1 converts up to and including the terminator; cStr is an array of
            // MAX_PATH bytes inside the STRRET, so nothing has to be freed.
            WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, out->cStr, MAX_PATH, nullptr, nullptr);
            return S_OK;
        case offset:
            out->uType = STRRET_OFFSET;
            // In this form the name lies inside the item's own ID, at uOffset bytes from its
            // start. The case that uses it expects the item to be left out.
            out->uOffset = 0;
            return S_OK;
        default:
            // The STRRET stays unfilled here, so the caller has to look at the result before it
            // reads the name.
            return E_FAIL;
        }
    }
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override {
        return E_NOTIMPL;
    }
};

// The dialog's own window procedure behind the subclass: counts what it still receives.
int g_parent_commands = 0;
// Returns FALSE even for the command it counts, so default handling goes on. The test sets the
// counter to 0 and sends one command; a count of 1 then shows that the subclass passed the message
// on exactly once.
INT_PTR CALLBACK CountingParent(HWND, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_COMMAND && wparam == MAKEWPARAM(cmb1, CBN_SELCHANGE)) g_parent_commands++;
    return FALSE;
}


// The shell objects a real dialog hands out for its selection: a browser whose view gives a data object
// holding a "Shell IDList Array" of the selected items.
class StubData : public IDataObject {
public:
    std::vector<BYTE> ids;  // the CIDA block
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Gives out a new copy of ids on each call, so the receiver can free its block without
    // touching the test's data, and the same stub can serve several notifications.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        // Registering the same format name again returns the same number, so the comparison works
        // without a stored value. tymed is a set of bits in which the caller may offer several
        // media, hence the AND.
        if (format->cfFormat != RegisterClipboardFormatW(CFSTR_SHELLIDLIST) || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        // A moveable block is a handle, not an address: it must be locked for the copy and
        // unlocked before it is passed on.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, ids.size());
        memcpy(GlobalLock(block), ids.data(), ids.size());
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        // With a null pUnkForRelease, ReleaseStgMedium frees the block itself, so ownership passes
        // to the caller.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

class StubView : public IShellView {
public:
    // Borrowed from the test, not owned. While it is null, GetItemObject fails as if there were no
    // selection to give.
    StubData* data = nullptr;
    // Starts at 0 rather than 1, so it holds just the references given out and not yet returned.
    // Reaching 0 deletes nothing; the test reads it at the end to prove that the calls were
    // balanced.
    int refs = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UIActivate(UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Refresh() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateViewWindow(IShellView*, LPCFOLDERSETTINGS, IShellBrowser*, RECT*, HWND*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DestroyViewWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentInfo(LPFOLDERSETTINGS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddPropertySheetPages(DWORD, LPFNSVADDPROPSHEETPAGE, LPARAM) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SaveViewState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectItem(PCUITEMID_CHILD, SVSIF) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItemObject(UINT what, REFIID riid, void** out) override {
        *out = nullptr;
        // Answers for the selection as a data object alone, so asking for another set of items or
        // another interface fails. No AddRef is needed on success because StubData's count is a
        // constant.
        if (what != SVGIO_SELECTION || riid != IID_IDataObject || !data) return E_NOINTERFACE;
        *out = data;
        return S_OK;
    }
};

class StubBrowser : public IShellBrowser {
public:
    StubView* view = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InsertMenusSB(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenuSB(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveMenusSB(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusTextSB(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableModelessSB(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAcceleratorSB(MSG*, WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BrowseObject(PCUIDLIST_RELATIVE, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetViewStateStream(DWORD, IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetControlWindow(UINT, HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendControlMsg(UINT, UINT, WPARAM, LPARAM, LRESULT*) override { return E_NOTIMPL; }
    // Follows the COM rule that an interface pointer handed out carries a reference for the
    // caller. It is this AddRef that the caller's Release has to match for view.refs to be 0
    // again.
    HRESULT STDMETHODCALLTYPE QueryActiveShellView(IShellView** out) override {
        *out = view;
        if (!view) return E_FAIL;
        view->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnViewWindowActive(IShellView*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetToolbarItems(LPTBBUTTONSB, UINT, UINT) override { return E_NOTIMPL; }
};

// The dialog a real file dialog would be: it answers WM_USER+7 with its browser.
StubBrowser* g_browser = nullptr;
// A dialog procedure's return value says just whether the message was handled; the answer itself
// travels in DWLP_MSGRESULT. The browser is read from a global at that moment, so a test can swap
// it between messages, and a null one makes the sender receive 0.
INT_PTR CALLBACK BrowsingParent(HWND w, UINT message, WPARAM, LPARAM) {
    if (message != WM_USER + 7) return FALSE;
    SetWindowLongPtrW(w, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(g_browser));
    return TRUE;
}

// A "Shell IDList Array": the folder's item list, then each item's list relative to it.
std::vector<BYTE> MakeIdListArray(const std::wstring& folder, const std::vector<std::wstring>& names) {
    std::vector<PIDLIST_ABSOLUTE> absolute;
    PIDLIST_ABSOLUTE folder_ids = nullptr;
    SHParseDisplayName(folder.c_str(), nullptr, &folder_ids, 0, nullptr);
    // The block opens with the count and names.size() + 1 offsets, which makes names.size() + 2
    // UINTs. For three names that is 5 * 4 = 20 bytes, so the folder's list starts at offset 20.
    std::vector<BYTE> out((names.size() + 2) * sizeof(UINT), 0);
    // Stores the current end of the block as the offset, then adds the list there. The header is
    // reached through out.data() afresh on each call because the insert can move the vector's
    // memory.
    auto append = [&](LPCITEMIDLIST ids, size_t index) {
        reinterpret_cast<CIDA*>(out.data())->aoffset[index] = (UINT)out.size();
        const BYTE* p = reinterpret_cast<const BYTE*>(ids);
        // ILGetSize counts the terminating zero item too, so the copied list is complete by
        // itself.
        out.insert(out.end(), p, p + ILGetSize(ids));
    };
    // An empty result stands for failure; the caller asserts on it before using the block.
    if (!folder_ids) return {};
    reinterpret_cast<CIDA*>(out.data())->cidl = (UINT)names.size();
    append(folder_ids, 0);
    for (size_t i = 0; i < names.size(); i++) {
        PIDLIST_ABSOLUTE ids = nullptr;
        SHParseDisplayName((folder + L"\\" + names[i]).c_str(), nullptr, &ids, 0, nullptr);
        if (!ids) return {};
        // ILFindLastID points into ids at its last part, which is the item relative to its folder,
        // so the copy has to be made before ILFree. Slot 0 belongs to the folder, hence i + 1.
        append(ILFindLastID(ids), i + 1);
        ILFree(ids);
    }
    ILFree(folder_ids);
    return out;
}

}  // namespace

TEST(FileDialogSetUp, RecordAndBuffer) {
    // Longer than the 1040 characters announced in nMaxFile, so a copy limited to that size would
    // show in the GetPathName check.
    std::wstring long_name(1200, L'n');
    struct { bool open; const wchar_t* initial; } cases[] = {
        {true, nullptr}, {false, nullptr}, {true, L""}, {false, L"song.lrc"}, {true, long_name.c_str()}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.open);
        // The owner is a made-up handle. No dialog is opened here; the value is just compared with
        // what the structure holds.
        wpf::CFileDialog dialog(c.open, (HWND)0x1234, kFilter, c.initial, L"lrc");
        const OPENFILENAMEW& o = dialog.ofn;
        // The full structure with 4-byte pointers, so this expectation ties the test to a 32-bit
        // build.
        EXPECT_EQ(o.lStructSize, 88u);
        EXPECT_EQ(o.hwndOwner, (HWND)0x1234);
        EXPECT_EQ(o.hInstance, ModuleInstance());
        // Compares addresses, not text: the structure keeps the caller's pointer, so a filter has
        // to live as long as the dialog object uses it. The extension below is compared by
        // content.
        EXPECT_EQ(o.lpstrFilter, kFilter);
        EXPECT_STREQ(o.lpstrDefExt, L"lrc");
        // Whole literal values, so that a flag added or dropped anywhere shows up. Open and save
        // differ in the single bit 0x1000.
        EXPECT_EQ(o.Flags, c.open ? 0xC81026u : 0xC80026u);
        // The hook is a plain function without an object, and this member leads from the structure
        // back to the dialog.
        EXPECT_EQ(o.lCustData, reinterpret_cast<LPARAM>(&dialog));
        EXPECT_NE(o.lpfnHook, nullptr);
        EXPECT_EQ(o.nMaxFile, 1040u);
        EXPECT_EQ(o.nFilterIndex, 0u);
        std::wstring initial = c.initial ? c.initial : L"";
        // A null initial name and an empty one count as the same: both leave lpstrFile null.
        EXPECT_EQ(o.lpstrFile != nullptr, !initial.empty());
        // Filled beforehand to show that GetPathName replaces the old content, with an empty
        // string too when there was no initial name.
        std::wstring path = L"stale";
        dialog.GetPathName(path);
        EXPECT_EQ(path, initial);  // copied whole, also beyond 1039 characters
        EXPECT_TRUE(dialog.selected.empty());
    }
}

TEST(FileDialogExtension, FollowsTheChosenTypeInSaveDialogsOnly) {
    // selection is the combo's position, counted from 0, while nFilterIndex counts from 1. The
    // first row shows that the type's first pattern decides: song.txt already fits "*.lrc;*.txt"
    // but still becomes song.lrc.
    struct { bool open; int selection; const wchar_t* name; const wchar_t* expected; } cases[] = {
        {false, 0, L"song.txt", L"song.lrc"},
        {false, 0, L"song", L"song.lrc"},
        {false, 0, L"a.b.txt", L"a.b.lrc"},
        {false, 1, L"song.lrc", L"song.txt"},
        {false, 2, L"song.txt", L"song.txt"},             // *.* keeps the name
        {false, 0, L"", L""},                             // nothing typed
        {false, 3, L"song.txt", L"song.txt"},             // an entry past the filter
        {false, -1, L"song.txt", L"song.txt"},            // no selection
        {false, 0, L"C:\\my.dir\\song", L"C:\\my.dir\\song.lrc"},  // a folder's dot is not the name's
        {false, 0, L"C:\\my.dir\\song.txt", L"C:\\my.dir\\song.lrc"},
        {true, 0, L"song.txt", L"song.txt"},              // open dialogs never change it
    };
    HWND d = MakeNameAndTypeDialog();
    ASSERT_TRUE(d);
    HWND combo = GetDlgItem(d, cmb1);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.selection);
        wpf::CFileDialog dialog(c.open, nullptr, kFilter, nullptr, L"lrc");
        // Set directly instead of through the hook, so HandleMessage can be called on its own,
        // without a subclassed window.
        dialog.hwnd = d;
        SetDlgItemTextW(d, cmb13, c.name);
        // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the notification is passed by hand
        // in the next step. A selection of -1 clears the combo.
        SendMessageW(combo, CB_SETCURSEL, c.selection, 0);
        // The result is 0 whether or not the name was changed.
        EXPECT_EQ(dialog.HandleMessage(WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo)), 0);
        EXPECT_EQ(ItemText(d, cmb13), c.expected);
    }
    // Other commands leave the name alone.
    wpf::CFileDialog dialog(false, nullptr, kFilter, nullptr, nullptr);
    dialog.hwnd = d;
    SetDlgItemTextW(d, cmb13, L"song.txt");
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // Two near misses: the right control with another notification, then the right notification
    // with another control's id. With "Lyric files" selected, taking either for a type change
    // would turn song.txt into song.lrc.
    dialog.HandleMessage(WM_COMMAND, MAKEWPARAM(cmb1, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
    dialog.HandleMessage(WM_COMMAND, MAKEWPARAM(cmb2, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(ItemText(d, cmb13), L"song.txt");
    DestroyWindow(d);
}

TEST(FileDialogHook, BindsBothWindowsAndRoutesTheDialogsMessages) {
    // The dialog the user sees, with the hook's child window inside it.
    wpf::DialogTemplate outer(WS_POPUP, 200, 80);
    outer.Item(cmb13, wpf::DialogTemplate::edit, 5, 5, 150, 12);
    outer.Item(cmb1, L"COMBOBOX", 5, 25, 150, 60, L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST);
    // The procedure given here is the one the subclass must still call.
    HWND parent = CreateDialogIndirectParamW(nullptr, outer.Get(), nullptr, CountingParent, 0);
    ASSERT_TRUE(parent);
    SendDlgItemMessageW(parent, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Lyric files"));
    wpf::DialogTemplate inner(WS_CHILD, 10, 10);
    HWND child = CreateDialogIndirectParamW(nullptr, inner.Get(), parent, Plain, 0);
    ASSERT_TRUE(child);

    wpf::CFileDialog dialog(false, nullptr, kFilter, L"song.txt", L"lrc");
    // Calls the hook as the system would, with the hook's child window and the address of the
    // structure in lParam. The tests below need this step first, since it ties the windows to the
    // object.
    EXPECT_EQ(dialog.ofn.lpfnHook(child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&dialog.ofn)), 0u);
    // The dialog the user sees is the parent of the window the hook receives, and it is the parent
    // that owns the name and type controls.
    EXPECT_EQ(dialog.hwnd, parent);
    // Both windows carry the object's address: notifications arrive at the child, type changes at
    // the parent, and each has to find the same object.
    EXPECT_EQ(wpf::GetWindowUserData(parent), reinterpret_cast<LONG_PTR>(&dialog));
    EXPECT_EQ(wpf::GetWindowUserData(child), reinterpret_cast<LONG_PTR>(&dialog));
    EXPECT_NE(dialog.previous_proc, nullptr);

    // Through the subclass, the type combo updates the name, and the dialog's own procedure still runs.
    SetDlgItemTextW(parent, cmb13, L"song.txt");
    SendDlgItemMessageW(parent, cmb1, CB_SETCURSEL, 0, 0);
    // Reset right before the send, so the count covers this one message.
    g_parent_commands = 0;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), (LPARAM)GetDlgItem(parent, cmb1));
    EXPECT_EQ(ItemText(parent, cmb13), L"song.lrc");
    EXPECT_EQ(g_parent_commands, 1);

    // The include filter: files of the selected type only.
    StubFolder folder;
    BYTE item_bytes[4] = {};  // the stub never reads the item
    // index is the one-based nFilterIndex. In the third row song.txt passes index 1 through the
    // second pattern of "*.lrc;*.txt"; in the sixth, index 2 stands for "*.txt" alone and song.lrc
    // is left out.
    struct {
        SFGAOF attributes; decltype(folder.answer) answer; const wchar_t* name; const wchar_t* filter; DWORD index;
        UINT_PTR expected;
    } cases[] = {
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.lrc", kFilter, 1, 1},
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.LRC", kFilter, 1, 1},
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.txt", kFilter, 1, 1},
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.mp3", kFilter, 1, 0},
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.lrc", kFilter, 0, 1},  // 0 counts as the first
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.lrc", kFilter, 2, 0},
        {SFGAO_FILESYSTEM, folder.ansi, L"C:\\x\\song.txt", kFilter, 2, 1},
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x.lrc\\song", kFilter, 1, 0},  // only the name is matched
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.mp3", kFilter, 3, 1},
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.lrc", kFilter, 4, 0},  // past the filter
        {SFGAO_FILESYSTEM | SFGAO_FOLDER, folder.wide, L"C:\\x\\dir.lrc", kFilter, 1, 0},
        {0, folder.wide, L"C:\\x\\song.lrc", kFilter, 1, 0},  // not a file-system item
        {SFGAO_FILESYSTEM, folder.offset, L"C:\\x\\song.lrc", kFilter, 1, 0},
        {SFGAO_FILESYSTEM, folder.fails, L"C:\\x\\song.lrc", kFilter, 1, 0},
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.lrc", L"", 1, 0},
        {SFGAO_FILESYSTEM, folder.wide, L"C:\\x\\song.lrc", nullptr, 1, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.index);
        folder.attributes = c.attributes;
        folder.answer = c.answer;
        folder.name = c.name;
        // The filter and index are changed in the structure after binding and take effect at the
        // next notification. The last row leaves a null filter behind, so the checks after the
        // loop run with that.
        dialog.ofn.lpstrFilter = c.filter;
        dialog.ofn.nFilterIndex = c.index;
        OFNOTIFYEXW n = {};
        n.hdr = {child, 0, (UINT)CDN_INCLUDEITEM};
        n.lpOFN = &dialog.ofn;
        n.psf = &folder;
        n.pidl = item_bytes;
        // A marker that differs from both expected answers: finding 1 afterwards proves that the
        // hook wrote the result itself. For items left out, just the return value is checked.
        SetWindowLongPtrW(child, DWLP_MSGRESULT, 77);
        EXPECT_EQ(dialog.ofn.lpfnHook(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)), c.expected);
        if (c.expected) {
            EXPECT_EQ(GetWindowLongPtrW(child, DWLP_MSGRESULT), (LONG_PTR)c.expected);
        }
    }
    // A save dialog accepts at once; other notifications answer 0.
    OFNOTIFYW ok = {{child, 0, (UINT)CDN_FILEOK}, &dialog.ofn, nullptr};
    // For CDN_FILEOK, 0 lets the dialog close, while a nonzero answer would keep it open.
    EXPECT_EQ(dialog.ofn.lpfnHook(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&ok)), 0u);
    OFNOTIFYW other = {{child, 0, (UINT)CDN_SELCHANGE}, &dialog.ofn, nullptr};
    EXPECT_EQ(dialog.ofn.lpfnHook(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other)), 0u);

    // Destroying the parent takes the child with it. It happens before dialog goes out of scope,
    // as both windows hold its address.
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
}

TEST(FileDialogHook, MultiSelectionCollectsTheSelectedFiles) {
    wchar_t full[MAX_PATH];
    GetFullPathNameW(test_scratch_path(L"file_dialog_selection").c_str(), MAX_PATH, full, nullptr);
    std::wstring dir = full;  // the shell parses whole paths only
    for (const wchar_t* name : {L"a.lrc", L"b.txt"}) {
        // The files must really exist, because the shell looks a path up when it parses it.
        // CREATE_ALWAYS lets the test run again over the files of an earlier run.
        HANDLE f = CreateFileW((dir + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(f);
    }
    // The result is ignored, since a folder left from an earlier run serves equally well.
    CreateDirectoryW((dir + L"\\folder").c_str(), nullptr);
    StubData data;
    // The folder stands between the two files, so leaving it out must not end the walk through the
    // items: two names are expected, a.lrc and then b.txt.
    data.ids = MakeIdListArray(dir, {L"a.lrc", L"folder", L"b.txt"});
    ASSERT_FALSE(data.ids.empty());
    StubView view;
    view.data = &data;
    StubBrowser browser;
    browser.view = &view;
    g_browser = &browser;

    wpf::DialogTemplate outer(WS_POPUP, 200, 80);
    HWND parent = CreateDialogIndirectParamW(nullptr, outer.Get(), nullptr, BrowsingParent, 0);
    wpf::DialogTemplate inner(WS_CHILD, 10, 10);
    HWND child = CreateDialogIndirectParamW(nullptr, inner.Get(), parent, Plain, 0);
    ASSERT_TRUE(parent && child);

    struct { bool open; DWORD extra_flags; StubBrowser* browser; size_t expected; } cases[] = {
        {true, OFN_ALLOWMULTISELECT, &browser, 2},
        {true, OFN_ALLOWMULTISELECT, &browser, 2},  // asked again: the list starts afresh
        {true, 0, &browser, 0},                     // a single selection lives in the buffer
        {false, OFN_ALLOWMULTISELECT, &browser, 0}, // save dialogs have no selection
        {true, OFN_ALLOWMULTISELECT, nullptr, 0},   // no browser: accepted with what there is
    };
    wpf::CFileDialog dialog(true, nullptr, kFilter, nullptr, nullptr);
    // Binding is done once. The rows below change open and Flags on the bound object, and these
    // are read again at each CDN_FILEOK.
    dialog.ofn.lpfnHook(child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&dialog.ofn));
    for (auto& c : cases) {
        dialog.open = c.open;
        // Built from kFlags in each row, so OFN_ALLOWMULTISELECT does not carry over from the row
        // before.
        dialog.ofn.Flags = wpf::CFileDialog::kFlags | c.extra_flags;
        g_browser = c.browser;
        // Seeds an old entry where a multiple selection is collected. The row without a browser
        // expects 0, so the list has to be emptied even when nothing can be fetched.
        if (c.open && c.extra_flags) dialog.selected = {L"stale"};
        OFNOTIFYW ok = {{child, 0, (UINT)CDN_FILEOK}, &dialog.ofn, nullptr};
        EXPECT_EQ(dialog.ofn.lpfnHook(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&ok)), 0u);
        ASSERT_EQ(dialog.selected.size(), c.expected);
        if (c.expected) {
            // Compared without regard to case, as Windows file names are; the shell's spelling may
            // differ from the one used here.
            EXPECT_EQ(_wcsicmp(dialog.selected[0].c_str(), (dir + L"\\a.lrc").c_str()), 0) << dialog.selected[0];
            EXPECT_EQ(_wcsicmp(dialog.selected[1].c_str(), (dir + L"\\b.txt").c_str()), 0) << dialog.selected[1];
        }
        dialog.selected.clear();
    }
    EXPECT_EQ(view.refs, 0);  // every view it was given, it released

    // A block whose count or offsets reach beyond it: the list holds what came before, and nothing is read
    // outside the block.
    g_browser = &browser;
    dialog.open = true;
    dialog.ofn.Flags = wpf::CFileDialog::kFlags | OFN_ALLOWMULTISELECT;
    std::vector<BYTE> good = data.ids;
    // Worked through for three items: a count of 100000 needs more offsets than the block has room
    // for, and a bad aoffset[0] loses the folder, so both give nothing. Field 4 is aoffset[3], for
    // b.txt; its value is the first byte past the end, so a.lrc is kept, the folder is skipped and
    // one name remains.
    struct { size_t field; UINT value; size_t expected; } broken[] = {  // field: 0 the count, 1 + i aoffset[i]
        {0, 100000, 0}, {1, 1u << 30, 0}, {4, (UINT)good.size(), 1}};
    for (auto& b : broken) {
        // Starts from the intact block again, so each row has a single damaged field.
        data.ids = good;
        memcpy(data.ids.data() + b.field * sizeof(UINT), &b.value, sizeof(UINT));
        OFNOTIFYW ok = {{child, 0, (UINT)CDN_FILEOK}, &dialog.ofn, nullptr};
        EXPECT_EQ(dialog.ofn.lpfnHook(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&ok)), 0u);
        EXPECT_EQ(dialog.selected.size(), b.expected) << b.value;
    }
    DestroyWindow(parent);
}

TEST(FileDialogReal, CancelledKeepsTheInitialName) {
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        wpf::CFileDialog dialog(open, nullptr, kFilter, L"song.txt", L"lrc");
        bool bound = false;
        std::wstring renamed;
        // DoModal does not return until the dialog closes, so the checks are handed over
        // beforehand and run from a timer inside its message loop. Returning false asks for
        // another try later; true ends it.
        test_run_from_timer([&] {
            // hwnd stays null until the hook has bound the dialog, and the controls are used once
            // the window is visible.
            if (!dialog.hwnd || !IsWindowVisible(dialog.hwnd)) return false;
            bound = wpf::GetWindowUserData(dialog.hwnd) == reinterpret_cast<LONG_PTR>(&dialog);
            if (!open) {  // the dialog's own name and type controls, through the subclass
                SetDlgItemTextW(dialog.hwnd, cmb13, L"song.txt");
                HWND types = GetDlgItem(dialog.hwnd, cmb1);
                SendMessageW(types, CB_SETCURSEL, 0, 0);
                SendMessageW(dialog.hwnd, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), (LPARAM)types);
                renamed = ItemText(dialog.hwnd, cmb13);
            }
            // Posted, not sent, so this callback returns before the dialog begins to close.
            PostMessageW(dialog.hwnd, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        EXPECT_FALSE(dialog.DoModal());
        EXPECT_TRUE(bound);
        // The open dialog skips the block above, so renamed is still empty there.
        EXPECT_EQ(renamed, open ? L"" : L"song.lrc");
        std::wstring path;
        dialog.GetPathName(path);
        // Cancelling keeps the initial name even in the save dialog, where the name control
        // already showed song.lrc.
        EXPECT_EQ(path, L"song.txt");
    }
}
