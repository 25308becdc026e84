// The playback time a lyric display follows: the player's position (from the start of the current item for
// a stream), never moving back by less than a tick: a jump backwards shows one tick late.
#pragma once
#include "fb/services.h"

class playback_time {
public:
    playback_time(bool stream, double stream_start);
    // The larger of the position now and the one read last time; then remembers the position now.
    double Effective();
    // Seconds the text scrolls over: 230 for a stream, else the playing track's length (0 when unknown).
    double Length();
    bool IsStream() const { return m_stream; }

private:
    double Position();

    service_ptr_t<playback_control> m_playback;
    double m_last = 0;
    bool m_stream;
    double m_stream_start;
};
