// The licence generator run as the build runs it: a list naming a package that
// is not installed, a list line without a package and a package without its
// copyright file each stop it with what is wrong, not a Python traceback, and
// leave no data file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the generator script under the configured interpreter with the list path and the output
// path as its two arguments, and returns the exit status with the captured output.
zyr_test::ProgramResult generate(const fs::path& list, const fs::path& output) {
    return zyr_test::run({ZYR_PYTHON, ZYR_GENERATOR, list.string(), output.string()}, zyr_test::environment_with({}));
}

// The list has a comment line, one package that the build machine is expected to have and two that
// it lacks. Only the missing two may be reported, each on its own indented line with its display
// name. They share one install command, in list order. The same output path is then used with only
// the installed package, to show that this run succeeds and writes the display name as
// package_name.
TEST(GenerateLicenses, MissingPackagesAreNamedWithTheCommandThatInstallsThem) {
    zyr_test::TempDir dir;
    const fs::path output = dir / "licenses" / "zyr_player.json";
    zyr_test::write_file(dir / "list.txt",
                         "# a comment\nGLib libglib2.0-0\nSome Library zyr-no-such-package\nOther zyr-no-such-other\n");
    const zyr_test::ProgramResult result = generate(dir / "list.txt", output);
    EXPECT_EQ(result.status, 1) << result.err;
    // The failure must come as a plain message, not an uncaught Python exception.
    EXPECT_EQ(result.err.find("Traceback"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("  zyr-no-such-package (for Some Library)\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Install them with: apt-get install zyr-no-such-package zyr-no-such-other\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("libglib2.0-0"), std::string::npos) << result.err;
    // A failed run must leave no data file at the output path.
    EXPECT_FALSE(fs::exists(output));

    zyr_test::write_file(dir / "list.txt", "GLib libglib2.0-0\n");
    const zyr_test::ProgramResult installed = generate(dir / "list.txt", output);
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_NE(zyr_test::read_file(output).find("\"package_name\": \"GLib\""), std::string::npos);
}

// The generator with its documentation folder moved to `doc_dir`, so that an
// installed package can be shown without its copyright file.
zyr_test::ProgramResult generate_with_doc(const fs::path& list, const fs::path& output, const fs::path& doc_dir) {
    const fs::path generator(ZYR_GENERATOR);
    // Under python -c, sys.argv[0] is "-c", so the four values after the script land in argv[1] to
    // argv[4]: the generator's directory, which goes first on sys.path so the import finds it,
    // then the replacement DOC folder, the list and the output.
    const std::string driver =
        "import sys; sys.path.insert(0, sys.argv[1]); import generate_licenses as g; "
        "g.DOC = sys.argv[2]; g.main(sys.argv[3], sys.argv[4])";
    return zyr_test::run(
        {ZYR_PYTHON, "-c", driver, generator.parent_path().string(), doc_dir.string(), list.string(), output.string()},
        zyr_test::environment_with({}));
}

struct StopCase {
    const char* name;
    const char* list;
    bool without_copyright_files;
    const char* message;
};

class GenerateLicensesStops : public testing::TestWithParam<StopCase> {};

TEST_P(GenerateLicensesStops, NamingWhatIsWrong) {
    const StopCase& c = GetParam();
    zyr_test::TempDir dir;
    const fs::path output = dir / "licenses" / "zyr_player.json";
    zyr_test::write_file(dir / "list.txt", c.list);
    fs::create_directories(dir / "doc");
    const zyr_test::ProgramResult result = c.without_copyright_files
                                               ? generate_with_doc(dir / "list.txt", output, dir / "doc")
                                               : generate(dir / "list.txt", output);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err.find("Traceback"), std::string::npos) << result.err;
    const std::string expected = std::string(c.message);
    EXPECT_NE(result.err.find(c.without_copyright_files ? expected : (dir / "list.txt").string() + expected),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Cases, GenerateLicensesStops,
                         testing::Values(StopCase{"OneWordLine", "GLib libglib2.0-0\n# comment\n  libzip4  \n", false,
                                                  ":3: \"libzip4\" names no package"},
                                         StopCase{"NoCopyrightFile", "GLib libglib2.0-0\n", true,
                                                  "libglib2.0-0 (for GLib) is installed, but its copyright file "}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
