// An in-memory dialog template (the standard DLGTEMPLATE form, no font block) built in one growing
// buffer of 16-bit units, for dialogs that no resource describes.
#pragma once
#include <windows.h>
#include <vector>

namespace wpf {

class DialogTemplate {
public:
    // Predefined control classes by atom.
    enum : WORD { button = 0x0080, edit = 0x0081, static_text = 0x0082, list_box = 0x0083 };

    DialogTemplate(DWORD style, short cx, short cy, const wchar_t* title = L"", DWORD ex_style = 0);

    // An item of a control class given by name ("SysTabControl32") or by atom; each starts at the next
    // 4-byte boundary and has no creation data.
    DialogTemplate& Item(WORD id, const wchar_t* class_name, short x, short y, short cx, short cy,
                         const wchar_t* text, DWORD style = WS_CHILD | WS_VISIBLE, DWORD ex_style = 0);
    DialogTemplate& Item(WORD id, WORD class_atom, short x, short y, short cx, short cy, const wchar_t* text = L"",
                         DWORD style = WS_CHILD | WS_VISIBLE, DWORD ex_style = 0);

    int ItemCount() const { return Header()->cdit; }
    // The template as built so far, closed by eight zero units; valid until the next change.
    const DLGTEMPLATE* Get();

private:
    void BeginItem(WORD id, short x, short y, short cx, short cy, DWORD style, DWORD ex_style);
    void Append(const void* data, size_t bytes);
    void Text(const wchar_t* text);
    DLGTEMPLATE* Header() { return reinterpret_cast<DLGTEMPLATE*>(m_units.data()); }
    const DLGTEMPLATE* Header() const { return reinterpret_cast<const DLGTEMPLATE*>(m_units.data()); }

    std::vector<WORD> m_units;
    std::vector<WORD> m_closed;
};

}  // namespace wpf
