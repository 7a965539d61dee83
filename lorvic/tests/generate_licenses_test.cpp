// The licence generator run as the build runs it: a list naming a package that
// is not installed stops it with the package and its install command, not a
// Python traceback, and leaves no data file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

zyr_test::ProgramResult generate(const fs::path& list, const fs::path& output) {
    return zyr_test::run({ZYR_PYTHON, ZYR_GENERATOR, list.string(), output.string()}, zyr_test::environment_with({}));
}

TEST(GenerateLicenses, MissingPackagesAreNamedWithTheCommandThatInstallsThem) {
    zyr_test::TempDir dir;
    const fs::path output = dir / "licenses" / "zyr_player.json";
    zyr_test::write_file(dir / "list.txt",
                         "# a comment\nGLib libglib2.0-0\nSome Library zyr-no-such-package\nOther zyr-no-such-other\n");
    const zyr_test::ProgramResult result = generate(dir / "list.txt", output);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err.find("Traceback"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("  zyr-no-such-package (for Some Library)\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Install them with: apt-get install zyr-no-such-package zyr-no-such-other\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("libglib2.0-0"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(output));

    zyr_test::write_file(dir / "list.txt", "GLib libglib2.0-0\n");
    const zyr_test::ProgramResult installed = generate(dir / "list.txt", output);
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_NE(zyr_test::read_file(output).find("\"package_name\": \"GLib\""), std::string::npos);
}

}  // namespace
