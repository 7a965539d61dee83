/*
 * Tests Loader, ResourceSet and Domain against an in-memory resource set holding English and
 * German files of the "demo" domain and a French file of another domain. A capturing logger
 * installed for the process lets tests assert that lookups log nothing and that a broken language
 * logs exactly one error. Death tests check that a broken or absent English fallback, or use of a
 * Domain before init, ends the process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "platform/fluent/fluent.h"
#include "platform/log/log.h"

namespace {

using platform::fluent::Loader;
using platform::fluent::ResourceSet;
using Strings = std::vector<std::string>;

struct Captured {
    platform::log::Level level;
    std::string target;
    std::string message;
};

// Every record of this process, so a test can see what a loader logged.
class CaptureLogger : public platform::log::Logger {
public:
    // Reports every level and target as enabled, so every record reaches log.
    bool enabled(platform::log::Level, std::string_view) const override { return true; }
    void log(const platform::log::Record& record) override {
        // Tests read records under the same mutex.
        std::lock_guard lock(mutex);
        records.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    std::mutex mutex;
    std::vector<Captured> records;
};

CaptureLogger& capture() {
    // The static makes the logger installed and the level raised only on the first call; the raw
    // pointer is taken before ownership moves into the logging system.
    static CaptureLogger* logger = [] {
        auto owned = std::make_unique<CaptureLogger>();
        CaptureLogger* raw = owned.get();
        EXPECT_TRUE(platform::log::set_logger(std::move(owned)));
        platform::log::set_max_level(platform::log::LevelFilter::Trace);
        return raw;
    }();
    std::lock_guard lock(logger->mutex);
    // Clearing on each call means a test sees only what was logged after it called capture.
    logger->records.clear();
    return *logger;
}

// English has next-frame.desc and preferences, which German lacks, so the fallback cases have
// something to fall back to.
constexpr std::string_view kEnglish = R"(# Main menu
toggle-play-pause = Play/Pause
next-frame = Next frame
    .desc = Jump to the next video frame
preferences = Preferences
    .general = General
)";
constexpr std::string_view kGerman = R"(# Main menu
toggle-play-pause = Abspielen/Pausieren
next-frame = Nächstes Bild
)";
constexpr std::string_view kBroken = "toggle-play-pause = {$x\n";

// Paths take the form "<language>/<domain>.ftl", so "fr/other.ftl" belongs to the domain "other".
ResourceSet resources(std::string_view german = kGerman, std::string_view english = kEnglish) {
    return ResourceSet({{"en/demo.ftl", english}, {"de/demo.ftl", german}, {"fr/other.ftl", kEnglish}});
}

struct LookupCase {
    const char* name;
    Strings requested;
    const char* id;
    const char* attribute;
    const char* expected;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class Lookup : public testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, FirstLanguageWithTheMessageWins) {
    const auto& c = GetParam();
    const auto set = resources();
    auto& log = capture();
    // "demo" selects the files, and "demo::localization" is the log target.
    const Loader loader = Loader::create("demo", set, "demo::localization", c.requested);
    auto attribute = c.attribute ? std::optional<std::string_view>(c.attribute) : std::nullopt;
    EXPECT_EQ(loader.lookup(c.id, attribute), c.expected);
    std::lock_guard lock(log.mutex);
    // The streamed message is built only when the check fails, so front() is never read from an
    // empty vector.
    EXPECT_TRUE(log.records.empty()) << log.records.front().message;
}

// An unknown id or attribute gives "Unknown localization " followed by the id, or by
// "id.attribute", rather than empty text.
INSTANTIATE_TEST_SUITE_P(
    Languages, Lookup,
    testing::Values(
        LookupCase{"English", {}, "toggle-play-pause", nullptr, "Play/Pause"},
        LookupCase{"EnglishAttribute", {}, "next-frame", "desc", "Jump to the next video frame"},
        LookupCase{"German", {"de-DE"}, "toggle-play-pause", nullptr, "Abspielen/Pausieren"},
        LookupCase{"GermanMissingFallsBack", {"de-DE"}, "preferences", nullptr, "Preferences"},
        LookupCase{"GermanMissingAttributeFallsBack", {"de-DE"}, "next-frame", "desc", "Jump to the next video frame"},
        // "fr/other.ftl" belongs to another domain: French is not offered here.
        LookupCase{"FrenchIsEnglish", {"fr-FR"}, "toggle-play-pause", nullptr, "Play/Pause"},
        LookupCase{"UnknownId", {"de-DE"}, "no-such-id", nullptr, "Unknown localization no-such-id"},
        LookupCase{"UnknownAttribute", {}, "preferences", "nope", "Unknown localization preferences.nope"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Loader, LanguagesEndWithEnglish) {
    const auto set = resources();
    // Only languages with a "demo.ftl" count: "de-AT" becomes "de", "fr" is dropped, and "en"
    // keeps its requested place when asked for first.
    EXPECT_EQ(Loader::create("demo", set, "demo::localization", {"de-AT", "fr"}).languages(), (Strings{"de", "en"}));
    EXPECT_EQ(Loader::create("demo", set, "demo::localization", {"fr"}).languages(), (Strings{"en"}));
    EXPECT_EQ(Loader::create("demo", set, "demo::localization", {"en-US", "de"}).languages(), (Strings{"en", "de"}));
}

TEST(Loader, BrokenLanguageIsLoggedAndEnglishStaysAlone) {
    // German is replaced by the broken source, so it is dropped from the languages and logged with
    // its path and parse position.
    const auto set = resources(kBroken);
    auto& log = capture();
    const Loader loader = Loader::create("demo", set, "demo::localization", {"de-DE"});
    EXPECT_EQ(loader.languages(), Strings{"en"});
    EXPECT_EQ(loader.lookup("toggle-play-pause"), "Play/Pause");
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].level, platform::log::Level::Error);
    EXPECT_EQ(log.records[0].target, "demo::localization");
    EXPECT_EQ(log.records[0].message,
              "Error while loading language: Cannot parse \"de/demo.ftl\": line 2, column 1: expected \"}\"");
}

TEST(ResourceSet, LooksUpWithBackslashesAsSlashes) {
    const auto set = resources();
    // Backslashes read as slashes, but otherwise the match is exact: case matters and the
    // extension is required. paths() keeps the order of construction.
    EXPECT_EQ(set.get("de\\demo.ftl"), kGerman);
    EXPECT_EQ(set.get("en/demo.ftl"), kEnglish);
    EXPECT_FALSE(set.get("en/demo"));
    EXPECT_FALSE(set.get("EN/demo.ftl"));
    EXPECT_EQ(set.paths(), (Strings{"en/demo.ftl", "de/demo.ftl", "fr/other.ftl"}));
}

using LoaderDeathTest = testing::Test;

TEST_F(LoaderDeathTest, BrokenOrMissingFallbackIsFatal) {
    // Unlike other languages, a failing fallback is fatal, whether it fails to parse or is absent.
    const auto broken = resources(kGerman, kBroken);
    EXPECT_DEATH(Loader::create("demo", broken, "demo::localization", {}),
                 "Error while loading fallback language: Cannot parse \"en/demo.ftl\": line 2, column 1");
    const ResourceSet german_only({{"de/demo.ftl", kGerman}});
    EXPECT_DEATH(Loader::create("demo", german_only, "demo::localization", {"de"}),
                 "Error while loading fallback language: No resource \"en/demo.ftl\"");
}

// Static, so the set outlives every Domain that calls this function for its resources.
const ResourceSet* demo_resources() {
    static const ResourceSet set = resources();
    return &set;
}

TEST_F(LoaderDeathTest, LookupBeforeInitIsFatal) {
    platform::fluent::Domain domain("demo", demo_resources);
    EXPECT_DEATH(domain.tr("toggle-play-pause"), "Localization is not initialized");
    EXPECT_DEATH(domain.loader(), "Localization is not initialized");
}

// The LANGUAGE variable is changed for the whole process and removed at the end; the second init
// must not pick up the new value. preferences.general comes from English because German lacks it.
TEST(Domain, InitReadsTheLocaleEnvironmentOnce) {
    ::setenv("LANGUAGE", "de_DE.UTF-8", 1);
    platform::fluent::Domain domain("demo", demo_resources);
    domain.init();
    ::setenv("LANGUAGE", "en_US.UTF-8", 1);
    domain.init();  // the language is chosen once
    ::unsetenv("LANGUAGE");
    EXPECT_EQ(domain.tr("toggle-play-pause"), "Abspielen/Pausieren");
    EXPECT_EQ(domain.tr("preferences", "general"), "General");
    EXPECT_EQ(domain.loader().languages(), (Strings{"de", "en"}));
}

}  // namespace
