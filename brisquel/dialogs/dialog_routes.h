// The message routing every brisquel dialog and settings page shares: the themed texture while the window
// exists, and one member per message kind. Base is a toolkit dialog (CDialogSimple<N> or CDialogBase).
#pragma once
#include "wpf/dialog.h"
#include "dialogs/dialog_texture.h"

template <class Base>
class dialog_routes : public Base {
public:
    using Base::Base;

    INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
        switch (message) {
        case WM_INITDIALOG: {
            m_texture.Open(this->hwnd);
            m_filling = true;
            bool focus = OnInitDialog();
            m_filling = false;
            return focus ? TRUE : FALSE;
        }
        case WM_COMMAND:
            // What filling the controls raises is not the user's doing.
            if (m_filling) return FALSE;
            return OnCommand(LOWORD(wparam), HIWORD(wparam)) ? TRUE : FALSE;
        case WM_DESTROY:
            OnDestroy();
            m_texture.Close();
            return FALSE;
        }
        return OnMessage(message, wparam, lparam);
    }

protected:
    // The result of WM_INITDIALOG: true lets the dialog manager give the first control the focus.
    virtual bool OnInitDialog() { return true; }
    // A control's command (id, notification code); true when handled.
    virtual bool OnCommand(int id, int code) = 0;
    virtual void OnDestroy() {}
    virtual INT_PTR OnMessage(UINT, WPARAM, LPARAM) { return FALSE; }
    // Runs fill with the controls' notifications held back, as while the dialog opens.
    template <class F>
    void WhileFilling(F fill) {
        const bool was = m_filling;
        m_filling = true;
        fill();
        m_filling = was;
    }
    // Ends a modal dialog with code; always true.
    bool End(int code) {
        EndDialog(this->hwnd, code);
        return true;
    }

private:
    dialog_texture m_texture;
    bool m_filling = false;
};
