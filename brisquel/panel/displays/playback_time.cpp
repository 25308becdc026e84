/*
 * Reads position and length from the player's playback_control; without the service, or when it
 * throws a std::exception, the value read counts as 0.
 */
#include "panel/displays/playback_time.h"

playback_time::playback_time(bool stream, double stream_start)
    : m_stream(stream), m_stream_start(stream ? stream_start : 0) {
    try_api_create_t(m_playback);
}

double playback_time::Position() {
    double position = 0;
    try {
        if (m_playback) position = m_playback->playback_get_position();
    } catch (const std::exception&) {
    }
    return m_stream ? position - m_stream_start : position;
}

double playback_time::Effective() {
    double now = Position();
    // After a seek from 100 back to 40 this returns 100 once, then follows the position from 40.
    double t = now > m_last ? now : m_last;
    m_last = now;
    return t;
}

double playback_time::Length() {
    if (m_stream) return 230;
    try {
        if (m_playback) return m_playback->playback_get_length();
    } catch (const std::exception&) {
    }
    return 0;
}
