// In-memory dialog templates: header, items at 4-byte boundaries, eight zero units at the end.
#include "wpf/dialog_template.h"
#include "wpf/wnd_base.h"
#include <cwchar>

namespace wpf {

// Lays down the fixed order the template format wants: the header, then menu, class and title. The
// item count in the header starts at zero, and BeginItem raises it.
DialogTemplate::DialogTemplate(DWORD style, short cx, short cy, const wchar_t* title, DWORD ex_style) {
    DLGTEMPLATE t = {};
    t.style = style;
    t.dwExtendedStyle = ex_style;
    t.cx = cx;
    t.cy = cy;
    Append(&t, sizeof(t));
    m_units.push_back(0);  // no menu
    m_units.push_back(0);  // the dialog class
    Text(title);
}

DialogTemplate& DialogTemplate::Item(WORD id, const wchar_t* class_name, short x, short y, short cx, short cy,
                                     const wchar_t* text, DWORD style, DWORD ex_style) {
    BeginItem(id, x, y, cx, cy, style, ex_style);
    Text(class_name);
    Text(text);
    m_units.push_back(0);  // no creation data
    return *this;
}

DialogTemplate& DialogTemplate::Item(WORD id, WORD class_atom, short x, short y, short cx, short cy,
                                     const wchar_t* text, DWORD style, DWORD ex_style) {
    BeginItem(id, x, y, cx, cy, style, ex_style);
    // The unit 0xFFFF says that the next unit is a class atom, where the other overload writes a
    // class name.
    m_units.push_back(0xFFFF);
    m_units.push_back(class_atom);
    Text(text);
    m_units.push_back(0);
    return *this;
}

const DLGTEMPLATE* DialogTemplate::Get() {
    // The closing zeros go onto a copy, so Item can go on appending to m_units after a call of
    // Get.
    m_closed = m_units;
    m_closed.resize(m_closed.size() + 8, 0);
    return reinterpret_cast<const DLGTEMPLATE*>(m_closed.data());
}

void DialogTemplate::BeginItem(WORD id, short x, short y, short cx, short cy, DWORD style, DWORD ex_style) {
    // Pads with zero units up to the boundary. With the title "A" the buffer holds 9 + 2 + 2 = 13
    // units, or 26 bytes, which grows to 28 bytes, or 14 units, before the item header.
    m_units.resize(AlignToDword(m_units.size() * sizeof(WORD)) / sizeof(WORD), 0);
    DLGITEMTEMPLATE i = {};
    i.style = style;
    i.dwExtendedStyle = ex_style;
    i.x = x;
    i.y = y;
    i.cx = cx;
    i.cy = cy;
    i.id = id;
    Append(&i, sizeof(i));
    // Header() is asked for after Append, because growing the vector may move the buffer and leave
    // an earlier pointer dangling.
    Header()->cdit++;
}

void DialogTemplate::Append(const void* data, size_t bytes) {
    const WORD* p = static_cast<const WORD*>(data);
    m_units.insert(m_units.end(), p, p + bytes / sizeof(WORD));
}

void DialogTemplate::Text(const wchar_t* text) {
    if (!text) text = L"";
    Append(text, (wcslen(text) + 1) * sizeof(wchar_t));
}

}  // namespace wpf
