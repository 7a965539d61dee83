/*
 * Implements DateTime, a reference-counted wrapper around GDateTime, with a hand-written RFC 3339
 * reader and writers for RFC 3339 and RFC 2822. Reader walks the text once, and each call either
 * consumes a whole field or leaves the position unchanged. parse_rfc3339 chains these calls in the
 * order of the format and builds the GDateTime only after the whole text is read and the ranges
 * are checked. The writers format fields from GDateTime's getters and share offset_text for the
 * zone suffix.
 */
#include "platform/date/date.h"

#include <cstdio>
#include <utility>

namespace platform::date {

namespace {

// A cursor over the text that reads fixed-width decimal fields.
struct Reader {
    std::string_view text;
    size_t pos = 0;

    // Reads exactly count digits or fails; on failure pos and out are left untouched. For example,
    // "12:" with a count of 2 gives 12 and advances pos by two.
    bool digits(int count, int& out) {
        if (pos + count > text.size()) return false;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        pos += count;
        out = value;
        return true;
    }
    bool literal(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Consumes one character if it is any of those in set; used for the date-time separator, for Z
    // and for the offset sign.
    bool one_of(std::string_view set) {
        if (pos < text.size() && set.find(text[pos]) != std::string_view::npos) {
            ++pos;
            return true;
        }
        return false;
    }
    bool done() const { return pos == text.size(); }
};

Error not_rfc3339(std::string_view text, std::string_view why) {
    return Error("'" + std::string(text) + "' is not an RFC 3339 date-time: " + std::string(why));
}

constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Writes the sign, then hours and minutes. For example, -5400 is 90 minutes: "-01:30" with the
// colon, "-0130" without. Seconds below a whole minute are dropped.
std::string offset_text(int seconds, bool colon) {
    const char sign = seconds < 0 ? '-' : '+';
    const int minutes = (seconds < 0 ? -seconds : seconds) / 60;
    char out[16];  // room for any int, so the compiler sees no truncation
    std::snprintf(out, sizeof out, colon ? "%c%02d:%02d" : "%c%02d%02d", sign, minutes / 60, minutes % 60);
    return out;
}

}  // namespace

DateTime::DateTime(GDateTime* adopted) : value_(adopted) {}
DateTime::~DateTime() {
    if (value_) g_date_time_unref(value_);
}
// A copy shares the same GDateTime by taking another reference.
DateTime::DateTime(const DateTime& other) : value_(g_date_time_ref(other.value_)) {}
// Leaves the moved-from object null, which the destructor checks before unreferencing.
DateTime::DateTime(DateTime&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
// Taking the argument by value lets one swap serve both copy and move assignment; the old value is
// released when other goes out of scope.
DateTime& DateTime::operator=(DateTime other) noexcept {
    std::swap(value_, other.value_);
    return *this;
}

Result<DateTime> DateTime::parse_rfc3339(std::string_view text) {
    Reader r{text};
    int year, month, day, hour, minute, second;
    if (!r.digits(4, year) || !r.literal('-') || !r.digits(2, month) || !r.literal('-') || !r.digits(2, day)) {
        return not_rfc3339(text, "expected a date YYYY-MM-DD");
    }
    if (!r.one_of("Tt ")) return not_rfc3339(text, "expected a time after the date");
    if (!r.digits(2, hour) || !r.literal(':') || !r.digits(2, minute) || !r.literal(':') || !r.digits(2, second)) {
        return not_rfc3339(text, "expected a time hh:mm:ss");
    }
    // Kept to the microsecond, GDateTime's resolution; further digits are cut.
    int microseconds = 0;
    if (r.literal('.')) {
        // Each digit is worth a tenth of the one before: ".25" gives 2*100000 + 5*10000 = 250000
        // µs. From the seventh digit on, scale is 0, so those digits add nothing.
        int scale = 100000;
        const size_t start = r.pos;
        while (r.pos < text.size() && text[r.pos] >= '0' && text[r.pos] <= '9') {
            microseconds += (text[r.pos] - '0') * scale;
            scale /= 10;
            ++r.pos;
        }
        if (r.pos == start) return not_rfc3339(text, "expected digits after the decimal point");
    }
    int offset = 0;
    if (!r.one_of("Zz")) {
        // The sign is looked at before one_of consumes it.
        const bool negative = r.pos < text.size() && text[r.pos] == '-';
        if (!r.one_of("+-")) return not_rfc3339(text, "expected a UTC offset");
        int off_hours, off_minutes;
        if (!r.digits(2, off_hours)) return not_rfc3339(text, "expected a UTC offset");
        // GStreamer writes the offset without the colon ("+0200").
        r.literal(':');
        if (!r.digits(2, off_minutes)) return not_rfc3339(text, "expected a UTC offset");
        if (off_hours > 23 || off_minutes > 59) return not_rfc3339(text, "offset out of range");
        // For example, "-01:30" gives -(3600 + 1800) = -5400 seconds.
        offset = (off_hours * 3600 + off_minutes * 60) * (negative ? -1 : 1);
    }
    if (!r.done()) return not_rfc3339(text, "unexpected text after the date-time");
    // A second of 60 is refused, as is an hour of 24.
    if (hour > 23 || minute > 59 || second > 59) return not_rfc3339(text, "time out of range");

    GTimeZone* zone = g_time_zone_new_offset(offset);
    GDateTime* whole = g_date_time_new(zone, year, month, day, hour, minute, second);
    g_time_zone_unref(zone);
    // g_date_time_new returns null for dates that do not exist, such as 30 February.
    if (!whole) return not_rfc3339(text, "no such date");
    DateTime value(whole);
    if (microseconds == 0) return value;
    // GTimeSpan counts microseconds, so the fraction is added as a span to the whole-second value;
    // value releases its own reference on return.
    return DateTime(g_date_time_add(value.get(), microseconds));
}

DateTime DateTime::to_local() const { return DateTime(g_date_time_to_local(value_)); }

std::string DateTime::to_rfc2822() const {
    char out[64];
    // GLib numbers weekdays from 1 (Monday) to 7 and months from 1 to 12, hence the -1 when
    // indexing the English name tables.
    std::snprintf(out, sizeof out, "%s, %d %s %04d %02d:%02d:%02d %s", kDays[g_date_time_get_day_of_week(value_) - 1],
                  g_date_time_get_day_of_month(value_), kMonths[g_date_time_get_month(value_) - 1],
                  g_date_time_get_year(value_), g_date_time_get_hour(value_), g_date_time_get_minute(value_),
                  g_date_time_get_second(value_), offset_text(offset_seconds(), false).c_str());
    return out;
}

std::string DateTime::to_rfc3339() const {
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", g_date_time_get_year(value_),
                  g_date_time_get_month(value_), g_date_time_get_day_of_month(value_), g_date_time_get_hour(value_),
                  g_date_time_get_minute(value_), g_date_time_get_second(value_));
    std::string text = out;
    // The fraction is written only when it is non-zero, and then always with six digits.
    if (const int micro = g_date_time_get_microsecond(value_)) {
        std::snprintf(out, sizeof out, ".%06d", micro);
        text += out;
    }
    return text + offset_text(offset_seconds(), true);
}

int DateTime::offset_seconds() const {
    // GLib gives the offset in microseconds; dividing by G_TIME_SPAN_SECOND yields seconds, e.g.
    // 7200000000 becomes 7200.
    return static_cast<int>(g_date_time_get_utc_offset(value_) / G_TIME_SPAN_SECOND);
}

}  // namespace platform::date
