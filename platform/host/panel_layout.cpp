#include "panel_layout.h"
#include "playlist_view.h"
#include "host.h"
#include "main_window.h"
#include <algorithm>
#include <stdexcept>

namespace host {

// A container of the frame: a plain child window the panels are placed in.
class panel_container : public win32::plain_window<panel_container> {
public:
    // Created with zero size and without WS_VISIBLE, so nothing shows until layout() sizes the
    // container and shows it.
    panel_container(HWND frame, int index) {
        create(GetModuleHandleW(nullptr), L"fbhost_panel_container", L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
               0, 0, 0, 0, frame, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), LoadCursor(nullptr, IDC_ARROW));
        // The child window id tells the containers apart from outside: container 2 gets id 102.
        SetWindowLongPtrW(hwnd(), GWLP_ID, 100 + index);
    }
    void close() { destroy(); }

private:
    // The base class template needs this to reach the private handle_message.
    friend class win32::plain_window<panel_container>;
    LRESULT handle_message(UINT msg, WPARAM wp, LPARAM lp) { return default_message(msg, wp, lp); }
};

// The column-layout host of one container.
class container_host : public ui_extension::window_host {
public:
    container_host(panel_layout& layout, int index) : m_layout(layout), m_index(index) {}
    // The call is just recorded under the container's number; the layout's own bookkeeping does
    // not depend on it.
    void relinquish_ownership(HWND window) override { m_layout.note_relinquish(m_index, window); }

private:
    panel_layout& m_layout;
    int m_index;
};

// The layout's side of one element placement.
class element_callback : public ui_element_instance_callback {
public:
    // The pointer is borrowed from the layout. An instance may hold its reference to this callback
    // longer than the placement does, so the layout calls orphan() when it lets go; from then on
    // queries answer false or a null font instead of reaching a layout that may be gone.
    explicit element_callback(panel_layout& layout) : m_layout(&layout) {}
    bool query_color(const GUID& what, COLORREF& out) override { return m_layout && m_layout->query_color(what, out); }
    HFONT query_font(const GUID&) override { return m_layout ? m_layout->query_font() : nullptr; }
    bool is_edit_mode_enabled() override { return m_layout && m_layout->edit_mode(); }
    bool request_activation(ui_element_instance* instance) override {
        return m_layout && m_layout->request_activation(instance);
    }
    void orphan() { m_layout = nullptr; }

private:
    panel_layout* m_layout;
};

namespace {
// An array of eight characters without a terminating null, so sizeof gives exactly the bytes that
// save() writes and restore() compares.
const char kLayoutMagic[8] = {'F', 'B', 'L', 'A', 'Y', 'O', 'U', 'T'};
const uint32_t kLayoutVersion = 1;
// 64 shifted left by 20 is 67,108,864 bytes, the limit restore() hands to the file read.
const size_t kMaxLayoutFile = 64u << 20;
}  // namespace

panel_layout::panel_layout(player_host& host) : m_host(host) {}

// Builds the containers together, so index i in both vectors means container i. A second call does
// nothing; after destroy_all() has emptied the vectors, the next add() builds them again.
void panel_layout::ensure_containers() {
    if (!m_containers.empty()) return;
    HWND frame = m_host.get_main_window();
    for (int i = 0; i < kContainers; i++) {
        m_containers.push_back(std::make_unique<panel_container>(frame, i));
        m_container_hosts.emplace_back(new service_impl_t<container_host>(*this, i));
    }
}

// Collects and saves nothing. After an explicit destroy_all() the lists are already empty and this
// second run has no work.
panel_layout::~panel_layout() { destroy_all(); }

// The list holds pointers, so the returned reference survives additions and reordering. It ends
// when that placement is removed.
panel_layout::placement& panel_layout::find(int id) {
    for (auto& p : m_placements)
        if (p->id == id) return *p;
    throw std::runtime_error("no panel " + std::to_string(id));
}

// Null for a number out of range, and also for a valid number while no containers have been built.
HWND panel_layout::container_window(int container) const {
    return container >= 0 && container < (int)m_containers.size() ? m_containers[container]->hwnd() : nullptr;
}

// Null when the placement has no live object, for instance an element whose service was not found;
// callers have to check.
HWND panel_layout::window_of(int id) {
    placement& p = find(id);
    if (p.column.is_valid()) return p.column->get_wnd();
    if (p.element.is_valid()) return p.element->get_wnd();
    return nullptr;
}

