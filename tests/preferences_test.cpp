// The preferences file: each accepted form and the exact bytes written back,
// each refused form with its message, and the saves.
#include "src/application/preferences/preferences_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <mutex>

#include "platform/log/log.h"
#include "tests/support/temp_dir.h"
#include "zyr-base/src/about.h"
#include "zyr_version.h"

namespace {

namespace fs = std::filesystem;
using namespace zyr_player::application::preferences::preferences_manager;

// Records of the process, kept for the tests that expect a warning.
class RecordingLogger final : public platform::log::Logger {
public:
    // Accepts every level and target, so no record is filtered out before it is stored.
    bool enabled(platform::log::Level, std::string_view) const override { return true; }
    // Stores each record as "LEVEL [target] message", the exact form the backup test compares; the
    // mutex serializes logging from several threads with take.
    void log(const platform::log::Record& record) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(platform::log::level_name(record.level)) + " [" + std::string(record.target) +
                         "] " + std::string(record.message));
    }
    // Hands back the records so far and empties the list, so each check sees only what happened
    // since the last take.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Set once in ConfigHome::SetUp; after set_logger the logger belongs to the log library, and this
// pointer only observes it.
RecordingLogger* g_logger = nullptr;

// One temporary configuration home per test process.
class ConfigHome : public testing::Environment {
public:
    // Runs once before any test: HOME and XDG_CONFIG_HOME point into a fresh temporary directory
    // so paths derived from them lie inside it, the about data is set, and the recording logger is
    // installed.
    void SetUp() override {
        dir_ = std::make_unique<zyr_test::TempDir>();
        setenv("HOME", dir_->path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_->path() / "config").c_str(), 1);
        zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION);
        auto logger = std::make_unique<RecordingLogger>();
        g_logger = logger.get();
        ASSERT_TRUE(platform::log::set_logger(std::move(logger)).ok());
        // Trace lets records of every level reach the logger, so an expected warning is never
        // dropped by level.
        platform::log::set_max_level(platform::log::LevelFilter::Trace);
    }
    // Removes the temporary directory after the last test; the environment variables still name
    // it.
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<zyr_test::TempDir> dir_;
};

// The exact bytes a save writes for default data: a version1 wrapper, two-space indent and the
// five fields in this order. Every accepted case that falls back to defaults is compared with it
// byte for byte.
const std::string kDefaultsWritten = R"({
  "version1": {
    "windowSize": {
      "width": 1600,
      "height": 900
    },
    "showFlap": true,
    "colorScheme": "default",
    "autoPlay": true,
    "decoderIgnoreList": []
  }
})";

class PreferencesFile : public testing::Test {
protected:
    // Each test starts with no configuration directory and an empty record list, so nothing from
    // an earlier test can be loaded or asserted on.
    void SetUp() override {
        fs::remove_all(preferences_file_path().parent_path());
        g_logger->take();
    }
    void TearDown() override { fs::remove_all(preferences_file_path().parent_path()); }

    // Creates the directory first, since SetUp removed it.
    static void write_preferences(const std::string& text) {
        fs::create_directories(preferences_file_path().parent_path());
        zyr_test::write_file(preferences_file_path(), text);
    }
    static std::string written() { return zyr_test::read_file(preferences_file_path()); }
};

// One file text that load must accept, with the exact text found after the manager saves it.
struct AcceptedCase {
    const char* name;
    std::string text;
    std::string written;  // after load and save
};

// Test names and failure messages show the case by its name.
void PrintTo(const AcceptedCase& value, std::ostream* os) { *os << value.name; }

class Accepted : public PreferencesFile, public testing::WithParamInterface<AcceptedCase> {};

// The manager is scoped so its destruction, which saves, has run before the file is read; the
// written text therefore comes from that save, since load alone writes nothing (see
// NoFileGivesDefaultsAndWritesNothingUntilSaved).
TEST_P(Accepted, LoadsAndIsWrittenBackAsVersion1) {
    write_preferences(GetParam().text);
    {
        auto manager = PreferencesManager::load();
        ASSERT_TRUE(manager.ok()) << manager.error().full();
    }
    EXPECT_EQ(written(), GetParam().written);
    // An accepted form must also load without any log record.
    EXPECT_TRUE(g_logger->take().empty());
}

// Non-default values in every field except the ignore list; the legacy, version0 and array cases
// below must all be rewritten as exactly this text.
const std::string kDarkSmall = R"({
  "version1": {
    "windowSize": {
      "width": 800,
      "height": 600
    },
    "showFlap": false,
    "colorScheme": "dark",
    "autoPlay": false,
    "decoderIgnoreList": []
  }
})";

