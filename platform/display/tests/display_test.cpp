/*
 * Checks that numbers come out in shortest fixed form whatever the process locale, and that list
 * items are quoted and escaped.
 */
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using platform::display::number;

TEST(Display, NumbersInShortestForm) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"},
        {0.0, "0"},
        {-2.0, "-2"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {0.25, "0.25"},
        {1e21, "1000000000000000000000"},
        {123.456, "123.456"},
        {1e-7, "0.0000001"},
    };
    for (auto [value, expected] : cases) EXPECT_EQ(number(value), expected) << value;
}

TEST(Display, NumbersIgnoreTheProcessLocale) {
    // In a German locale printf would write "2,5". If that locale is not installed, setlocale
    // fails, the C locale stays, and the check still passes.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(number(2.5), "2.5");
    std::setlocale(LC_ALL, "C");
}

TEST(Display, Lists) {
    EXPECT_EQ(platform::display::list({}), "[]");
    EXPECT_EQ(platform::display::list({"a", "b"}), R"(["a", "b"])");
    EXPECT_EQ(platform::display::list({"say \"hi\"", "c:\\x"}), R"(["say \"hi\"", "c:\\x"])");
}

}  // namespace