// Without a guid the first service enumerated wins. A column placement takes the service object
// itself, while an element placement records just the GUID and leaves instantiation to
// create_window(). The range check comes before ensure_containers(), so a bad number does not
// create windows.
int panel_layout::add(kind type, int container, const GUID* guid, const std::vector<uint8_t>* config) {
    if (container < 0 || container >= kContainers) throw std::runtime_error("no container " + std::to_string(container));
    ensure_containers();
    auto p = std::make_unique<placement>();
    p->type = type;
    p->container = container;
    if (type == kind::column) {
        for (auto& w : m_host.all_services<ui_extension::window>()) {
            if (guid && w->get_extension_guid() != *guid) continue;
            p->column = w;
            p->guid = w->get_extension_guid();
            break;
        }
        if (p->column.is_empty()) throw std::runtime_error("no column-layout panel to place");
        if (config) p->config = *config;
    } else {
        for (auto& e : m_host.all_services<ui_element>()) {
            if (guid && e->get_guid() != *guid) continue;
            p->guid = e->get_guid();
            if (config) p->config = *config;
            else {
                // An element placed without stored bytes starts from the default its service
                // offers; if there is none, the configuration stays empty.
                auto def = e->get_default_configuration();
                if (def.is_valid()) {
                    auto* b = static_cast<const uint8_t*>(def->get_data());
                    p->config.assign(b, b + def->get_data_size());
                }
            }
            break;
        }
        // The guid is filled in only when a service matched, so a blank one here means the loop
        // found nothing.
        if (p->guid == GUID{}) throw std::runtime_error("no layout element to place");
    }
    // Numbers are drawn after the lookup, so a failed lookup uses none up. The counter only grows,
    // and the number of a removed panel is not given out again.
    p->id = m_next_id++;
    m_used = true;
    // The reference outlives the move below: ownership passes to the list, but the placement stays
    // at its address.
    placement& ref = *p;
    m_placements.push_back(std::move(p));
    create_window(ref);
    HWND frame = m_host.get_main_window();
    // Shows the frame without activating it, so placing a panel does not take the focus from
    // another window.
    if (frame && !IsWindowVisible(frame)) ShowWindow(frame, SW_SHOWNOACTIVATE);
    layout();
    return ref.id;
}

// Expects the containers to exist and p.container to be set already, because the parent window is
// taken from it. The size is provisional; callers run layout() afterwards.
void panel_layout::create_window(placement& p) {
    HWND parent = m_containers[p.container]->hwnd();
    abort_callback_dummy abort;
    if (p.type == kind::column) {
        // The configuration goes in before the window exists, so the panel can build its window
        // from it. With no bytes the call is skipped and the panel keeps the state it has.
        if (!p.config.empty()) {
            stream_reader_memblock in(p.config.data(), p.config.size());
            p.column->set_config(&in, p.config.size(), abort);
        }
        RECT pos = {0, 0, 100, 100};
        HWND w = p.column->create_or_transfer_window(parent, m_container_hosts[p.container], pos);
        if (w && p.visible) ShowWindow(w, SW_SHOWNA);
        return;
    }
    // The element service is looked up again by GUID, since the placement does not keep it. If no
    // service matches, the placement stays without an instance, and layout() passes over it.
    for (auto& e : m_host.all_services<ui_element>()) {
        if (e->get_guid() != p.guid) continue;
        // Cuts off a callback left from an earlier instance before it is replaced, as someone may
        // still hold a reference to it.
        if (p.callback.is_valid()) p.callback->orphan();
        p.callback = new service_impl_t<element_callback>(*this);
        auto cfg = ui_element_config::g_create(p.guid, p.config.data(), p.config.size());
        p.element = e->instantiate(parent, cfg, service_ptr_t<ui_element_instance_callback>(p.callback.get_ptr()));
        // A placement can be marked hidden when its window is remade, by a transfer or recreate.
        // The new instance is then hidden and told so.
        if (p.element.is_valid() && !p.visible) {
            ShowWindow(p.element->get_wnd(), SW_HIDE);
            p.element->notify(ui_element_notify::visibility_changed, 0, nullptr, 0);
        }
        return;
    }
}

