// What a lyric dialog was opened for: the lyrics window's request number at that moment. The window's
// lyric belongs to another request once a new track has been searched, and the dialog then leaves it alone.
#pragma once
#include <cstdint>

struct lyric_request_key {
    const uint32_t* current = nullptr;  // the window's request number as it goes on; null: not keyed
    uint32_t opened = 0;

    static lyric_request_key Of(const uint32_t& request) { return {&request, request}; }
    bool Current() const { return !current || *current == opened; }
};
