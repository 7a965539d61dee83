// GLib's log records as the program's log sees them.
#include "zyr-player-components/src/glib_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/captured_log.h"

namespace {

namespace gh = zyr_player_components::glib_helpers;
using platform::log::Level;

// One row of the level table: the GLib level passed to the converter, the name expected at the
// head of the target, and the program's level it should map to.
struct LevelCase {
    GLogLevelFlags glib;
    const char* name;
    Level level;
};

// Lets gtest print a failing case by its level name rather than by the struct's raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class GlibLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GlibLevel, NamesTheLevelInTheTarget) {
    const auto& c = GetParam();
    // The domain "Gtk" is added to "glib" after "::", so a warning gives the target
    // "warning|glib::Gtk" and the module path "glib::Gtk". File and line stay empty because a
    // plain message carries neither.
    const auto with_domain = gh::record_from_message("Gtk", c.glib, "text");
    EXPECT_EQ(with_domain.level, c.level);
    EXPECT_EQ(with_domain.target, std::string(c.name) + "|glib::Gtk");
    EXPECT_EQ(with_domain.module_path, "glib::Gtk");
    EXPECT_EQ(with_domain.message, "text");
    EXPECT_FALSE(with_domain.file);
    EXPECT_FALSE(with_domain.line);
    // With a null domain the target stops at "glib" and has no "::" part, e.g. "critical|glib".
    EXPECT_EQ(gh::record_from_message(nullptr, c.glib, "text").target, std::string(c.name) + "|glib");
}

// Several GLib levels share one program level: error and critical both give Error, and message
// gives Trace rather than Info. The table pins down each of these mappings, including the fatal
// flag that GLib adds to a level.
INSTANTIATE_TEST_SUITE_P(Levels, GlibLevel,
                         ::testing::Values(LevelCase{G_LOG_LEVEL_ERROR, "error", Level::Error},
                                           LevelCase{G_LOG_LEVEL_CRITICAL, "critical", Level::Error},
                                           LevelCase{G_LOG_LEVEL_WARNING, "warning", Level::Warn},
                                           LevelCase{G_LOG_LEVEL_MESSAGE, "message", Level::Trace},
                                           LevelCase{G_LOG_LEVEL_INFO, "info", Level::Info},
                                           LevelCase{G_LOG_LEVEL_DEBUG, "debug", Level::Debug},
                                           // GLib adds flags to the level of a fatal message.
                                           LevelCase{GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
                                                     "critical", Level::Error}),
                         [](const auto& info) {
                             // The fatal case shares the name "critical" with its plain twin, so
                             // the "_fatal" suffix keeps the two instance names apart, as gtest
                             // requires.
                             return std::string(info.param.name) + (info.param.glib & G_LOG_FLAG_FATAL ? "_fatal" : "");
                         });

struct Field {
    const char* key;
    std::string value;
    // A positive length counts bytes, so a value longer than the length is cut at that count.
    gssize length = -1;  // -1: NUL-terminated text
};

// One structured call: the fields in the order they are passed, and the target, message, file and
// line expected from them.
struct FieldsCase {
    const char* what;
    std::vector<Field> fields;
    std::string target;
    std::string message;
    std::optional<std::string> file;
    std::optional<std::uint32_t> line;
};

void PrintTo(const FieldsCase& c, std::ostream* os) { *os << c.what; }

class GlibFields : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(GlibFields, BecomeOneRecord) {
    const auto& c = GetParam();
    std::vector<GLogField> fields;
    // Each GLogField points into the case's own std::string, so the array is only valid while the
    // parameter lives, which covers this test body.
    for (const auto& f : c.fields) fields.push_back({f.key, f.value.data(), f.length});
    // The level is fixed at warning so that each case varies only its fields; every expected
    // target therefore begins "warning|glib".
    const auto record = gh::record_from_fields(G_LOG_LEVEL_WARNING, fields.data(), fields.size());
    EXPECT_EQ(record.target, c.target);
    EXPECT_EQ(record.message, c.message);
    EXPECT_EQ(record.file, c.file);
    EXPECT_EQ(record.line, c.line);
    EXPECT_EQ(record.level, Level::Warn);
}