// Asks the live object first. If there is none, or an element hands back no configuration, the
// bytes already stored are returned, so a panel that could not be instantiated keeps its settings
// through the next save.
std::vector<uint8_t> panel_layout::config_of(placement& p) {
    abort_callback_dummy abort;
    if (p.column.is_valid()) {
        stream_writer_buffer out;
        p.column->get_config(&out, abort);
        return out.m_buffer;
    }
    if (p.element.is_valid()) {
        auto cfg = p.element->get_configuration();
        if (cfg.is_valid()) {
            auto* b = static_cast<const uint8_t*>(cfg->get_data());
            return std::vector<uint8_t>(b, b + cfg->get_data_size());
        }
    }
    return p.config;
}

// A column panel loses its window but keeps its object, which lets recreate() use it again. An
// element instance is released altogether, so its configuration must be read beforehand.
void panel_layout::destroy_window(placement& p) {
    if (p.type == kind::column) {
        if (p.column.is_valid()) p.column->destroy_window();
        return;
    }
    p.element.release();  // the instance destroys its window
    // Orphaned after the release, so the callback can still answer the instance while that is
    // being torn down.
    if (p.callback.is_valid()) p.callback->orphan();
    p.callback.release();
}

void panel_layout::remove(int id) {
    placement& p = find(id);
    destroy_window(p);
    p.column.release();
    // Frees the placement that p refers to; p must not be used after this.
    std::erase_if(m_placements, [&](const std::unique_ptr<placement>& q) { return q->id == id; });
    layout();
}

// A column panel is handed to the new container's host along with its window. find() succeeding
// implies that add() has run, so the containers exist when they are indexed below.
void panel_layout::transfer(int id, int container) {
    if (container < 0 || container >= kContainers) throw std::runtime_error("no container " + std::to_string(container));
    placement& p = find(id);
    if (p.type == kind::column) {
        p.container = container;
        RECT pos = {0, 0, 100, 100};
        HWND w = p.column->create_or_transfer_window(m_containers[container]->hwnd(), m_container_hosts[container], pos);
        if (w && p.visible) ShowWindow(w, SW_SHOWNA);
    } else {
        // Order matters: the bytes are read while the instance lives, and the container is changed
        // before create_window() picks its parent from it.
        p.config = config_of(p);
        destroy_window(p);
        p.container = container;
        create_window(p);
    }
    layout();
}

void panel_layout::move(int id, int position) {
    placement& p = find(id);
    auto it = std::find_if(m_placements.begin(), m_placements.end(), [&](auto& q) { return q.get() == &p; });
    // Taken out of the list before counting, so the position refers to the remaining panels.
    std::unique_ptr<placement> moved = std::move(*it);
    m_placements.erase(it);
    // position counts among the panels of the same container
    int seen = 0;
    // Panels of other containers are passed over without counting. With A, B, C, D in containers
    // 0, 1, 0, 0, moving D to position 1 leaves A, B, C; A counts as 0, C as 1, and D goes in
    // before C, giving A, D, C in container 0. A position past the end puts the panel last.
    auto at = m_placements.begin();
    for (; at != m_placements.end(); ++at) {
        if ((*at)->container != moved->container) continue;
        if (seen++ == position) break;
    }
    m_placements.insert(at, std::move(moved));
    layout();
}

void panel_layout::recreate(int id) {
    placement& p = find(id);
    p.config = config_of(p);
    destroy_window(p);
    create_window(p);
    layout();
}

// The flag is stored even when there is no window, and create_window() honours it later. The final
// layout() gives a hidden panel's height to its neighbours.
void panel_layout::set_visible(int id, bool visible) {
    placement& p = find(id);
    p.visible = visible;
    HWND w = window_of(id);
    if (w) ShowWindow(w, visible ? SW_SHOWNA : SW_HIDE);
    if (p.element.is_valid()) p.element->notify(ui_element_notify::visibility_changed, visible ? 1 : 0, nullptr, 0);
    layout();
}

