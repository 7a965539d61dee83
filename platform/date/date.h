// Date-times with a fixed UTC offset: reading RFC 3339 text, moving to the
// local time zone and writing RFC 2822 text with English day and month names.
#pragma once

#include <glib.h>

#include <compare>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace platform::date {

// A point in time together with the UTC offset it is shown in.
class DateTime {
public:
    // Adopts a GDateTime reference.
    explicit DateTime(GDateTime* adopted);
    ~DateTime();
    DateTime(const DateTime& other);
    DateTime(DateTime&& other) noexcept;
    DateTime& operator=(DateTime other) noexcept;

    // Reads "2021-06-01T12:00:00Z", "2021-06-01T12:00:00.25+02:00" and, as
    // GStreamer writes offsets, "2021-06-01T12:00:00+0200". A date or a time
    // alone, a missing offset or an impossible value is refused.
    static Result<DateTime> parse_rfc3339(std::string_view text);

    // The same instant in the process's local time zone (TZ).
    DateTime to_local() const;

    // "Tue, 1 Jun 2021 14:00:00 +0200"; the names do not follow the locale.
    std::string to_rfc2822() const;
    // "2021-06-01T14:00:00.250000+02:00" (the fraction only when there is one).
    std::string to_rfc3339() const;

    // Seconds east of UTC.
    int offset_seconds() const;
    GDateTime* get() const { return value_; }

    // Instants compare by time alone, whatever their offsets.
    friend bool operator==(const DateTime& a, const DateTime& b) { return g_date_time_equal(a.value_, b.value_); }
    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
        return g_date_time_compare(a.value_, b.value_) <=> 0;
    }

private:
    GDateTime* value_;
};

}  // namespace platform::date
