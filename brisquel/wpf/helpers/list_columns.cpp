#include "wpf/helpers/list_columns.h"
#include <commctrl.h>
#include <algorithm>

namespace {
// Room around a header item's or a cell's text: the header keeps the wider margins.
constexpr int kTextMargin = 16;
}  // namespace

int ColumnWidthFor(HWND list, const wchar_t* header, std::initializer_list<const wchar_t*> values) {
    int widest = (int)SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(header));
    for (const wchar_t* value : values)
        widest = std::max(widest, (int)SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(value)));
    return widest + kTextMargin;
}

void WidenColumnToFit(HWND list, int column, const wchar_t* header, std::initializer_list<const wchar_t*> values) {
    const int need = ColumnWidthFor(list, header, values);
    if ((int)SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0) < need) SendMessageW(list, LVM_SETCOLUMNWIDTH, column, need);
}