// The cases cover plain version1 objects, partial objects filled with defaults, sizes at or below
// zero replaced by the default 1600×900, legacy forms rewritten as version1, and unknown keys
// skipped. The height 2147483647 is the largest i32 and is kept, while width_beyond_32_bits below
// refuses one more. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Preferences, Accepted,
    testing::Values(
        AcceptedCase{"version1_written_form", kDefaultsWritten, kDefaultsWritten},
        AcceptedCase{
            "version1_with_decoders",
            R"({"version1":{"windowSize":{"width":1,"height":2147483647},"showFlap":true,"colorScheme":"light",)"
            R"("autoPlay":true,"decoderIgnoreList":["avdec_h264","nvh265dec"]}})",
            R"({
  "version1": {
    "windowSize": {
      "width": 1,
      "height": 2147483647
    },
    "showFlap": true,
    "colorScheme": "light",
    "autoPlay": true,
    "decoderIgnoreList": [
      "avdec_h264",
      "nvh265dec"
    ]
  }
})"},
        AcceptedCase{"version1_only_auto_play", R"({"version1": {"autoPlay": false}})",
                     R"({
  "version1": {
    "windowSize": {
      "width": 1600,
      "height": 900
    },
    "showFlap": true,
    "colorScheme": "default",
    "autoPlay": false,
    "decoderIgnoreList": []
  }
})"},
        AcceptedCase{"version1_empty_object", R"({"version1":{}})", kDefaultsWritten},
        // A size of zero or below on either side is no size: the default takes its place.
        AcceptedCase{"version1_negative_width", R"({"version1":{"windowSize":{"width":-5,"height":600}}})",
                     kDefaultsWritten},
        AcceptedCase{"version1_zero_height", R"({"version1":{"windowSize":{"width":800,"height":0}}})",
                     kDefaultsWritten},
        AcceptedCase{"version1_array_size_zero", R"({"version1":{"windowSize":[0,0]}})", kDefaultsWritten},
        AcceptedCase{
            "legacy_zero_size",
            R"({"version":0,"windowSize":{"width":0,"height":0},"showFlap":true,"colorScheme":"default","autoPlay":true})",
            kDefaultsWritten},
        AcceptedCase{
            "legacy_bare_object",
            R"({"version":0,"windowSize":{"width":800,"height":600},"showFlap":false,"colorScheme":"dark","autoPlay":false})",
            kDarkSmall},
        AcceptedCase{"version0",
                     "\n {\"version0\": {\"autoPlay\": false, \"colorScheme\": \"dark\", \"showFlap\": false,\n"
                     "  \"windowSize\": {\"height\": 600, \"width\": 800}, \"version\": 7}}\n\t ",
                     kDarkSmall},
        AcceptedCase{"records_as_arrays", R"({"version1": [[800, 600], false, "dark", false]})", kDarkSmall},
        AcceptedCase{"legacy_as_array", R"([3, [800, 600], false, "dark", false])", kDarkSmall},
        AcceptedCase{
            "unknown_keys_are_skipped",
            R"({"version1": {"volume": {"a": [1, 1]}, "windowSize": {"width": 800, "height": 600, "depth": 1},)"
            R"( "showFlap": false, "colorScheme": "dark", "autoPlay": false, "volume2": null}})",
            kDarkSmall}),
    [](const auto& info) { return std::string(info.param.name); });

// One file text that load must refuse: the first message names the file with the verb "read" or
// "parse", and the second gives the cause.
struct RefusedCase {
    const char* name;
    std::string text;
    const char* context;  // "read" or "parse"
    std::string cause;
};

void PrintTo(const RefusedCase& value, std::ostream* os) { *os << value.name; }

class Refused : public PreferencesFile, public testing::WithParamInterface<RefusedCase> {};