// The target is the level, then "glib" plus "::domain", then "|PRIORITY=p" and "|FUNC=f" when
// those fields are present. With neither field the target still ends in a bare "|". CODE_FILE and
// CODE_LINE go to file and line, not to the target, and a missing MESSAGE becomes "<empty
// message>". "+12" reads as 12, while "-1" and 4294967296 (beyond uint32) give no line. Counted
// fields keep only their first length bytes, so "hello world" with length 5 gives "hello". A
// binary field is skipped, and otherwise the first field with a given key wins.
INSTANTIATE_TEST_SUITE_P(
    Records, GlibFields,
    ::testing::Values(
        FieldsCase{"all fields",
                   {{"GLIB_DOMAIN", "Gtk"},
                    {"PRIORITY", "4"},
                    {"CODE_FILE", "gtkwidget.c"},
                    {"CODE_LINE", "120"},
                    {"CODE_FUNC", "gtk_widget_show"},
                    {"MESSAGE", "shown twice"}},
                   "warning|glib::Gtk|PRIORITY=4|FUNC=gtk_widget_show",
                   "shown twice",
                   "gtkwidget.c",
                   120},
        FieldsCase{"no message and no domain",
                   {{"PRIORITY", "4"}},
                   "warning|glib|PRIORITY=4",
                   "<empty message>",
                   std::nullopt,
                   std::nullopt},
        FieldsCase{"neither extra", {{"MESSAGE", "m"}}, "warning|glib|", "m", std::nullopt, std::nullopt},
        FieldsCase{"function before priority",
                   {{"CODE_FUNC", "f"}, {"MESSAGE", "m"}, {"PRIORITY", "3"}},
                   "warning|glib|PRIORITY=3|FUNC=f",
                   "m",
                   std::nullopt,
                   std::nullopt},
        FieldsCase{"line with a plus", {{"CODE_LINE", "+12"}}, "warning|glib|", "<empty message>", std::nullopt, 12},
        FieldsCase{
            "negative line", {{"CODE_LINE", "-1"}}, "warning|glib|", "<empty message>", std::nullopt, std::nullopt},
        FieldsCase{"line beyond 32 bits",
                   {{"CODE_LINE", "4294967296"}},
                   "warning|glib|",
                   "<empty message>",
                   std::nullopt,
                   std::nullopt},
        FieldsCase{"counted text without a NUL",
                   {{"MESSAGE", "hello world", 5}, {"GLIB_DOMAIN", "GLib-GIO", 4}},
                   "warning|glib::GLib|",
                   "hello",
                   std::nullopt,
                   std::nullopt},
        FieldsCase{"binary field skipped for the next text one",
                   {{"MESSAGE", std::string("\xff\xfe", 2), 2}, {"MESSAGE", "second"}},
                   "warning|glib|",
                   "second",
                   std::nullopt,
                   std::nullopt},
        FieldsCase{"first text field wins",
                   {{"GLIB_DOMAIN", "first"}, {"GLIB_DOMAIN", "second"}},
                   "warning|glib::first|",
                   "<empty message>",
                   std::nullopt,
                   std::nullopt}),
    [](const auto& info) {
        // gtest instance names allow only letters, digits and underscores, so every other
        // character becomes '_', e.g. "line with a plus" becomes "line_with_a_plus".
        std::string name = info.param.what;
        for (char& c : name)
            if (!g_ascii_isalnum(c)) c = '_';
        return name;
    });

// Installed, both GLib paths reach the program's logger and GLib prints nothing.
TEST(GlibBridge, RoutesPlainAndStructuredMessages) {
    auto& capture = zyr_test::CapturedLog::install();
    gh::init();
    gh::init();  // GLib takes its writer once; a second call must not abort
    // Drops whatever init() logged, so that only the three messages below are counted.
    capture.take();

    // A plain g_log, a structured call and a domainless g_message cover the writer's paths.
    g_log("Zyr-Test", G_LOG_LEVEL_INFO, "plain %d", 1);
    g_log_structured("Zyr-Test", G_LOG_LEVEL_WARNING, "CODE_FUNC", "test_fn", "MESSAGE", "structured %d", 2);
    g_message("no domain");

    const auto records = capture.take();
    ASSERT_EQ(records.size(), 3u);
    // The plain call's target has neither PRIORITY nor a trailing "|", the format of the message
    // path checked above.
    EXPECT_EQ(records[0].target, "info|glib::Zyr-Test");
    EXPECT_EQ(records[0].message, "plain 1");
    EXPECT_EQ(records[0].level, Level::Info);
    // PRIORITY=4 appears although the test passes no such field, because g_log_structured adds one
    // for the warning level.
    EXPECT_EQ(records[1].target, "warning|glib::Zyr-Test|PRIORITY=4|FUNC=test_fn");
    EXPECT_EQ(records[1].message, "structured 2");
    EXPECT_EQ(records[1].level, Level::Warn);
    EXPECT_EQ(records[2].target, "message|glib");
    // g_message maps to Trace, as in the level table.
    EXPECT_EQ(records[2].level, Level::Trace);
}

}  // namespace
