// One of the "Lyrics search" page's pair lists (search patterns or search filters) and its list box: one
// row per pair, "name : pattern", always rebuilt from the pairs and never read back.
#pragma once
#include "wpf/list_controls.h"
#include "config/lyric_config.h"

class pair_list_box {
public:
    pair_list_box(string_pair_list& pairs, const string_pair_default* defaults, size_t default_count)
        : m_pairs(pairs), m_defaults(defaults), m_default_count(default_count) {}

    void Attach(HWND list_box) { m_box.hwnd = list_box; }
    void Fill();
    // The edit box for a new pair, appended and selected on "&OK".
    void New(HWND owner);
    // The edit box for the selected pair (its name kept); its row rebuilt and selected on "&OK".
    void EditSelected(HWND owner);
    void RemoveSelected();
    // Swaps the selected pair with its neighbour (-1 up, +1 down); the moved row stays selected.
    void MoveSelected(int step);
    void Reset();

private:
    int Selected() const;
    void SetRow(int row);
    void FitWidth() const;
    void Select(int row) const;

    wpf::CListBox m_box;
    string_pair_list& m_pairs;
    const string_pair_default* m_defaults;
    size_t m_default_count;
};
