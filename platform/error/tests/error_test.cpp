/*
 * Checks how error chains are rendered: the full report layout with zero, one and several causes,
 * multi-line causes, and a backtrace after the causes. It also checks system error texts in the C
 * locale, joined(), and that Result::context wraps only errors.
 */
#include "platform/error/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using platform::Error;

// Builds an error from sentences listed outermost first. The last sentence becomes the innermost
// message, and the rest are added as context from the inside out. The list must not be empty,
// since back() is read.
Error chain(std::initializer_list<const char*> outermost_first) {
    std::vector<const char*> sentences(outermost_first);
    Error error(sentences.back());
    for (auto it = sentences.rbegin() + 1; it != sentences.rend(); ++it) error = std::move(error).context(*it);
    return error;
}

// One row of the parameterised test; name becomes the test's suffix through the naming lambda
// passed to INSTANTIATE_TEST_SUITE_P.
struct FullFormCase {
    const char* name;
    Error error;
    const char* expected;
};

class FullForm : public testing::TestWithParam<FullFormCase> {};

TEST_P(FullForm, MatchesTheReportLayout) { EXPECT_EQ(GetParam().error.full(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Errors, FullForm,
    testing::Values(FullFormCase{"no_cause", chain({"Cannot start"}), "Cannot start"},
                    FullFormCase{"one_cause", chain({"Cannot save preferences", "Disk full"}),
                                 "Cannot save preferences\n\nCaused by:\n    Disk full"},
                    FullFormCase{"three_causes",
                                 chain({"Cannot start editing", "Cannot read 'a.mkv'", "Not found", "gone"}),
                                 "Cannot start editing\n\nCaused by:\n"
                                 "    0: Cannot read 'a.mkv'\n"
                                 "    1: Not found\n"
                                 "    2: gone"},
                    FullFormCase{"multi_line_single_cause", chain({"Outer", "line one\nline two"}),
                                 "Outer\n\nCaused by:\n    line one\n    line two"},
                    FullFormCase{"multi_line_numbered_cause", chain({"Outer", "first\nsecond", "last"}),
                                 "Outer\n\nCaused by:\n    0: first\n       second\n    1: last"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Error, BacktraceFollowsTheCauses) {
    Error error = chain({"Outer", "inner"});
    error.set_backtrace("   0: main");
    EXPECT_EQ(error.full(), "Outer\n\nCaused by:\n    inner\n\nStack backtrace:\n   0: main");
}

// The expected text is the C-locale strerror text for ENOENT, whose value is 2 on Linux.
TEST(Error, OsErrorIsTheSystemTextWithItsNumber) {
    EXPECT_EQ(Error::from_errno(ENOENT).message(), "No such file or directory (os error 2)");
}

TEST(Error, OsErrorTextIgnoresTheProcessLocale) {
    const char* old = setlocale(LC_ALL, nullptr);
    // setlocale may return null, and the string it returns can be overwritten by the next
    // setlocale call, so a copy is saved for restoring.
    std::string saved = old ? old : "C";
    // Any installed non-English locale would do; when none is, the check is still meaningful.
    setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(Error::from_errno(EACCES).message(), "Permission denied (os error 13)");
    setlocale(LC_ALL, saved.c_str());
}

TEST(Error, JoinedReadsOutermostFirst) { EXPECT_EQ(chain({"a", "b", "c"}).joined(), "a: b: c"); }

TEST(Result, ContextWrapsOnlyErrors) {
    platform::Result<int> good = 4;
    // A value passes through context unchanged, so the "never" sentence is never used.
    EXPECT_EQ(std::move(good).context("never").value(), 4);
    platform::Result<int> bad = Error("inner");
    auto wrapped = std::move(bad).context("outer");
    ASSERT_FALSE(wrapped.ok());
    EXPECT_EQ(wrapped.error().chain(), (std::vector<std::string>{"outer", "inner"}));
}

}  // namespace
