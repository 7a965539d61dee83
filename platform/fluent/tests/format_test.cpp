/*
 * Tests parsing Fluent source and formatting messages through a Bundle. One shared resource covers
 * comments, terms, attributes, select expressions, multi-line patterns, literals and the
 * placeholders shown for missing data; each parameterized Format case names an id, an optional
 * attribute, the arguments and the exact text expected. Separate tests check that misses give no
 * value, that CRLF line ends and a byte order mark are accepted, and that a duplicate id is
 * rejected by add_resource rather than by the parser. A table of syntax errors checks that each
 * one fails the whole resource with a message that starts with a given "line L, column C" prefix.
 */
#include <gtest/gtest.h>

#include "platform/fluent/bundle.h"
#include "platform/fluent/syntax.h"

namespace {

using platform::fluent::Args;
using platform::fluent::Bundle;

// Each message here exercises one formatting rule checked by a Format case below. Indentation
// carries meaning: variant lines, ".attr" lines and continuation lines must be indented, and
// "*[...]" marks the default variant. The messages missing-var, missing-ref and cycle exist to
// show placeholders instead of failing.
constexpr const char* kSource = R"(# A comment
## A group comment
### A resource comment
-brand = ZYR Player
    .gender = neuter
-greeting = Hi {$name}
hello = Hello, {$name}!
next-frame = Next frame
    .desc = Jump to the next video frame
about = About {-brand}...
files = { $count ->
    [0] No files
    [one] One file
   *[other] {$count} files
}
exact-after-plural = { $count ->
    [one] one
    [1] exactly one
   *[other] other
}
count-only = {$count}
multi =
    First line
      indented

    after blank
inline-then-block = Start
    continued
attrs-only =
    .title = Title only
ref = See {next-frame.desc}
literal = {"{"}literal{"}"} {"\u00e4"}
number-literal = {1.50}
term-attr = { -brand.gender ->
    [neuter] it
   *[other] they
}
term-call = {-greeting(name: "Bob")}
term-no-outer-args = {-greeting}
kind = { $kind ->
    [audio] Audio
   *[video] Video
}
missing-var = Hi {$nobody}
missing-ref = See {nothing}
cycle = {cycle}
number-fn = { NUMBER($count) ->
    [one] single
   *[other] many
}
)";

// Parse and add failures are only recorded with EXPECT, so a bundle is still returned and each
// case then fails on its own lookup.
Bundle english() {
    Bundle bundle("en");
    auto parsed = platform::fluent::syntax::parse(kSource);
    EXPECT_TRUE(parsed) << parsed.error().joined();
    if (parsed) {
        EXPECT_TRUE(bundle.add_resource(std::move(*parsed)));
    }
    return bundle;
}

struct FormatCase {
    const char* name;
    const char* id;
    // A nullptr here selects the message value rather than an attribute.
    const char* attribute;  // nullptr: the value
    Args args;
    const char* expected;
};
// Prints only the case name, so gtest never has to print the Args.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Format : public testing::TestWithParam<FormatCase> {};

TEST_P(Format, GivesTheText) {
    const auto& c = GetParam();
    // Static, so the resource is parsed once and shared by every Format case.
    static const Bundle bundle = english();
    auto text = bundle.format(c.id, c.attribute ? std::optional<std::string_view>(c.attribute) : std::nullopt, c.args);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
}

