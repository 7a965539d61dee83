/*
 * Tests the licence data reader in its two entry points, parse and load. parse takes either
 * objects keyed by field name or positional arrays, skips unknown keys and trailing white space,
 * and rejects missing, duplicate, wrongly typed, too few or too many fields; the cases check each
 * error by a piece of its message. load is given a path and reports read failures and parse
 * failures as separate errors. Each error's message names the file, and its chain carries the
 * cause. The LoadTest fixture writes its files into a temporary directory for the process and
 * removes it after each test.
 */
#include "lorvic/src/third_party_licenses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lorvic::third_party_licenses {
namespace {

namespace fs = std::filesystem;

// name becomes the test name's suffix.
struct ParseCase {
    const char* name;
    const char* text;
    // Empty: the text parses; otherwise a part of the error's message.
    const char* error;
};

// The "arrays" case carries the same data by position: the root name, then the libraries; each
// library is name, version, licence and licences, and each licence is name and text.
const char* const kObject = R"({
  "root_name": "zyr_player",
  "third_party_libraries": [
    {"package_name": "glib", "package_version": "2.74.6", "license": "LGPL-2.1+",
     "licenses": [{"license": "LGPL-2.1", "text": "GNU LESSER GENERAL PUBLIC LICENSE"}]}
  ]
})";

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsOrNamesTheFault) {
    const ParseCase& c = GetParam();
    auto parsed = parse(c.text);
    // An empty error string selects the success branch, so every passing case must decode to this
    // same single glib entry.
    if (*c.error == '\0') {
        ASSERT_TRUE(parsed) << parsed.error().full();
        EXPECT_EQ(parsed->root_name, "zyr_player");
        ASSERT_EQ(parsed->third_party_libraries.size(), 1u);
        const ThirdPartyLibrary& library = parsed->third_party_libraries[0];
        EXPECT_EQ(library.package_name, "glib");
        EXPECT_EQ(library.package_version, "2.74.6");
        EXPECT_EQ(library.license, "LGPL-2.1+");
        ASSERT_EQ(library.licenses.size(), 1u);
        EXPECT_EQ(library.licenses[0], (License{"LGPL-2.1", "GNU LESSER GENERAL PUBLIC LICENSE"}));
    } else {
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_NE(parsed.error().full().find(c.error), std::string::npos) << parsed.error().full();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    testing::Values(
        ParseCase{"objects", kObject, ""},
        ParseCase{
            "arrays",
            R"(["zyr_player", [["glib", "2.74.6", "LGPL-2.1+", [["LGPL-2.1", "GNU LESSER GENERAL PUBLIC LICENSE"]]]]])",
            ""},
        ParseCase{"extra_keys_everywhere",
                  R"({"x": 1, "root_name": "zyr_player", "y": {"z": [1]}, "third_party_libraries": [
                      {"package_name": "glib", "homepage": "gtk.org", "package_version": "2.74.6", "license": "LGPL-2.1+",
                       "licenses": [{"license": "LGPL-2.1", "spdx": null, "text": "GNU LESSER GENERAL PUBLIC LICENSE"}]}]})",
                  ""},
        ParseCase{
            "trailing_white_space",
            R"(["zyr_player", [["glib", "2.74.6", "LGPL-2.1+", [["LGPL-2.1", "GNU LESSER GENERAL PUBLIC LICENSE"]]]]]
  )",
            ""},
        ParseCase{
            "missing_license_key",
            R"({"root_name": "r", "third_party_libraries": [{"package_name": "a", "package_version": "1", "licenses": []}]})",
            "missing field `license`"},
        ParseCase{"missing_root_key", R"({"root_name": "r"})", "missing field `third_party_libraries`"},
        ParseCase{"duplicate_key", R"({"root_name": "r", "root_name": "s", "third_party_libraries": []})",
                  "duplicate field `root_name`"},
        ParseCase{"array_too_short", R"(["r"])", "invalid length 1"},
        ParseCase{"array_too_long", R"(["r", [], 3])", "invalid length 3"},
        ParseCase{"library_array_wrong_length", R"(["r", [["a", "1", "MIT"]]])", "invalid length 3"},
        ParseCase{"trailing_characters", R"({"root_name": "r", "third_party_libraries": []} {})", "line 1"},
        ParseCase{"number_for_string", R"({"root_name": 5, "third_party_libraries": []})", "invalid type: integer `5`"},
        ParseCase{"object_for_list", R"({"root_name": "r", "third_party_libraries": {}})", "expected a sequence"},
        ParseCase{"not_json", "licences", "parse error"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

class LoadTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's directories.
        dir_ = fs::temp_directory_path() / ("lorvic_load_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // The temporary stream is flushed and closed at the end of the full expression, so the
        // file is complete when write returns.
        std::ofstream(path) << text;
        return path;
    }
    fs::path dir_;
};

TEST_F(LoadTest, ParseErrorNamesTheFileAndThePosition) {
    const fs::path path = write("bad.json", "{\n  \"root_name\": \"r\",\n  \"third_party_libraries\": [1]\n}");
    auto loaded = load(path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Cannot parse third party licenses from file " + path.string());
    ASSERT_EQ(loaded.error().chain().size(), 2u);
    EXPECT_NE(loaded.error().chain()[1].find("line 3"), std::string::npos) << loaded.error().full();
}

TEST_F(LoadTest, UnreadableFileIsAReadError) {
    // A directory at the path makes reading fail, so this is the read error and not the parse
    // error. The last entry in the chain carries the OS error code, and a missing file shows a
    // different code.
    fs::create_directories(dir_ / "x.json");
    auto loaded = load(dir_ / "x.json");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Cannot read third party licenses from file " + (dir_ / "x.json").string());
    EXPECT_NE(loaded.error().chain().back().find("(os error 21)"), std::string::npos) << loaded.error().full();

    auto missing = load(dir_ / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().chain().back().find("(os error 2)"), std::string::npos);
}

TEST_F(LoadTest, PathThatIsNotUtf8ReadsEmptyInTheContext) {
    // Byte 0xff never occurs in UTF-8, so the path cannot be shown as text and the message puts
    // "empty" in its place.
    const fs::path path = dir_ / std::string("bad\xff.json");
    auto loaded = load(path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Cannot read third party licenses from file empty");
}

}  // namespace
}  // namespace lorvic::third_party_licenses
