// The player's list of installed components as components see it (their version records), with records of
// components that are not really there, and the player's version, both settable for tests.
#include "host_components.h"
#include "fb/protocol_type.h"
#include "host_script.h"

namespace host {

namespace {

// Answers componentversion queries from two stored strings, with no DLL behind it. The file name
// doubles as the component name, and the about text comes back empty.
class fake_componentversion : public componentversion {
public:
    fake_componentversion(const string8& file, const string8& version) : m_file(file), m_version(version) {}
    void get_file_name(string8& out) override { out = m_file; }
    void get_component_name(string8& out) override { out = m_file; }
    void get_component_version(string8& out) override { out = m_version; }
    void get_about_message(string8& out) override { out.clear(); }

private:
    string8 m_file;
    string8 m_version;
};

// Splits at the first space, so "foo.dll 2.1 beta" lists foo.dll with version "2.1 beta". With no
// space sp is npos: substr(0, sp) then takes the whole text and the version becomes "1.0".
void cmd_fake_component(script_context& ctx, const string8& args) {
    if (args.empty()) return ctx.error("fake-component: expected a file name");
    size_t sp = args.find(' ');
    add_fake_component(ctx.host, args.substr(0, sp), sp == string8::npos ? "1.0" : args.substr(sp + 1));
}

// Sets before it prints, so the line shows the text now in force; empty arguments leave the
// version alone.
void cmd_player_version(script_context& ctx, const string8& args) {
    if (!args.empty()) ctx.host.set_version_string(args);
    ctx.out("player version " + ctx.host.get_version_string());
}

void cmd_protocols(script_context& ctx, const string8&) {
    // all_services keeps just the objects that answer the query for this interface, so p needs no
    // null check.
    for (auto& p : ctx.host.all_services<input_protocol_type>()) {
        string8 name, description;
        p->get_protocol_name(name);
        p->get_description(description);
        ctx.out("protocol " + name + ": " + description);
    }
}

class_name g_name(input_protocol_type::class_guid, "input_protocol_type");
script_command c1("fake-component", "fake-component FILE [VERSION]  list a component record that is not loaded", cmd_fake_component);
script_command c2("player-version", "player-version [V]  print or set the player's version text", cmd_player_version);
script_command c3("protocols", "protocols          the protocol types components play", cmd_protocols);

}  // namespace

// The host holds the record as one of its own services, so enumerating componentversion finds it
// beside the real ones.
void add_fake_component(player_host& h, const string8& file_name, const string8& version) {
    h.add_service(componentversion::class_guid, "fake component record", fb_new<fake_componentversion>(file_name, version));
}

}  // namespace host
