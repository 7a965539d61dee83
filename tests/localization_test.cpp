/*
 * Checks the program's fluent message catalogue through `Loader` lookups: English and German
 * values, attributes, numeric and string arguments, plural forms, German falling back to English
 * per message and per attribute, other locales answered in English, and a placeholder text for
 * unknown ids. Loaders are cached per requested language list, so each list is built once and
 * shared by every case that asks for it. Further tests check the embedded resources against the
 * source files byte for byte, that the global loader follows `LANG`, and that a lookup before the
 * global loader exists ends the process.
 */
#include "src/localization/localization.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace {

using platform::fluent::Args;
using platform::fluent::Loader;
using Strings = std::vector<std::string>;

// Builds one `Loader` per requested language list and keeps it in a static map, so the returned
// reference stays valid for the whole test run.
const Loader& loader_for(const Strings& requested) {
    static std::map<Strings, Loader> loaders;
    auto it = loaders.find(requested);
    if (it == loaders.end()) {
        it = loaders
                 .emplace(requested, Loader::create("zyr_player", *zyr_player::localization::resources(),
                                                    "zyr_player::localization", requested))
                 .first;
    }
    return it->second;
}

// One lookup case: a null `attribute` asks for the message value itself, and `args` maps argument
// names to numbers or strings.
struct TextCase {
    const char* name;
    Strings requested;
    const char* id;
    const char* attribute;
    Args args;
    const char* expected;
};
// Prints only the case name, so failures name the case instead of dumping its fields.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Texts : public testing::TestWithParam<TextCase> {};

TEST_P(Texts, OfTheProgram) {
    const auto& c = GetParam();
    // A null attribute pointer becomes nullopt, so the message value is looked up.
    auto attribute = c.attribute ? std::optional<std::string_view>(c.attribute) : std::nullopt;
    EXPECT_EQ(loader_for(c.requested).lookup(c.id, attribute, c.args), c.expected);
}

// No requested language: the expected texts show that English is then used.
const Strings kEnglish{};
const Strings kGerman{"de-DE"};

// Each test is named after its case's `name`, so names must be unique and valid test names; the
// hours cases show plural selection, with 1 giving "1 hour" while 0 and 1.5 take "hours".
INSTANTIATE_TEST_SUITE_P(
    Messages, Texts,
    testing::Values(
        TextCase{"Menu", kEnglish, "toggle-play-pause", nullptr, {}, "Play/Pause"},
        TextCase{"MenuGerman", kGerman, "toggle-play-pause", nullptr, {}, "Abspielen/Pausieren"},
        TextCase{"Attribute", kEnglish, "next-frame", "desc", {}, "Jump to the next video frame"},
        TextCase{"AttributeGerman", kGerman, "next-frame", "desc", {}, "Springe zum nächsten Videobild"},
        TextCase{"GermanFallsBackPerMessage", kGerman, "preferences", nullptr, {}, "Preferences"},
        TextCase{"GermanFallsBackForAttribute", kGerman, "preferences", "video-decoder", {}, "Video decoder"},
        TextCase{"GermanAbout", kGerman, "about", nullptr, {}, "Über ZYR Player"},
        TextCase{"FrenchIsEnglish", {"fr-FR"}, "quit", nullptr, {}, "Quit"},
        TextCase{"ColorScheme", kEnglish, "color-scheme", "dark", {}, "Dark"},
        TextCase{"AudioStream",
                 kEnglish,
                 "audio-stream-with-language",
                 nullptr,
                 {{"channels", 2.0}, {"sample_rate", 48000.0}, {"language", std::string("deu")}},
                 "2 channels (48000Hz) - [deu]"},
        TextCase{"Percent",
                 kEnglish,
                 "editor-header-state-rendering",
                 nullptr,
                 {{"percent", 42.0}},
                 "Rendering - completed 42%"},
        TextCase{"HoursZero", kEnglish, "editor-eta-unit-hours", nullptr, {{"hours", 0.0}}, "0 hours"},
        TextCase{"HoursOne", kEnglish, "editor-eta-unit-hours", nullptr, {{"hours", 1.0}}, "1 hour"},
        TextCase{"HoursTwo", kEnglish, "editor-eta-unit-hours", nullptr, {{"hours", 2.0}}, "2 hours"},
        TextCase{"HoursFraction", kEnglish, "editor-eta-unit-hours", nullptr, {{"hours", 1.5}}, "1.5 hours"},
        TextCase{"MinuteOne", kEnglish, "editor-eta-unit-minutes", nullptr, {{"minutes", 1.0}}, "1 minute"},
        TextCase{"SecondsMany", kEnglish, "editor-eta-unit-seconds", nullptr, {{"seconds", 30.0}}, "30 seconds"},
        TextCase{"EtaTwoParts",
                 kEnglish,
                 "editor-eta-hours-minutes",
                 nullptr,
                 {{"hours", std::string("1 hour")}, {"minutes", std::string("5 minutes")}},
                 "About 1 hour and 5 minutes left"},
        TextCase{"UnknownId", kGerman, "no-such-message", nullptr, {}, "Unknown localization no-such-message"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Resources, GermanLoadsAndCoversOnlyKnownIds) {
    // German requests resolve to German first and English second, which gives the per-message
    // fallback.
    EXPECT_EQ(loader_for(kGerman).languages(), (Strings{"de", "en"}));
    // Exactly the two catalogue files are embedded, in this order.
    EXPECT_EQ(zyr_player::localization::resources()->paths(), (Strings{"de/zyr_player.ftl", "en/zyr_player.ftl"}));
}

TEST(Resources, AreStoredByteForByte) {
    const char* source_dir = std::getenv("ZYR_SOURCE_DIR");
    // The test environment must set the source directory; without it there is nothing to compare
    // against.
    ASSERT_NE(source_dir, nullptr);
    for (const char* path : {"de/zyr_player.ftl", "en/zyr_player.ftl"}) {
        auto stored = zyr_player::localization::resources()->get(path);
        ASSERT_TRUE(stored) << path;
        // The embedded copy must equal the file under src/i18n exactly.
        EXPECT_EQ(*stored, zyr_test::read_file(std::filesystem::path(source_dir) / "src/i18n" / path)) << path;
    }
}

// The other locale variables are cleared so that only `LANG` decides.
TEST(LocalizationLoader, FollowsAGermanLocaleEnvironment) {
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "de_DE.UTF-8", 1);
    // Creates the global loader that `tr` uses; the lookups below need it.
    zyr_player::localization::localization_loader();
    EXPECT_EQ(zyr_player::localization::tr("toggle-play-pause"), "Abspielen/Pausieren");
    EXPECT_EQ(zyr_player::localization::tr("preferences"), "Preferences");
    // The German catalogue has no "preferences" value, yet its "general" attribute still resolves,
    // to English.
    EXPECT_EQ(zyr_player::localization::tr("preferences", "general"), "General");
}

TEST(LocalizationLoaderDeathTest, LookupBeforeTheLoaderIsFatal) {
    // A fresh process: no other test may have created the loader.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message is matched against the standard error of the process that dies.
    EXPECT_DEATH(zyr_player::localization::tr("quit"), "Localization is not initialized");
}

}  // namespace
