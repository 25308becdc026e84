// Talking to the fake radio service (fake_radio_server.py) that the suite starts for a test program.
#pragma once
#include "fb/text_file.h"
#include "test_paths.h"
#include <map>
#include <vector>

inline string8 server() { return "127.0.0.1:" + std::to_string(test_server_port()); }

// The path is joined straight to the port, so it must start with a slash.
inline string8 http_get(const string8& path) {
    abort_callback_dummy abort;
    file_ptr f;
    filesystem::g_open_read(f, ("http://" + server() + path).c_str(), abort);
    return text_file_loader::read(*f, abort);
}

// The reply's bytes as sent.
inline string8 http_get_bytes(const string8& path) {
    abort_callback_dummy abort;
    file_ptr f;
    filesystem::g_open_read(f, ("http://" + server() + path).c_str(), abort);
    std::vector<uint8_t> b = f->read_all(abort);
    return string8(b.begin(), b.end());
}

// The query is sent unescaped, and the reply text is dropped.
inline void control(const string8& query) { http_get("/_control?" + query); }

// The service requests the fake service got, as "path?query".
inline std::vector<string8> requests() {
    std::vector<string8> out;
    string8 text = http_get("/_requests");
    size_t pos = 0, nl;
    // Only text ended by a newline counts as a request, so an empty reply gives an empty list.
    while ((nl = text.find('\n', pos)) != string8::npos) {
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

// Without a '?', find gives npos and substr returns the whole request.
inline string8 path_of(const string8& request) { return request.substr(0, request.find('?')); }

inline std::vector<string8> paths(const std::vector<string8>& reqs) {
    std::vector<string8> out;
    for (auto& r : reqs) out.push_back(path_of(r));
    return out;
}

inline string8 percent_decode(const string8& s) {
    string8 out;
    for (size_t i = 0; i < s.size(); i++) {
        // A '%' with fewer than two characters after it is kept literally; '+' is never turned
        // into a space.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += (char)std::stoi(s.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits before decoding, so an encoded "%26" stays inside its value: "/x?a=1%262&b" gives a =
// "1&2" and b = "". When a name repeats, the last value wins.
inline std::map<string8, string8> params_of(const string8& request) {
    std::map<string8, string8> out;
    size_t q = request.find('?');
    if (q == string8::npos) return out;
    string8 query = request.substr(q + 1);
    size_t pos = 0;
    for (;;) {
        size_t amp = query.find('&', pos);
        string8 part = query.substr(pos, amp == string8::npos ? string8::npos : amp - pos);
        size_t eq = part.find('=');
        out[percent_decode(part.substr(0, eq))] = eq == string8::npos ? "" : percent_decode(part.substr(eq + 1));
        // Leaving only after the part is stored keeps the last parameter, which has no '&' behind
        // it.
        if (amp == string8::npos) break;
        pos = amp + 1;
    }
    return out;
}