// The lambda at the end turns each case name into the test name, so names must be unique
// identifiers. ExactKeyBeatsEarlierPlural shows that [1] wins for 1 even though [one] is listed
// first. StringSelectorIsNotPlural shows that the string "1" gets no plural category and falls to
// the default, giving "1 files".
INSTANTIATE_TEST_SUITE_P(
    Messages, Format,
    testing::Values(
        // Placeables carry no bidi isolation marks: the text goes to terminals and around paths.
        FormatCase{"StringVariable", "hello", nullptr, {{"name", std::string("/tmp/a b")}}, "Hello, /tmp/a b!"},
        FormatCase{"Value", "next-frame", nullptr, {}, "Next frame"},
        FormatCase{"Attribute", "next-frame", "desc", {}, "Jump to the next video frame"},
        FormatCase{"Term", "about", nullptr, {}, "About ZYR Player..."},
        FormatCase{"ExactZero", "files", nullptr, {{"count", 0.0}}, "No files"},
        FormatCase{"PluralOne", "files", nullptr, {{"count", 1.0}}, "One file"},
        FormatCase{"PluralTwo", "files", nullptr, {{"count", 2.0}}, "2 files"},
        FormatCase{"FractionIsOther", "files", nullptr, {{"count", 1.5}}, "1.5 files"},
        FormatCase{"ExactKeyBeatsEarlierPlural", "exact-after-plural", nullptr, {{"count", 1.0}}, "exactly one"},
        FormatCase{"StringSelectorIsNotPlural", "files", nullptr, {{"count", std::string("1")}}, "1 files"},
        FormatCase{"WholeNumberShortest", "count-only", nullptr, {{"count", 3.0}}, "3"},
        FormatCase{"FractionShortest", "count-only", nullptr, {{"count", 0.25}}, "0.25"},
        FormatCase{"MultiLineDedented", "multi", nullptr, {}, "First line\n  indented\n\nafter blank"},
        FormatCase{"InlineThenBlock", "inline-then-block", nullptr, {}, "Start\ncontinued"},
        FormatCase{"AttributeOfValuelessMessage", "attrs-only", "title", {}, "Title only"},
        FormatCase{"MessageReference", "ref", nullptr, {}, "See Jump to the next video frame"},
        FormatCase{"StringLiterals", "literal", nullptr, {}, "{literal} \xC3\xA4"},
        FormatCase{"NumberLiteralAsWritten", "number-literal", nullptr, {}, "1.50"},
        FormatCase{"TermAttributeSelector", "term-attr", nullptr, {}, "it"},
        FormatCase{"TermCallArguments", "term-call", nullptr, {{"name", std::string("Alice")}}, "Hi Bob"},
        FormatCase{"TermSeesNoMessageArguments",
                   "term-no-outer-args",
                   nullptr,
                   {{"name", std::string("Alice")}},
                   "Hi {$name}"},
        FormatCase{"StringSelector", "kind", nullptr, {{"kind", std::string("audio")}}, "Audio"},
        FormatCase{"DefaultVariant", "kind", nullptr, {{"kind", std::string("subtitle")}}, "Video"},
        FormatCase{"MissingVariableShown", "missing-var", nullptr, {}, "Hi {$nobody}"},
        FormatCase{"MissingReferenceShown", "missing-ref", nullptr, {}, "See {nothing}"},
        FormatCase{"CycleStops", "cycle", nullptr, {}, "{???}"},
        FormatCase{"NumberFunction", "number-fn", nullptr, {{"count", 1.0}}, "single"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown id, an unknown attribute, the value of a message that has only attributes, and a term
// id written without "-" all give no value.
TEST(Format, MissingMessageOrAttributeGivesNothing) {
    const Bundle bundle = english();
    EXPECT_FALSE(bundle.format("no-such-id", std::nullopt, {}));
    EXPECT_FALSE(bundle.format("next-frame", "no-such-attribute", {}));
    EXPECT_FALSE(bundle.format("attrs-only", std::nullopt, {}));
    EXPECT_FALSE(bundle.format("brand", std::nullopt, {})) << "terms are not messages";
}

// The byte order mark is skipped and each "\r\n" reads as "\n". The blank line ends the pattern,
// so "text" gives "first\nsecond" with no trailing newline.
TEST(Format, WindowsLineEndsAndByteOrderMark) {
    Bundle bundle("en");
    auto parsed = platform::fluent::syntax::parse("\xEF\xBB\xBFtext = first\r\n    second\r\n\r\nother = x\r\n");
    ASSERT_TRUE(parsed) << parsed.error().joined();
    ASSERT_TRUE(bundle.add_resource(std::move(*parsed)));
    EXPECT_EQ(bundle.format("text", std::nullopt, {}), "first\nsecond");
    EXPECT_EQ(bundle.format("other", std::nullopt, {}), "x");
}

TEST(Format, IdDefinedTwiceIsAnError) {
    Bundle bundle("en");
    auto parsed = platform::fluent::syntax::parse("a = one\na = two\n");
    // The parser accepts a repeated id; only add_resource rejects it.
    ASSERT_TRUE(parsed);
    auto added = bundle.add_resource(std::move(*parsed));
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().joined(), "\"a\" is defined twice");
}

struct SyntaxErrorCase {
    const char* name;
    const char* source;
    // A prefix of the expected error, so a case may give only its start, such as "function names".
    const char* error_start;
};
void PrintTo(const SyntaxErrorCase& c, std::ostream* os) { *os << c.name; }

class SyntaxErrors : public testing::TestWithParam<SyntaxErrorCase> {};

TEST_P(SyntaxErrors, FailTheResource) {
    auto parsed = platform::fluent::syntax::parse(GetParam().source);
    ASSERT_FALSE(parsed);
    // rfind with position 0 returns 0 only when the joined error begins with error_start.
    EXPECT_EQ(parsed.error().joined().rfind(GetParam().error_start, 0), 0u) << parsed.error().joined();
}

INSTANTIATE_TEST_SUITE_P(
    Resources, SyntaxErrors,
    testing::Values(SyntaxErrorCase{"NoEquals", "ok = fine\nhello World\n", "line 2, column 7: expected \"=\""},
                    SyntaxErrorCase{"UnclosedPlaceable", "a = {$x\n", "line 2, column 1: expected \"}\""},
                    SyntaxErrorCase{"StrayClosingBrace", "a = b }\n", "line 1, column 7: unbalanced closing brace"},
                    SyntaxErrorCase{"NoValue", "a =\n", "line 1, column 4: expected a value or an attribute"},
                    SyntaxErrorCase{"IndentedEntry", "  a = b\n", "line 1, column 3: expected an entry"},
                    SyntaxErrorCase{"CommentWithoutSpace", "#comment\n", "line 1, column 2: expected a space"},
                    SyntaxErrorCase{"NoDefaultVariant", "a = { $n ->\n    [one] x\n    [other] y\n}\n",
                                    "line 3, column 14: expected a default variant"},
                    SyntaxErrorCase{"TwoDefaultVariants", "a = { $n ->\n   *[one] x\n   *[other] y\n}\n",
                                    "line 3, column 4: a select expression has only one default variant"},
                    SyntaxErrorCase{"UnterminatedString", "a = {\"abc}\n",
                                    "line 1, column 11: unterminated string literal"},
                    SyntaxErrorCase{"BadEscape", "a = {\"\\n\"}\n", "line 1, column 7: unknown escape sequence"},
                    SyntaxErrorCase{"LowerCaseFunction", "a = {number(1)}\n", "line 1, column 12: function names"},
                    SyntaxErrorCase{"TermWithoutValue", "-t =\n    .a = x\n", "line 1, column 5: expected a value"},
                    SyntaxErrorCase{"InvalidUtf8", "a = ok\nb = \xC3(\n", "line 2, column 5: invalid UTF-8"},
                    SyntaxErrorCase{"OverlongUtf8", "a = \xC0\xAF\n", "line 1, column 5: invalid UTF-8"},
                    SyntaxErrorCase{"MessageAsSelector", "a = { b ->\n   *[x] y\n}\n",
                                    "line 1, column 9: a message reference cannot be a selector"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