void panel_layout::layout() {
    HWND frame = m_host.get_main_window();
    if (!frame || m_containers.empty()) return;
    RECT rc;
    GetClientRect(frame, &rc);
    std::vector<int> used;
    for (int c = 0; c < kContainers; c++) {
        bool any = std::any_of(m_placements.begin(), m_placements.end(), [&](auto& p) { return p->container == c; });
        if (any) used.push_back(c);
        else ShowWindow(m_containers[c]->hwnd(), SW_HIDE);
    }
    int n = (int)used.size();
    for (int i = 0; i < n; i++) {
        int c = used[i];
        int x0 = rc.right * i / n, x1 = rc.right * (i + 1) / n;
        HWND cw = m_containers[c]->hwnd();
        MoveWindow(cw, x0, 0, x1 - x0, rc.bottom, TRUE);
        ShowWindow(cw, SW_SHOWNA);
        std::vector<HWND> windows;
        for (auto& p : m_placements) {
            if (p->container != c || !p->visible) continue;
            HWND w = window_of(p->id);
            if (w) windows.push_back(w);
        }
        int m = (int)windows.size();
        for (int j = 0; j < m; j++) {
            int y0 = rc.bottom * j / m, y1 = rc.bottom * (j + 1) / m;
            SetWindowPos(windows[j], nullptr, 0, y0, x1 - x0, y1 - y0, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    show_playlist_view(m_host);
}

// ---------------------------------------------------------------------------------------------------------
// The host's side of elements

void panel_layout::set_element_colours(bool ok, COLORREF background, COLORREF text, COLORREF highlight) {
    // The new values are stored before the elements are told, because they may query the colours
    // from inside the notification.
    m_colours_ok = ok;
    m_colours[0] = background;
    m_colours[1] = text;
    m_colours[2] = highlight;
    notify_elements(ui_element_notify::colors_changed, 0);
}

void panel_layout::set_element_font(const wchar_t* face, int pixel_height, bool smooth) {
    win32::unique_font old = std::move(m_font);
    if (face && *face) {
        LOGFONTW lf = {};
        // A negative height asks GDI for that character height rather than a cell height including
        // internal leading.
        lf.lfHeight = -pixel_height;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = smooth ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
        // The structure was zeroed and the last character is left alone, so a long name is cut to
        // 31 characters and stays terminated.
        wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        m_font.reset(CreateFontIndirectW(&lf));
    }
    // The old font stays alive until the elements have been told of the new one.
    notify_elements(ui_element_notify::font_changed, 0);
}

void panel_layout::set_edit_mode(bool on) {
    m_edit_mode = on;
    notify_elements(ui_element_notify::edit_mode_changed, on ? 1 : 0);
}

// out is written only when the result is true. GUIDs other than these three are refused.
bool panel_layout::query_color(const GUID& what, COLORREF& out) const {
    if (!m_colours_ok) return false;
    if (what == ui_color::background) out = m_colours[0];
    else if (what == ui_color::text) out = m_colours[1];
    else if (what == ui_color::highlight) out = m_colours[2];
    else return false;
    return true;
}

// Finds the placement by instance pointer and shows it if it is hidden. A request made from inside
// instantiate() finds no match and gets false, since the placement receives its instance when that
// call returns.
bool panel_layout::request_activation(ui_element_instance* instance) {
    for (auto& p : m_placements) {
        if (p->element.get_ptr() != instance) continue;
        if (!p->accept_activation) return false;
        if (!p->visible) set_visible(p->id, true);
        return true;
    }
    return false;
}

bool panel_layout::bump() {
    for (auto& e : m_host.all_services<ui_element>()) {
        service_ptr_t<ui_element_v2> v2;
        if (!e.query(v2) || !(v2->get_flags() & ui_element_v2::flag_supports_bump)) continue;
        // One service failing is printed and does not keep the remaining ones from being asked.
        try {
            if (v2->bump()) return true;
        } catch (const std::exception& ex) {
            m_host.console_out().print_line((string8("layout: bump failed: ") + ex.what()).c_str());
        }
    }
    return false;
}

void panel_layout::note_relinquish(int container, HWND) {
    m_relinquished.push_back("container " + std::to_string(container) + ": relinquished");
}

void panel_layout::notify_elements(const GUID& what, size_t param1) {
    // Works on a copy that holds references, so an element may change the placements from its
    // handler without upsetting the loop.
    std::vector<ui_element_instance_ptr> list;
    for (auto& p : m_placements)
        if (p->element.is_valid()) list.push_back(p->element);
    for (auto& e : list) e->notify(what, param1, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Stored layout

std::wstring panel_layout::layout_file() const { return m_host.profile_dir() + L"\\configuration\\layout.dat"; }

void panel_layout::collect() {
    for (auto& p : m_placements) p->config = config_of(*p);
}

// Writes the bytes as last collected, so collect() has to run first. A 16-byte header (magic,
// version, count) is followed by 28 bytes per placement (kind, container, GUID, size) and its
// configuration: one panel with 10 bytes makes 54. Once a panel has been placed, an emptied list
// is stored too, with a count of 0, so removed panels stay away.
void panel_layout::save() {
    if (!m_used) return;
    stream_writer_buffer out;
    abort_callback_dummy abort;
    out.write(kLayoutMagic, sizeof(kLayoutMagic), abort);
    out.write_lendian<uint32_t>(kLayoutVersion, abort);
    out.write_lendian<uint32_t>((uint32_t)m_placements.size(), abort);
    for (auto& p : m_placements) {
        out.write_lendian<uint32_t>(p->type == kind::column ? 0 : 1, abort);
        out.write_lendian<uint32_t>((uint32_t)p->container, abort);
        out.write(&p->guid, sizeof(GUID), abort);
        out.write_lendian<uint32_t>((uint32_t)p->config.size(), abort);
        out.write(p->config.data(), p->config.size(), abort);
    }
    try {
        CreateDirectoryW((m_host.profile_dir() + L"\\configuration").c_str(), nullptr);
        write_file_replacing(layout_file(), out.m_buffer.data(), out.m_buffer.size());
    } catch (const std::exception& e) {
        m_host.console_out().print_line((string8("layout: not saved: ") + e.what()).c_str());
    }
}

// Panels go before the containers, because destroying a parent window would take the panels'
// windows with it.
void panel_layout::destroy_all() {
    while (!m_placements.empty()) {
        placement& p = *m_placements.back();
        destroy_window(p);
        p.column.release();
        m_placements.pop_back();
    }
    for (auto& c : m_containers) c->close();
    m_containers.clear();
    m_container_hosts.clear();
}

// Reads the whole file into entries first and places panels only if that succeeded, so a damaged
// file yields no half-built layout. A missing or unreadable file leaves m_used unset, and save()
// then does not replace it unless a panel is added.
void panel_layout::restore() {
    std::string bytes;
    if (!read_whole_file(layout_file(), kMaxLayoutFile, bytes)) return;
    struct entry {
        kind type;
        int container;
        GUID guid;
        std::vector<uint8_t> config;
    };
    std::vector<entry> entries;
    bool ok = false;
    try {
        stream_reader_memblock in(bytes.data(), bytes.size());
        abort_callback_dummy abort;
        char magic[8];
        in.read_object(magic, sizeof(magic), abort);
        if (memcmp(magic, kLayoutMagic, sizeof(magic)) != 0) throw exception_io_data("not a layout file");
        if (in.read_lendian<uint32_t>(abort) != kLayoutVersion) throw exception_io_data("unknown layout version");
        uint32_t n = in.read_lendian<uint32_t>(abort);
        for (uint32_t i = 0; i < n; i++) {
            entry e;
            uint32_t t = in.read_lendian<uint32_t>(abort);
            uint32_t c = in.read_lendian<uint32_t>(abort);
            // Compared unsigned, so a huge stored number is refused here instead of turning
            // negative in the cast below.
            if (t > 1 || c >= (uint32_t)kContainers) throw exception_io_data("bad placement");
            e.type = t == 0 ? kind::column : kind::element;
            e.container = (int)c;
            in.read_object(&e.guid, sizeof(GUID), abort);
            uint32_t size = in.read_lendian<uint32_t>(abort);
            // Checked before the resize, which limits the allocation to the size of the file
            // itself.
            if (size > bytes.size()) throw exception_io_data("bad configuration size");
            e.config.resize(size);
            in.read_object(e.config.data(), size, abort);
            entries.push_back(std::move(e));
        }
        ok = true;
    } catch (const std::exception& e) {
        m_host.console_out().print_line((string8("layout: stored layout unreadable: ") + e.what()).c_str());
    }
    if (!ok) return;
    m_used = true;
    for (auto& e : entries) {
        try {
            // add() appends, so the file's order is kept while the panels get new numbers.
            // Visibility and the activation setting are not stored and start at their defaults.
            add(e.type, e.container, &e.guid, &e.config);
        } catch (const std::exception& ex) {
            m_host.console_out().print_line((string8("layout: panel not restored: ") + ex.what()).c_str());
        }
    }
}

}  // namespace host
