// Paths and URI texts as the playlist receives them.
#include "zyr-player-components/src/uri_helpers.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using zyr_player_components::uri_helpers::path_to_uri;

// One row of the parameterised table. `what` also becomes the generated test name, so it must be
// unique and use only letters, digits and underscores.
struct UriCase {
    const char* what;
    std::string input;     // "@" stands for the temporary directory
    bool create;           // the input names a file that exists
    std::string expected;  // "@" stands for the temporary directory's URI
};

// gtest finds this overload by argument-dependent lookup, so a failing case is printed by its
// label instead of as raw bytes.
void PrintTo(const UriCase& c, std::ostream* os) { *os << c.what; }

class PathToUri : public ::testing::TestWithParam<UriCase> {};

// Replaces only the first '@' and returns text without one unchanged, so the URI cases pass
// through as written. For example, "@/gone.mkv" with "/tmp/x" becomes "/tmp/x/gone.mkv".
std::string replace_at(std::string text, const std::string& with) {
    if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, with);
    return text;
}

TEST_P(PathToUri, GivesTheNormalisedUri) {
    const auto& c = GetParam();
    // Each case gets a fresh directory, whose path is only known at run time, so both the input
    // and the expected URI are built from it.
    zyr_test::TempDir dir;
    const std::string input = replace_at(c.input, dir.path().string());
    // Only inputs marked `create` exist on disk. The others check that a missing file or an
    // already formed URI is still accepted.
    if (c.create) zyr_test::write_file(input, "media");
    auto uri = path_to_uri(input);
    ASSERT_TRUE(uri.ok()) << uri.error().joined();
    EXPECT_EQ(*uri, replace_at(c.expected, "file://" + dir.path().string()));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PathToUri,
    ::testing::Values(UriCase{"space", "@/clip one.mkv", true, "@/clip%20one.mkv"},
                      // GLib writes non-ASCII letters back as UTF-8 (an IRI), which GStreamer reads.
                      UriCase{"non_ascii", "@/Grüße 端.mkv", true, "@/Grüße%20端.mkv"},
                      UriCase{"missing_absolute", "@/gone.mkv", false, "@/gone.mkv"},
                      UriCase{"file_uri", "file:///media/clip%20one.mkv", false, "file:///media/clip%20one.mkv"},
                      UriCase{"http_uri", "https://example.com/a/b.mkv?x=1", false, "https://example.com/a/b.mkv?x=1"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PathToUriRelative, ExistingFileIsResolvedAgainstTheWorkingDirectory) {
    zyr_test::TempDir dir;
    zyr_test::write_file(dir / "take 2.mkv", "media");
    const auto previous = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is restored right after the call and
    // before any assertion, because a failing ASSERT returns early and would leave it changed for
    // later tests.
    std::filesystem::current_path(dir.path());
    auto uri = path_to_uri("take 2.mkv");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(uri.ok()) << uri.error().joined();
    EXPECT_EQ(*uri, "file://" + dir.path().string() + "/take%202.mkv");
}

TEST(PathToUriRelative, MissingFileIsMadeAbsoluteLikeAnExistingOne) {
    zyr_test::TempDir dir;
    const auto previous = std::filesystem::current_path();
    // The file is never created, yet the relative name must still be resolved against the working
    // directory, just as it is for an existing file.
    std::filesystem::current_path(dir.path());
    auto uri = path_to_uri("missing clip.mkv");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(uri.ok()) << uri.error().joined();
    EXPECT_EQ(*uri, "file://" + dir.path().string() + "/missing%20clip.mkv");
}

TEST(PathToUriInvalid, NonUtf8PathIsRefused) {
    // Byte 0xff can never occur in UTF-8, so this path cannot be written as a URI.
    auto uri = path_to_uri(std::string("/tmp/bad\xff.mkv"));
    ASSERT_FALSE(uri.ok());
    // The message shows the path with the bad byte replaced by U+FFFD, the replacement character,
    // in its UTF-8 form.
    EXPECT_EQ(uri.error().message(), "The path /tmp/bad\xef\xbf\xbd.mkv is not a valid URI");
}

}  // namespace