// A refused load must give exactly two messages, "Cannot <context> preferences file '<path>'" and
// then the cause; the size is asserted before index 1 is read.
TEST_P(Refused, IsAnErrorNamingTheFile) {
    write_preferences(GetParam().text);
    auto manager = PreferencesManager::load();
    ASSERT_FALSE(manager.ok());
    const auto& chain = manager.error().chain();
    EXPECT_EQ(chain.at(0), std::string("Cannot ") + GetParam().context + " preferences file '" +
                               preferences_file_path().string() + "'");
    ASSERT_EQ(chain.size(), 2u) << manager.error().full();
    EXPECT_EQ(chain.at(1), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, Refused,
    testing::Values(
        RefusedCase{
            "bare_object_without_version",
            R"({"windowSize":{"width":800,"height":600},"showFlap":false,"colorScheme":"dark","autoPlay":false})",
            "parse", "expected an object with exactly one key, `version0` or `version1` at line 1 column 96"},
        RefusedCase{"both_versions", "{\"version0\": {},\n \"version1\": {}}", "parse",
                    "expected an object with exactly one key, `version0` or `version1` at line 2 column 16"},
        RefusedCase{"unknown_version", R"({"version2": {}})", "parse",
                    "unknown variant `version2`, expected `version0` or `version1` at line 1 column 16"},
        RefusedCase{"text_after_root", "{\"version1\": {}}\n x", "parse",
                    "parse error at line 2, column 2: syntax error while parsing value - invalid literal; last read: "
                    "'\"version1\": {}}<U+000A> x'; expected end of input"},
        RefusedCase{"empty_file", "", "parse",
                    "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
                    "expected '[', '{', or a literal"},
        RefusedCase{"height_missing_in_version1", "{\"version1\": {\"windowSize\": {\"width\": 1}}}", "parse",
                    "missing field `height` at line 1 column 40"},
        RefusedCase{
            "height_missing_in_legacy",
            R"({"version":0,"windowSize":{"width":800},"showFlap":false,"colorScheme":"dark","autoPlay":false})",
            "parse", "expected an object with exactly one key, `version0` or `version1` at line 1 column 95"},
        RefusedCase{"legacy_field_missing_in_version0", R"({"version0": {"version": 0}})", "parse",
                    "missing field `windowSize` at line 1 column 27"},
        RefusedCase{"unknown_color_scheme", R"({"version1": {"colorScheme": "blue"}})", "parse",
                    "unknown variant `blue`, expected one of `default`, `light`, `dark` at line 1 column 35"},
        RefusedCase{"wrong_type", R"({"version1": {"showFlap": "yes"}})", "parse",
                    "invalid type: string \"yes\", expected a boolean at line 1 column 31"},
        RefusedCase{"width_beyond_32_bits", R"({"version1": {"windowSize": [2147483648, 1]}})", "parse",
                    "invalid value: integer `2147483648`, expected i32 at line 1 column 40"},
        RefusedCase{"duplicate_field", "{\"version1\": {\"autoPlay\": true,\n \"autoPlay\": false}}", "parse",
                    "duplicate field `autoPlay` at line 2 column 11"},
        RefusedCase{"duplicate_root_key", R"({"version1": {}, "version1": {"autoPlay": false}})", "parse",
                    "expected an object with exactly one key, `version0` or `version1` at line 1 column 49"},
        RefusedCase{"too_many_values", R"({"version1": [[1, 2], true, "dark", true, [], 5]})", "parse",
                    "invalid length 6, expected struct PreferencesData with 5 elements at line 1 column 48"},
        RefusedCase{"not_utf8", "{\"version1\": {\"decoderIgnoreList\": [\"\xff\"]}}", "read",
                    "stream did not contain valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a file, load gives default data and creates nothing; the file appears only when the
// manager is destroyed, holding the default text.
TEST_F(PreferencesFile, NoFileGivesDefaultsAndWritesNothingUntilSaved) {
    {
        auto manager = PreferencesManager::load();
        ASSERT_TRUE(manager.ok());
        EXPECT_EQ(manager->data, PreferencesData{});
        EXPECT_FALSE(fs::exists(preferences_file_path()));
    }
    EXPECT_EQ(written(), kDefaultsWritten);
}

// A directory at the file's path loads as defaults, but saving to it fails and the directory stays
// in place.
TEST_F(PreferencesFile, DirectoryInPlaceOfTheFileGivesDefaults) {
    fs::create_directories(preferences_file_path());
    auto data = load_file(preferences_file_path());
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(*data, PreferencesData{});
    EXPECT_FALSE(save_file(*data, preferences_file_path()).ok());
    EXPECT_TRUE(fs::is_directory(preferences_file_path()));
}

// Non-default values, a name with quotes and one with non-ASCII UTF-8 bytes must come back equal
// after a save on destruction and a fresh load.
TEST_F(PreferencesFile, RoundTrip) {
    PreferencesData data;
    data.windowSize = {1234, 567};
    data.showFlap = false;
    data.colorScheme = ColorScheme::Light;
    data.decoderIgnoreList = {"vah264dec", "name with \"quotes\" and \xc3\xbc"};
    { PreferencesManager manager(data); }
    auto loaded = PreferencesManager::load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().full();
    EXPECT_EQ(loaded->data, data);
}

// A file that cannot be loaded is kept as "zyr_player.json.bak" before the
// defaults replace it, and only once: later saves leave the backup alone.
TEST_F(PreferencesFile, UnloadableFileIsKeptBeforeItIsReplaced) {
    // The missing height makes load fail, which is the condition for keeping a backup.
    const std::string broken = "{\"version1\": {\"windowSize\": {\"width\": 1}}}";
    write_preferences(broken);
    ASSERT_FALSE(PreferencesManager::load().ok());
    { PreferencesManager defaults; }
    fs::path backup = preferences_file_path();
    backup += ".bak";
    EXPECT_EQ(zyr_test::read_file(backup), broken);
    EXPECT_EQ(written(), kDefaultsWritten);
    // Exactly one warning, naming the backup path and carrying the load error's two messages
    // joined with ": ".
    const auto records = g_logger->take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0],
              "WARN [zyr_player::application::preferences::preferences_manager] "
              "The preferences file could not be loaded and is kept as '" +
                  backup.string() + "': Cannot parse preferences file '" + preferences_file_path().string() +
                  "': missing field `height` at line 1 column 40");

    // A second manager's save must leave the backup untouched and log nothing.
    PreferencesManager changed;
    changed.data.autoPlay = false;
    ASSERT_TRUE(changed.save().ok());
    EXPECT_EQ(zyr_test::read_file(backup), broken);
    EXPECT_TRUE(g_logger->take().empty());
}

// A write that fails half-way (here: the file size limit) leaves the old file
// whole and no temporary file behind.
TEST_F(PreferencesFile, FailedSaveLeavesTheOldFileWhole) {
    write_preferences(kDarkSmall);
    PreferencesManager manager;
    // The 50 long names make the new text far larger than the 100-byte limit set below, so the
    // limit is reached part way through the write.
    manager.data.decoderIgnoreList.assign(50, "a_long_decoder_name_to_make_the_file_big");

    // With SIGXFSZ ignored, a write past the limit fails with "File too large" (os error 27 here)
    // instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 100;
    // Only the soft limit is lowered; it is restored right after the save and before the result is
    // asserted, so a failed assertion cannot leave the limit in force.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto saved = manager.save();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);

    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().joined(),
              "Cannot write preferences file '" + preferences_file_path().string() + "': File too large (os error 27)");
    // The old text is intact, and the directory holds only the preferences file, so no temporary
    // file is left.
    EXPECT_EQ(written(), kDarkSmall);
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(preferences_file_path().parent_path()))
        entries.push_back(entry.path());
    EXPECT_EQ(entries, std::vector<fs::path>{preferences_file_path()});

    // With the limit back, the same manager saves, and its data reloads equal.
    ASSERT_TRUE(manager.save().ok());
    auto loaded = PreferencesManager::load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->data, manager.data);
}

