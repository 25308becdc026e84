// Script commands for playlists, playback orders, the follows-cursor setting, advanced-settings check
// boxes, opening locations, real-time waits and restarting the player on the same profile.
#include "host_script.h"
#include "host_playback.h"
#include "host_tracks.h"
#include "playlists.h"
#include "progress_dialog.h"
#include "fb/advconfig.h"
#include "fb/config_object.h"
#include <cmath>

namespace host {
namespace {

// "P rest" with P an existing playlist.
bool playlist_arg(script_context& ctx, const string8& args, size_t& p, string8& rest) {
    // Splits at the first space and drops further leading blanks, so "2  My list" gives "2" and
    // "My list", with spaces inside the rest kept. Without a space the whole text is the number
    // and rest ends up empty.
    size_t sp = args.find(' ');
    string8 first = args.substr(0, sp);
    rest = sp == string8::npos ? string8() : args.substr(sp + 1);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    // The comma expression reports the error and then yields false, so callers just return. The
    // value in p may be used as a playlist index only after a true result, because the count is
    // checked next.
    if (!script_index(first, p)) return ctx.error("expected a playlist number, got '" + first + "'"), false;
    if (p >= playlists_of(ctx.host).get_playlist_count()) return ctx.error("no playlist " + first), false;
    return true;
}

// Turns a property value into one output line: quoted text, or just its size when it holds a
// control byte. The bytes 'a', 'b', 0 print as 3 bytes, and an empty value prints as a pair of
// quotes.
string8 printable(const std::vector<uint8_t>& v) {
    string8 s(v.begin(), v.end());
    // Reading as unsigned char matters: with a signed char, bytes from 0x80 up would be negative,
    // fall below 0x20 and make UTF-8 text look like binary.
    for (unsigned char c : s)
        if (c < 0x20) return std::to_string(v.size()) + " bytes";
    return "\"" + s + "\"";
}

void cmd_playlists(script_context& ctx, const string8&) {
    auto& pl = playlists_of(ctx.host);
    size_t n = pl.get_playlist_count();
    if (n == 0) return ctx.out("no playlists");
    for (size_t p = 0; p < n; p++) {
        string8 name, lock;
        pl.playlist_get_name(p, name);
        string8 line = "playlist " + std::to_string(p) + ": \"" + name + "\" " + std::to_string(pl.playlist_get_item_count(p)) + " entries";
        // With no active playlist the index is SIZE_MAX, which cmd_open tests for as well, so it
        // matches no p and the mark is left out.
        if (pl.get_active_playlist() == p) line += ", active";
        if (pl.get_playing_playlist() == p) line += ", playing";
        if (pl.playlist_lock_query_name(p, lock)) line += ", lock \"" + lock + "\"";
        ctx.out(line);
        // The last argument picks the set: false lists the stored properties, true the run-time
        // ones, printed with different labels so a script can tell them apart.
        for (auto& [g, v] : playlist_properties(ctx.host, p, false)) ctx.out("  property " + guid_to_text(g) + " " + printable(v));
        for (auto& [g, v] : playlist_properties(ctx.host, p, true)) ctx.out("  run-time property " + guid_to_text(g) + " " + printable(v));
    }
}

void cmd_playlist_items(script_context& ctx, const string8& args) {
    size_t p;
    string8 rest;
    if (!playlist_arg(ctx, args, p, rest)) return;
    auto& pl = playlists_of(ctx.host);
    // Compiled once for the whole listing. The square brackets drop the artist and its dash when a
    // track has no artist, leaving just the title.
    titleformat_object_ptr script = compile_title_format("[%artist% - ]%title%");
    size_t pp = SIZE_MAX, playing = SIZE_MAX;
    // The playing entry counts only if it is in playlist p. Otherwise the index goes back to
    // SIZE_MAX, which no loop index reaches, so no line gets the playing mark.
    if (!pl.get_playing_item_location(pp, playing) || pp != p) playing = SIZE_MAX;
    size_t n = pl.playlist_get_item_count(p);
    if (n == 0) ctx.out("(empty)");
    for (size_t i = 0; i < n; i++) {
        metadb_handle_ptr t;
        pl.playlist_get_item_handle(t, p, i);
        string8 title;
        t->format_title(nullptr, title, script, nullptr);
        // Two fixed marker columns come first, so an entry 3 that is both playing and selected
        // starts with ">*3: ", and a plain one with two blanks.
        ctx.out(string8(i == playing ? ">" : " ") + (pl.playlist_is_item_selected(p, i) ? "*" : " ") + std::to_string(i) + ": " + title +
                " | " + t->get_path());
    }
}

void cmd_playlist_new(script_context& ctx, const string8& args) {
    // The whole argument is the name, spaces included. SIZE_MAX as the position asks for the end
    // of the list, and the index printed is the one the call returned.
    size_t p = playlists_of(ctx.host).create_playlist(args.c_str(), SIZE_MAX);
    ctx.out("playlist " + std::to_string(p) + ": \"" + args + "\"");
}

void cmd_playlist_activate(script_context& ctx, const string8& args) {
    size_t p;
    string8 rest;
    if (playlist_arg(ctx, args, p, rest)) playlists_of(ctx.host).set_active_playlist(p);
}

// Shared ending for commands that a playlist lock can veto. A refusal is reported as ordinary
// output and not through ctx.error, and success prints nothing.
void refused_unless(script_context& ctx, bool ok) {
    if (!ok) ctx.out("refused by lock");
}

void cmd_playlist_rename(script_context& ctx, const string8& args) {
    size_t p;
    string8 name;
    // Here the rest of the line is the new name, so it may contain spaces without quoting.
    if (playlist_arg(ctx, args, p, name)) refused_unless(ctx, playlists_of(ctx.host).playlist_rename(p, name.c_str()));
}

void cmd_playlist_delete(script_context& ctx, const string8& args) {
    size_t p;
    string8 rest;
    if (playlist_arg(ctx, args, p, rest)) refused_unless(ctx, playlists_of(ctx.host).remove_playlist(p));
}

void cmd_playlist_move(script_context& ctx, const string8& args) {
    size_t p, to;
    string8 rest;
    if (!playlist_arg(ctx, args, p, rest)) return;
    // The target must be the index of an existing playlist: with three playlists 0 to 2 are
    // accepted, and 3 is an error and does not mean "append".
    if (!script_index(rest, to) || to >= playlists_of(ctx.host).get_playlist_count()) return ctx.error("playlist-move: bad target '" + rest + "'");
    playlists_of(ctx.host).move_playlist(p, to);
}

void cmd_playlist_add(script_context& ctx, const string8& args) {
    size_t p;
    string8 path;
    if (!playlist_arg(ctx, args, p, path)) return;
    if (path.empty()) return ctx.error("playlist-add: expected a path");
    // Text containing "://" is taken as a finished location and passed on unchanged. Anything else
    // is a local path, resolved by the script context first and then converted to a location.
    string8 location = strstr(path.c_str(), "://") ? path : location_from_local_path(ctx.resolve(path));
    metadb_handle_list items{ctx.host.tracks().handle(location.c_str())};
    // SIZE_MAX in place of the index of the added entry means that the playlist took nothing. The
    // file is not opened here, unlike in cmd_open.
    refused_unless(ctx, playlists_of(ctx.host).playlist_add_items(p, items, false) != SIZE_MAX);
}

void cmd_playlist_remove(script_context& ctx, const string8& args) {
    size_t p;
    string8 rest;
    if (!playlist_arg(ctx, args, p, rest)) return;
    auto& pl = playlists_of(ctx.host);
    // The entries are collected in a mask and removed in one call, so the numbers refer to the
    // list as it stands now. For "0 1 3" entries 1 and 3 go; removing them one by one would shift
    // the old 3 to 2 after the first step. Repeated numbers do no harm.
    std::vector<bool> mask(pl.playlist_get_item_count(p), false);
    for (auto& w : script_words(rest)) {
        size_t i;
        // One bad number ends the command before anything has been removed.
        if (!script_index(w, i) || i >= mask.size()) return ctx.error("playlist-remove: no entry '" + w + "'");
        mask[i] = true;
    }
    refused_unless(ctx, pl.playlist_remove_items(p, mask));
}

void cmd_playlist_play(script_context& ctx, const string8& args) {
    // The entry defaults to 0, so "playlist-play P" starts at the top.
    size_t p, i = 0;
    string8 rest;
    if (!playlist_arg(ctx, args, p, rest)) return;
    auto& pl = playlists_of(ctx.host);
    if (!rest.empty() && !script_index(rest, i)) return ctx.error("playlist-play: bad entry '" + rest + "'");
    // This also catches an empty playlist: the default entry 0 is not below a count of 0, so the
    // answer is "no entry 0".
    if (i >= pl.playlist_get_item_count(p)) return ctx.error("playlist-play: no entry " + std::to_string(i));
    pl.playlist_execute_default_action(p, i);
}

void cmd_playlist_undo(script_context& ctx, const string8& args) {
    size_t p;
    string8 rest;
    if (!playlist_arg(ctx, args, p, rest)) return;
    if (!playlists_of(ctx.host).playlist_undo_restore(p)) ctx.out("nothing to undo");
}

void cmd_order(script_context& ctx, const string8& args) {
    auto& pl = playlists_of(ctx.host);
    if (!args.empty()) {
        size_t i;
        if (!script_index(args, i) || i >= pl.playback_order_get_count()) return ctx.error("order: no order '" + args + "'");
        pl.playback_order_set_active(i);
    }
    // The order is read back from the player after a change, so the output shows what is really
    // active and not merely what was asked for.
    size_t a = pl.playback_order_get_active();
    ctx.out("order " + std::to_string(a) + ": " + pl.playback_order_get_name(a));
}

void cmd_follow_cursor(script_context& ctx, const string8& args) {
    for (auto& obj : ctx.host.all_services<config_object>()) {
        // The setting is found by its GUID among the registered config objects, and the first
        // match ends the command. The error after the loop is reached only when none matched.
        if (!(obj->get_guid() == standard_config_objects::bool_playback_follows_cursor)) continue;
        if (args == "0" || args == "1") obj->set_data_bool(args == "1");
        else if (!args.empty()) return ctx.error("follow-cursor: expected 0 or 1");
        // Reached both for showing and for setting; the value is read back from the object.
        return ctx.out(string8("follow-cursor ") + (obj->get_data_bool() ? "1" : "0"));
    }
    ctx.error("follow-cursor: the player has no such setting");
}

void cmd_advconfig(script_context& ctx, const string8& args) {
    auto w = script_words(args);
    GUID g;
    if (w.empty() || !guid_from_text(w[0].c_str(), g)) return ctx.error("advconfig: expected a GUID");
    for (auto& box : ctx.host.all_services<advconfig_entry_checkbox>()) {
        if (!(box->get_guid() == g)) continue;
        if (w.size() > 1) {
            // The value is checked once the box has been found, so an unknown GUID is reported
            // ahead of a bad value. Words after the second are ignored.
            if (w[1] != "0" && w[1] != "1") return ctx.error("advconfig: expected 0 or 1");
            box->set_state(w[1] == "1");
        }
        string8 name;
        box->get_name(name);
        return ctx.out("advconfig " + guid_to_text(g) + " " + (box->get_state() ? "1" : "0") + " \"" + name + "\"");
    }
    ctx.error("advconfig: no check box " + w[0]);
}

// As the player's "open location": the filesystems see the location first; an opened location is added
// to the active playlist (made when there is none) and played.
void cmd_open(script_context& ctx, const string8& args) {
    if (args.empty()) return ctx.error("open: expected a location");
    string8 location = strstr(args.c_str(), "://") ? args : location_from_local_path(ctx.resolve(args));
    abort_callback_dummy abort;
    file_ptr f;
    try {
        // Opening serves as a test and gives the filesystems their turn. If it throws, the
        // function returns from the handler and no playlist is touched.
        open_with_filesystems(ctx.host, location.c_str(), filesystem::open_mode_read, f, abort);
    } catch (const std::exception& e) {
        string8 line = "Cannot open " + location + ": " + e.what();
        // The failure goes to the player's console as well as to the script output, so "wait-for
        // console" can find it too.
        ctx.host.console_out().print_line(line.c_str());
        return ctx.out("open failed: " + string8(e.what()));
    }
    // The test handle is dropped before the location is queued, so it is not held open while the
    // entry is played.
    f.release();
    auto& pl = playlists_of(ctx.host);
    size_t p = pl.get_active_playlist();
    // SIZE_MAX means that no playlist is active. The new one must also be made active, because
    // adding to it does not do that.
    if (p == SIZE_MAX) p = pl.create_playlist("Default", SIZE_MAX), pl.set_active_playlist(p);
    size_t at = pl.playlist_add_items(p, {ctx.host.tracks().handle(location.c_str())}, false);
    if (at == SIZE_MAX) return ctx.out("refused by lock");
    pl.playlist_execute_default_action(p, at);
}

void cmd_wait(script_context& ctx, const string8& args) {
    size_t ms;
    if (!script_index(args, ms)) return ctx.error("wait: expected milliseconds");
    // Messages keep running during the wait, so work posted to the main thread can proceed.
    ctx.host.settle((DWORD)ms);
}

// wait-for console TEXT MS | popup TEXT MS | playlist P COUNT MS | playlists COUNT MS | progress shown|none MS
// | decoded MS: pumps messages in real time until the condition holds, or fails after MS.
void cmd_wait_for(script_context& ctx, const string8& args) {
    // The first word is the condition and the last one the timeout; what lies between may contain
    // spaces. In "console Cannot open 500" the spaces used are at 7 and 19, so arg is the 11
    // characters "Cannot open". In "decoded 500" both are the same space and arg stays empty.
    size_t sp = args.find(' '), last = args.rfind(' ');
    size_t ms;
    if (sp == string8::npos || !script_index(args.substr(last + 1), ms)) return ctx.error("wait-for: expected WHAT ... TIMEOUT_MS");
    string8 what = args.substr(0, sp);
    string8 arg = last > sp ? args.substr(sp + 1, last - sp - 1) : string8();
    std::function<bool()> cond;
    // The search starts at the positions the script had reached when the command began, so older
    // lines and popups do not satisfy it.
    size_t console_from = ctx.console_seen, popups_from = ctx.popups_seen;
    if (what == "console") {
        cond = [&] {
            // A fresh copy per poll keeps the starting point fixed, so each poll searches the same
            // stretch plus whatever has arrived since.
            size_t from = console_from;
            for (auto& l : ctx.host.console_out().lines_since(from))
                if (l.find(arg) != string8::npos) return true;
            return false;
        };
    } else if (what == "popup") {
        cond = [&] {
            size_t from = popups_from;
            // Title and message are joined with ": " before the search, so TEXT may match either
            // part or span both.
            for (auto& p : ctx.host.popups().popups_since(from))
                if ((p.title + ": " + p.message).find(arg) != string8::npos) return true;
            return false;
        };
    } else if (what == "playlist") {
        auto w = script_words(arg);
        size_t p, n;
        if (w.size() != 2 || !script_index(w[0], p) || !script_index(w[1], n)) return ctx.error("wait-for playlist: expected P COUNT TIMEOUT");
        cond = [&ctx, p, n] {
            auto& pl = playlists_of(ctx.host);
            // The index is tested first, so the playlist need not exist yet: the wait simply goes
            // on until it appears with exactly n entries.
            return p < pl.get_playlist_count() && pl.playlist_get_item_count(p) == n;
        };
    } else if (what == "playlists") {
        size_t n;
        if (!script_index(arg, n)) return ctx.error("wait-for playlists: expected COUNT TIMEOUT");
        cond = [&ctx, n] { return playlists_of(ctx.host).get_playlist_count() == n; };
    } else if (what == "progress") {
        bool want_shown = arg == "shown";
        if (!want_shown && arg != "none") return ctx.error("wait-for progress: expected shown or none");
        cond = [&ctx, want_shown] {
            auto all = running_progress(ctx.host);
            // "none" requires that no process is running at all. One that runs without being shown
            // satisfies neither "none" nor "shown".
            if (!want_shown) return all.empty();
            for (auto& p : all)
                if (p.shown) return true;
            return false;
        };
    } else if (what == "decoded") {
        // Any byte already counted makes this true at once.
        cond = [&ctx] { return ctx.host.playback().decoded_bytes() > 0; };
    } else {
        return ctx.error("wait-for: unknown condition '" + what + "'");
    }
    ULONGLONG deadline = GetTickCount64() + ms;
    // The condition is tested before the deadline, so it gets one try even with a timeout of 0.
    // Between tries messages run for 10 ms, which lets the awaited change happen.
    while (!cond()) {
        if (GetTickCount64() >= deadline) return ctx.error("wait-for " + args + ": timed out");
        ctx.host.settle(10);
    }
}

// Quits the player and starts it again on the same profile with the same component DLLs.
void cmd_restart(script_context& ctx, const string8&) {
    player_host& h = ctx.host;
    // Settings, profile folder and DLL paths are copied into locals, since everything owned by the
    // host is gone once it is destroyed. Components without a path have no DLL to load again and
    // are skipped.
    player_host::settings s = h.get_settings();
    s.profile_dir = h.profile_dir();
    std::vector<std::wstring> dlls;
    for (auto& c : h.components())
        if (!c->path.empty()) dlls.push_back(c->path);
    h.~player_host();
    new (&h) player_host(s);  // the script's reference stays valid: the same object, built again
    // Both positions counted the old host's output. Kept as they were, they would make the script
    // miss the first lines and popups of the new one.
    ctx.console_seen = ctx.popups_seen = 0;
    // The components are loaded before start, in the order in which the old host listed them.
    for (auto& d : dlls) h.load_component(d);
    h.start();
    ctx.out("restarted");
}

// Each object ties a command word and its help line to a handler. A new command needs a handler
// above and one more object here.
script_command c01("playlists", "playlists          list playlists: entries, active, playing, lock, properties", cmd_playlists);
script_command c02("playlist-items", "playlist-items P   entries of playlist P (> playing, * selected)", cmd_playlist_items);
script_command c03("playlist-new", "playlist-new NAME  new playlist at the end", cmd_playlist_new);
script_command c04("playlist-activate", "playlist-activate P  make playlist P active", cmd_playlist_activate);
script_command c05("playlist-rename", "playlist-rename P NAME  rename playlist P", cmd_playlist_rename);
script_command c06("playlist-delete", "playlist-delete P  remove playlist P", cmd_playlist_delete);
script_command c07("playlist-move", "playlist-move P TO  move playlist P to position TO", cmd_playlist_move);
script_command c08("playlist-add", "playlist-add P PATH  add a file or location to playlist P", cmd_playlist_add);
script_command c09("playlist-remove", "playlist-remove P I...  remove entries of playlist P", cmd_playlist_remove);
script_command c10("playlist-play", "playlist-play P [I]  play entry I of playlist P (its default action)", cmd_playlist_play);
script_command c11("playlist-undo", "playlist-undo P    undo the last backed-up change of playlist P", cmd_playlist_undo);
script_command c12("order", "order [N]          show or set the playback order", cmd_order);
script_command c13("follow-cursor", "follow-cursor [0|1]  show or set playback follows cursor", cmd_follow_cursor);
script_command c14("advconfig", "advconfig GUID [0|1]  show or set an advanced-settings check box", cmd_advconfig);
script_command c15("open", "open LOCATION      open a location (filesystems first), add it to the active playlist and play it", cmd_open);
script_command c16("wait", "wait MS            let MS of real time pass, running messages", cmd_wait);
script_command c17("wait-for", "wait-for console TEXT|popup TEXT|playlist P N|playlists N|progress shown|none|decoded MS", cmd_wait_for);
script_command c18("restart", "restart            quit and start again on the same profile", cmd_restart);

}  // namespace
}  // namespace host
