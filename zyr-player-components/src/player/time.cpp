/*
 * Converts between the player's seconds and GStreamer clock nanoseconds, truncating both ways to
 * whole milliseconds.
 */
#include "zyr-player-components/src/player/time.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zyr_player_components::player {

// The integer division drops everything below a millisecond before the conversion to double.
double seconds_from_clock_time(GstClockTime time) { return static_cast<double>(time / GST_MSECOND) / 1000.0; }

GstClockTime seek_target(double seconds) {
    const double millis = seconds * 1000.0;
    // The seek event holds its start as signed 64-bit nanoseconds.
    constexpr std::uint64_t max_nanos = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t max_millis = max_nanos / GST_MSECOND;
    // NaN compares false with everything, so it needs its own test.
    if (std::isnan(millis) || millis <= 0.0) return 0;
    // The bound is checked in double first, so that the cast below never sees a value outside
    // uint64.
    if (millis >= static_cast<double>(max_millis) + 1.0) return max_nanos;
    const auto whole = static_cast<std::uint64_t>(millis);
    // A double just under the bound can still truncate past max_millis.
    if (whole > max_millis) return max_nanos;
    // For example, 1.2345678 s gives 1234.5678 ms, truncated to 1234, returned as 1234000000 ns.
    return whole * GST_MSECOND;
}

}  // namespace zyr_player_components::player
