// Loading every licence data file of a directory into one list of libraries.
#include "zyr-tessel-components/src/third_party_licenses_dialog/helper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"

namespace zyr_tessel_components::third_party_licenses_dialog::helper {
namespace {

namespace fs = std::filesystem;
using zyr_test::TempDir;
using zyr_test::write_file;

// Writes one file in which every library has a single MIT page. For example, {{"glib", "2.74"}}
// gives one entry named glib, version 2.74.
std::string file_of(const std::vector<std::pair<std::string, std::string>>& libraries) {
    std::string text = R"({"root_name": "r", "third_party_libraries": [)";
    for (size_t i = 0; i < libraries.size(); ++i) {
        if (i) text += ",";
        text += R"({"package_name": ")" + libraries[i].first + R"(", "package_version": ")" + libraries[i].second +
                R"(", "license": "MIT", "licenses": [{"license": "MIT", "text": "Permission is hereby granted"}]})";
    }
    return text + "]}";
}

std::vector<std::string> names_and_versions(const std::vector<ThirdPartyLibrary>& libraries) {
    std::vector<std::string> out;
    for (const auto& l : libraries) out.push_back(l.package_name + " " + l.package_version);
    return out;
}

// glib 2.74 is identical in both files and is kept once. The two gtk entries differ only in
// version, so both stay.
TEST(LoadThirdPartyLicenses, SameLibraryInTwoFilesIsListedOnceAnotherVersionTwice) {
    TempDir dir;
    write_file(dir / "a.json", file_of({{"glib", "2.74"}, {"gtk", "4.8"}}));
    write_file(dir / "b.json", file_of({{"glib", "2.74"}, {"gtk", "4.10"}}));
    auto loaded = load_third_party_licenses(dir.path());
    ASSERT_TRUE(loaded) << loaded.error().full();
    auto listed = names_and_versions(*loaded);
    // Directory listing order is not fixed, so the names are sorted before comparing. Compared
    // byte by byte, "gtk 4.10" sorts before "gtk 4.8".
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"glib 2.74", "gtk 4.10", "gtk 4.8"}));
}

TEST(LoadThirdPartyLicenses, OnlyLowerCaseJsonExtensionsAreRead) {
    auto& log = zyr_test::CapturedLog::install();
    TempDir dir;
    // The upper-case extension and the file named just ".json" are both skipped. Their "not json"
    // contents would fail the load if they were read.
    write_file(dir / "upper.JSON", "not json");
    write_file(dir / ".json", "not json");
    write_file(dir / "notes.txt", "not json");
    write_file(dir / "libs.json", file_of({{"cmark", "0.30"}}));
    // Discards messages from setting up the directory.
    log.take();
    auto loaded = load_third_party_licenses(dir.path());
    ASSERT_TRUE(loaded) << loaded.error().full();
    EXPECT_EQ(names_and_versions(*loaded), std::vector<std::string>{"cmark 0.30"});
    const auto debug = log.take_messages(platform::log::Level::Debug);
    // Only the file actually read logs at Debug level.
    EXPECT_EQ(debug, std::vector<std::string>{"Add license file \"" + (dir / "libs.json").string() + "\""});
    (void)load_third_party_licenses(dir.path());
    auto trace = log.take_messages(platform::log::Level::Trace);
    // Each skipped entry gives one Trace message. The messages are sorted because the listing
    // order varies.
    std::sort(trace.begin(), trace.end());
    EXPECT_EQ(trace, (std::vector<std::string>{"Ignore directory entry \"" + (dir / ".json").string() + "\"",
                                               "Ignore directory entry \"" + (dir / "notes.txt").string() + "\"",
                                               "Ignore directory entry \"" + (dir / "upper.JSON").string() + "\""}));
}

// An existing but empty directory is a success with no libraries. Only a missing directory is an
// error.
TEST(LoadThirdPartyLicenses, EmptyDirectoryGivesAnEmptyList) {
    TempDir dir;
    auto loaded = load_third_party_licenses(dir.path());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->empty());
}

struct FailureCase {
    const char* name;
    // Sets up the directory; returns the path to load.
    fs::path (*arrange)(const TempDir&);
    // The expected top-level error message. Every "{dir}" in it stands for the temporary
    // directory.
    const char* context;
};

class LoadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailure, EndsTheWholeLoadWithItsContext) {
    TempDir dir;
    const fs::path path = GetParam().arrange(dir);
    auto loaded = load_third_party_licenses(path);
    ASSERT_FALSE(loaded);
    std::string expected = GetParam().context;
    // Replaces every occurrence of "{dir}". For example, "{dir}/x.json" becomes the temporary path
    // followed by "/x.json".
    for (auto at = expected.find("{dir}"); at != std::string::npos; at = expected.find("{dir}"))
        expected.replace(at, 5, dir.path().string());
    // Only the top message must match exactly. full() is printed only when the check fails.
    EXPECT_EQ(loaded.error().message(), expected) << loaded.error().full();
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadFailure,
                         testing::Values(FailureCase{"missing_directory",
                                                     [](const TempDir& d) { return d / "missing"; },
                                                     "Cannot read third party licenses from directory '{dir}/missing'"},
                                         FailureCase{"sub_directory_named_json",
                                                     [](const TempDir& d) {
                                                         // A directory named x.json passes the extension
                                                         // filter and then fails when it is read as a file.
                                                         fs::create_directories(d / "x.json");
                                                         return d.path();
                                                     },
                                                     "Cannot read third party licenses from file {dir}/x.json"},
                                         FailureCase{"one_broken_file_among_good_ones",
                                                     [](const TempDir& d) {
                                                         write_file(d / "good.json", file_of({{"glib", "2.74"}}));
                                                         // Valid JSON without third_party_libraries fails to
                                                         // parse. The valid good.json does not rescue the
                                                         // load.
                                                         write_file(d / "broken.json", R"({"root_name": "r"})");
                                                         return d.path();
                                                     },
                                                     "Cannot parse third party licenses from file {dir}/broken.json"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The variable is returned as given, without checking that the directory exists. Loading from it
// then fails.
TEST(LicensesDir, VariableWinsEvenWhenTheDirectoryIsMissing) {
    setenv("ZYR_THIRD_PARTY_LICENSES_PATH", "/nonexistent/licenses", 1);
    EXPECT_EQ(licenses_dir(), fs::path("/nonexistent/licenses"));
    auto loaded = load_third_party_licenses(licenses_dir());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "Cannot read third party licenses from directory '/nonexistent/licenses'");
    unsetenv("ZYR_THIRD_PARTY_LICENSES_PATH");
}

TEST(LicensesDir, WithoutTheVariableBesideTheProgram) {
    unsetenv("ZYR_THIRD_PARTY_LICENSES_PATH");
    // /proc/self/exe names this test program, so the expected directory is relative to the running
    // binary.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(licenses_dir(), exe.parent_path() / "../share/licenses");
    // The byte \xff is not valid UTF-8, so the variable is ignored and the path beside the program
    // is used.
    setenv("ZYR_THIRD_PARTY_LICENSES_PATH", "bad\xff", 1);
    EXPECT_EQ(licenses_dir(), exe.parent_path() / "../share/licenses");
    unsetenv("ZYR_THIRD_PARTY_LICENSES_PATH");
}

// Matching needs the name, version, top-level licence and every page to be equal, with the pages
// in the same order.
TEST(LibraryContains, ComparesEveryFieldAndEveryLicenceInOrder) {
    const ThirdPartyLibrary a{"a", "1", "MIT", {{"MIT", "x"}, {"BSD", "y"}}};
    std::vector<ThirdPartyLibrary> list{a};
    EXPECT_TRUE(library_contains(list, a));
    // Each variant differs from `a` in exactly one respect: name, version, licence, page order, a
    // missing page, or one page's text.
    for (auto changed : {ThirdPartyLibrary{"b", "1", "MIT", a.licenses}, ThirdPartyLibrary{"a", "2", "MIT", a.licenses},
                         ThirdPartyLibrary{"a", "1", "BSD", a.licenses},
                         ThirdPartyLibrary{"a", "1", "MIT", {{"BSD", "y"}, {"MIT", "x"}}},
                         ThirdPartyLibrary{"a", "1", "MIT", {{"MIT", "x"}}},
                         ThirdPartyLibrary{"a", "1", "MIT", {{"MIT", "x"}, {"BSD", "z"}}}})
        EXPECT_FALSE(library_contains(list, changed)) << changed.package_name << changed.package_version;
}

}  // namespace
}  // namespace zyr_tessel_components::third_party_licenses_dialog::helper
