// The player's layout: panel containers inside the main window, holding column-layout panels
// (ui_extension::window) and layout elements (ui_element) side by side. Containers that hold panels share the
// frame's width; the panels of a container share its height. Each placement keeps its configuration, which
// is collected at quit and stored in the profile, and the panels come back at the next start.
#pragma once
#include "fb/ui_element.h"
#include "fb/ui_extension.h"
#include "win32/plain_window.h"
#include <memory>
#include <vector>

namespace host {

class player_host;
class panel_container;
class element_callback;
class container_host;

class panel_layout {
public:
    enum class kind { column, element };
    static constexpr int kContainers = 4;

    struct placement {
        int id = 0;
        kind type = kind::column;
        int container = 0;
        GUID guid{};  // the panel's extension GUID or the element's GUID
        ui_extension::window_ptr column;
        ui_element_instance_ptr element;
        service_ptr_t<element_callback> callback;
        bool accept_activation = true;
        bool visible = true;
        std::vector<uint8_t> config;  // as last collected (or restored)
    };

    explicit panel_layout(player_host& host);
    ~panel_layout();
    panel_layout(const panel_layout&) = delete;
    panel_layout& operator=(const panel_layout&) = delete;

    // A new placement of the first panel of that kind (or the one with guid); its id. Throws
    // std::runtime_error when no such panel exists.
    int add(kind type, int container, const GUID* guid = nullptr, const std::vector<uint8_t>* config = nullptr);
    void remove(int id);
    // Another container: a column panel moves its window there; an element is made again there from its
    // configuration.
    void transfer(int id, int container);
    // Another position (0-based) among the panels of its container.
    void move(int id, int position);
    // The window made again: a column panel destroys its window and creates it on the same object; an element
    // is destroyed and instantiated again from its configuration.
    void recreate(int id);
    void set_visible(int id, bool visible);
    void set_accept_activation(int id, bool accept) { find(id).accept_activation = accept; }

    placement& find(int id);  // throws std::runtime_error for an unknown id
    const std::vector<std::unique_ptr<placement>>& placements() const { return m_placements; }
    HWND window_of(int id);
    HWND container_window(int container) const;
    void layout();  // positions the containers and their panels in the frame

    // The host's colours and font for elements: colours_ok false makes every colour query fail.
    void set_element_colours(bool ok, COLORREF background, COLORREF text, COLORREF highlight);
    // smooth false: glyph pixels are exactly the text colour (for pixel checks).
    void set_element_font(const wchar_t* face, int pixel_height, bool smooth = true);
    void set_edit_mode(bool on);
    bool edit_mode() const { return m_edit_mode; }
    bool query_color(const GUID& what, COLORREF& out) const;
    HFONT query_font() const { return m_font.get(); }
    bool request_activation(ui_element_instance* instance);
    // Every element service that supports bumping, asked in turn; true when one activated an instance.
    bool bump();
    // Relinquish calls of column panels moved away, for checks ("container N: relinquished").
    const std::vector<string8>& relinquished() const { return m_relinquished; }
    void note_relinquish(int container, HWND window);

    // Quit: the configurations are collected and stored, then the panels are destroyed.
    void collect();
    void save();
    void destroy_all();
    // Start: the placements stored at the last quit are made again.
    void restore();
    bool in_use() const { return !m_containers.empty(); }
    std::wstring layout_file() const;

private:
    void ensure_containers();
    void create_window(placement& p);
    void destroy_window(placement& p);
    std::vector<uint8_t> config_of(placement& p);
    void notify_elements(const GUID& what, size_t param1);

    player_host& m_host;
    std::vector<std::unique_ptr<panel_container>> m_containers;
    std::vector<service_ptr_t<container_host>> m_container_hosts;
    std::vector<std::unique_ptr<placement>> m_placements;
    int m_next_id = 1;
    bool m_colours_ok = true;
    COLORREF m_colours[3] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 102, 204)};
    win32::unique_font m_font;
    bool m_edit_mode = false;
    bool m_used = false;  // something was placed or restored: the layout is stored at quit
    std::vector<string8> m_relinquished;
};

}  // namespace host
