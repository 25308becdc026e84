// Builds in-memory dialog templates for tests that need real dialogs and dialog items.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class DialogTemplate {
public:
    DialogTemplate(DWORD style, short cx, short cy, const wchar_t* title = L"test") {
        DLGTEMPLATE t = {};
        t.style = style;
        t.cx = cx;
        t.cy = cy;
        Append(&t, sizeof(t));
        Word(0);  // no menu
        Word(0);  // default class
        Text(title);
    }
    // class_atom: 0x0080 button, 0x0081 edit, 0x0082 static, 0x0083 list box
    DialogTemplate& Item(WORD id, WORD class_atom, short x, short y, short cx, short cy, const wchar_t* text = L"",
                         DWORD style = WS_CHILD | WS_VISIBLE) {
        Align(4);
        DLGITEMTEMPLATE i = {};
        i.style = style;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = id;
        Append(&i, sizeof(i));
        Word(0xFFFF);
        Word(class_atom);
        Text(text);
        Word(0);  // no creation data
        reinterpret_cast<DLGTEMPLATE*>(m_bytes.data())->cdit++;
        return *this;
    }
    const DLGTEMPLATE* Get() {
        Align(4);
        return reinterpret_cast<const DLGTEMPLATE*>(m_bytes.data());
    }

private:
    void Append(const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    void Word(WORD w) { Append(&w, 2); }
    void Text(const wchar_t* s) { Append(s, (wcslen(s) + 1) * 2); }
    void Align(size_t a) { while (m_bytes.size() % a) m_bytes.push_back(0); }
    std::vector<BYTE> m_bytes;
};