// The preferences path becomes a symlink to a file in the same directory. After a save the path
// must still be a link, and the target must hold the new text.
TEST_F(PreferencesFile, LinkedFileStaysLinked) {
    const fs::path real = preferences_file_path().parent_path() / "kept_elsewhere.json";
    write_preferences(kDarkSmall);
    fs::rename(preferences_file_path(), real);
    fs::create_symlink(real, preferences_file_path());
    { PreferencesManager defaults; }
    EXPECT_TRUE(fs::is_symlink(preferences_file_path()));
    EXPECT_EQ(zyr_test::read_file(real), kDefaultsWritten);
}

// Inside EXPECT_DEATH a regular file is written where the configuration directory belongs, so the
// save done when the manager is destroyed fails with os error 20 and must stop the process with
// this message. The parentheses are escaped because the pattern is a regular expression.
TEST_F(PreferencesFile, FailedSaveAtDropStopsTheProcess) {
    const fs::path config = preferences_file_path().parent_path();
    EXPECT_DEATH(
        {
            zyr_test::write_file(config, "a file where the directory belongs");
            PreferencesManager manager;
        },
        "Cannot save preferences: Not a directory \\(os error 20\\)");
    // The file written inside the death test is on the shared file system, so it is removed here.
    fs::remove(config);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Registered before RUN_ALL_TESTS so its SetUp runs before any test; gtest takes ownership of
    // the environment.
    testing::AddGlobalTestEnvironment(new ConfigHome);
    return RUN_ALL_TESTS();
}
