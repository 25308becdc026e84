// What the fake HTTP server (fake_http_server.py, /watch) saw of a reply its client gave up on: the bytes
// it sent after that, and how soon the client closed or reset the connection.
#pragma once
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

struct left_reply {
    long long after = -1;  // bytes sent after the first question
    int gone_ms = -1;      // from the first question to the end of the connection; -1: still open
    std::string report;    // the server's words, for a failure message
};

// The number after "name=" in a report of "name=N" lines (-1 when missing).
inline long long report_number(const std::string& report, const char* name) {
    size_t at = report.find(std::string(name) + "=");
    return at == std::string::npos ? -1 : atoll(report.c_str() + at + strlen(name) + 1);
}

// Asks about reply NAME (sent with &watch=NAME) until its connection has ended, 5 s at most. fetch GETs a
// path of the server and returns the body.
inline left_reply ask_left_reply(const std::function<std::string(const std::string&)>& fetch, const std::string& name) {
    left_reply r;
    for (int i = 0; i < 10 && r.gone_ms < 0; i++) {
        r.report = fetch("/watch?name=" + name + "&wait_ms=500");
        r.after = report_number(r.report, "after");
        r.gone_ms = (int)report_number(r.report, "gone_ms");
    }
    return r;
}
