// Conversions between the player's seconds and GStreamer's nanoseconds.
#pragma once

#include <gst/gst.h>

namespace zyr_player_components::player {

// Seconds with the nanoseconds truncated to whole milliseconds (1.2345678 s gives 1.234).
double seconds_from_clock_time(GstClockTime time);

// The seek position for `seconds`: whole milliseconds, negative values and NaN
// giving 0. A position beyond what a seek event can carry (signed 64-bit
// nanoseconds) is clamped to the largest one it can.
GstClockTime seek_target(double seconds);

}  // namespace zyr_player_components::player
