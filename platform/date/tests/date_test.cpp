#include "platform/date/date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using platform::date::DateTime;

// Local time is read from TZ; POSIX rules need no time-zone database.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
    }
    ~ScopedTz() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::optional<std::string> old_;
};

struct LocalCase {
    const char* input;
    const char* tz;
    const char* rfc2822;  // in local time
    int offset_seconds;   // of the parsed value, before the move to local time
};

class LocalTime : public testing::TestWithParam<LocalCase> {};

TEST_P(LocalTime, ParsesMovesAndFormats) {
    const auto& c = GetParam();
    ScopedTz tz(c.tz);
    auto parsed = DateTime::parse_rfc3339(c.input);
    ASSERT_TRUE(parsed.ok()) << parsed.error().full();
    EXPECT_EQ(parsed->offset_seconds(), c.offset_seconds);
    const DateTime local = parsed->to_local();
    EXPECT_EQ(local.to_rfc2822(), c.rfc2822);
    EXPECT_EQ(local, *parsed);  // the same instant
}

INSTANTIATE_TEST_SUITE_P(
    Rfc3339, LocalTime,
    testing::Values(
        // UTC written as Z, shown two hours east.
        LocalCase{"2021-06-01T12:00:00Z", "XST-2", "Tue, 1 Jun 2021 14:00:00 +0200", 0},
        // The offset as GStreamer writes it, without a colon.
        LocalCase{"2021-06-01T12:00:00+0200", "UTC0", "Tue, 1 Jun 2021 10:00:00 +0000", 7200},
        LocalCase{"2021-06-01T12:00:00+02:00", "UTC0", "Tue, 1 Jun 2021 10:00:00 +0000", 7200},
        LocalCase{"2021-12-31T23:30:00-0130", "UTC0", "Sat, 1 Jan 2022 01:00:00 +0000", -5400},
        // Daylight saving time follows the date, not the moment of the call.
        LocalCase{"2021-01-15T08:00:00Z", "CET-1CEST,M3.5.0,M10.5.0/3", "Fri, 15 Jan 2021 09:00:00 +0100", 0},
        LocalCase{"2021-07-15T08:00:00Z", "CET-1CEST,M3.5.0,M10.5.0/3", "Thu, 15 Jul 2021 10:00:00 +0200", 0},
        // Lower-case separators, a space instead of T, and a fraction.
        LocalCase{"2020-02-29t23:59:59.999z", "UTC0", "Sat, 29 Feb 2020 23:59:59 +0000", 0},
        LocalCase{"2020-02-29 10:00:00.5-05:00", "UTC0", "Sat, 29 Feb 2020 15:00:00 +0000", -18000}));

TEST(Rfc3339, RefusesWhatIsNoFullDateTimeWithOffset) {
    for (const char* input : {
             "2021-06-01",                  // a date only, as a date-only tag gives
             "2021-06-01T12:00:00",         // no offset
             "2021-06-01T12:00Z",           // no seconds
             "2021-06-01T12:00:00+2",       // short offset
             "2021-06-01T12:00:00+02:0",    // short offset
             "2021-06-01T12:00:00+02:00x",  // trailing text
             "2021-02-30T12:00:00Z",        // no such day
             "2021-06-01T24:00:00Z",        // hour out of range
             "2021-06-01T12:00:00.Z",       // empty fraction
             "",
             "None",
         }) {
        auto parsed = DateTime::parse_rfc3339(input);
        EXPECT_FALSE(parsed.ok()) << input;
    }
}

TEST(Rfc3339, FractionToTheMicrosecond) {
    auto parsed = DateTime::parse_rfc3339("2021-06-01T12:00:00.1234567+02:00");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->to_rfc3339(), "2021-06-01T12:00:00.123456+02:00");
    EXPECT_EQ(DateTime::parse_rfc3339("2021-06-01T12:00:00-0130")->to_rfc3339(), "2021-06-01T12:00:00-01:30");
}

TEST(Rfc3339, InstantsCompareAcrossOffsets) {
    const auto a = *DateTime::parse_rfc3339("2021-06-01T12:00:00+02:00");
    const auto b = *DateTime::parse_rfc3339("2021-06-01T10:00:00Z");
    const auto c = *DateTime::parse_rfc3339("2021-06-01T10:00:00.000001Z");
    EXPECT_EQ(a, b);
    EXPECT_LT(b, c);
    EXPECT_GT(c, a);
}

}  // namespace
