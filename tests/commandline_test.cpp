// Argument lists in, parsed command line or the parser's own exit out.
#include "src/commandline/commandline.h"

#include <gtest/gtest.h>

namespace {

using zyr_player::commandline::CliArgs;
using zyr_player::commandline::ParseExit;

// The args are what follows the program name. Only the three parsed fields checked below are
// compared with expected.
struct AcceptedCase {
    const char* name;
    std::vector<std::string> args;
    CliArgs expected;
};

// Test names and failure messages show the case by its name.
void PrintTo(const AcceptedCase& value, std::ostream* os) { *os << value.name; }

class Accepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(Accepted, GivesTheParsedArguments) {
    // A program path is put in front as the first argument, as a real command line would have it.
    std::vector<std::string> args = {"/usr/bin/zyr_player"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    auto outcome = CliArgs::try_parse(args);
    // On an unexpected exit, the parser's error text is shown.
    ASSERT_TRUE(std::holds_alternative<CliArgs>(outcome)) << std::get<ParseExit>(outcome).err;
    const auto& parsed = std::get<CliArgs>(outcome);
    EXPECT_EQ(parsed.export_bug_report, GetParam().expected.export_bug_report);
    EXPECT_EQ(parsed.update_registry, GetParam().expected.update_registry);
    EXPECT_EQ(parsed.uris, GetParam().expected.uris);
}

// The expected values are given in the order export path, update flag, URIs. Together the cases
// show that options may sit between files, that file order is kept, that "--" turns later
// arguments into URIs, and that the export value is taken as is, even "-". The case names become
// the test names.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Accepted,
    testing::Values(
        AcceptedCase{"nothing", {}, {}},
        AcceptedCase{
            "flag_then_two_files", {"--update-registry", "b.mkv", "a.mkv"}, {std::nullopt, true, {"b.mkv", "a.mkv"}}},
        AcceptedCase{"flag_between_files",
                     {"file:///x.mkv", "--update-registry", "y.mkv"},
                     {std::nullopt, true, {"file:///x.mkv", "y.mkv"}}},
        AcceptedCase{"export_separate_value", {"--export-bug-report", "out.zip"}, {"out.zip", false, {}}},
        AcceptedCase{"export_joined_value", {"--export-bug-report=/tmp/r p.zip", "u"}, {"/tmp/r p.zip", false, {"u"}}},
        AcceptedCase{"export_value_is_not_checked", {"--export-bug-report", "-"}, {"-", false, {}}},
        AcceptedCase{"double_hyphen_ends_options",
                     {"--", "--update-registry", "-x"},
                     {std::nullopt, false, {"--update-registry", "-x"}}},
        AcceptedCase{"utf8_uri",
                     {"file:///m\xc3\xbcsik/\xe2\x82\xac.mkv"},
                     {std::nullopt, false, {"file:///m\xc3\xbcsik/\xe2\x82\xac.mkv"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// This is a case where the parser exits instead of returning arguments, with the exit status the
// parser gives.
struct EndCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    // Expected on the stream that carries the text; the other stream stays empty.
    bool on_stdout;
    std::vector<std::string> contains;
};

void PrintTo(const EndCase& value, std::ostream* os) { *os << value.name; }

class Ends : public testing::TestWithParam<EndCase> {};

TEST_P(Ends, PrintsOnTheRightStreamWithTheRightStatus) {
    // The program name differs from the name printed in the usage line, so the parser cannot be
    // taking that name from this first argument.
    std::vector<std::string> args = {"./renamed-player"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    auto outcome = CliArgs::try_parse(args);
    ASSERT_TRUE(std::holds_alternative<ParseExit>(outcome));
    const auto& end = std::get<ParseExit>(outcome);
    EXPECT_EQ(end.status, GetParam().status);
    const std::string& text = GetParam().on_stdout ? end.out : end.err;
    const std::string& other = GetParam().on_stdout ? end.err : end.out;
    // The stream that carries no text must be empty.
    EXPECT_EQ(other, "");
    for (const auto& part : GetParam().contains)
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin:\n" << text;
    // Each error case also carries the usage line on stderr.
    if (!GetParam().on_stdout) {
        EXPECT_NE(text.find("Usage: zyr_player [OPTIONS] [URIS...]"), std::string::npos) << text;
    }
}

// Version and help exit with status 0 on stdout, even with a file given before or after them.
// Misuse exits with 2 on stderr: a missing, empty or repeated export value, a repeated flag, a
// flag given a value, or a non-UTF-8 argument.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Ends,
    testing::Values(
        EndCase{"long_version", {"--version"}, 0, true, {"zyr_player 3.2.0\n"}},
        EndCase{"short_version", {"a.mkv", "-V"}, 0, true, {"zyr_player 3.2.0\n"}},
        EndCase{"long_help", {"--help"}, 0, true, {"Print help"}},
        EndCase{"short_help", {"-h", "x"}, 0, true, {"Print version"}},
        EndCase{"unknown_long_option", {"--fullscreen"}, 2, false, {"--fullscreen"}},
        EndCase{"unknown_short_option", {"-x"}, 2, false, {"-x"}},
        EndCase{"export_without_value", {"--export-bug-report"}, 2, false, {"--export-bug-report"}},
        EndCase{"export_followed_by_option",
                {"--export-bug-report", "--update-registry"},
                2,
                false,
                {"--export-bug-report"}},
        EndCase{"export_with_empty_joined_value", {"--export-bug-report=", "a.mkv"}, 2, false, {"--export-bug-report"}},
        EndCase{"export_twice",
                {"--export-bug-report", "a.zip", "--export-bug-report", "b.zip"},
                2,
                false,
                {"--export-bug-report"}},
        EndCase{"flag_twice", {"--update-registry", "--update-registry"}, 2, false, {"--update-registry"}},
        EndCase{"flag_with_value", {"--update-registry=yes"}, 2, false, {"update-registry"}},
        EndCase{"positional_not_utf8", {"ok.mkv", "bad\xff\xfe.mkv"}, 2, false, {"UTF-8"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpListsDescriptionUsageAndArgumentsInOrder) {
    auto outcome = CliArgs::try_parse({"zyr_player", "--help"});
    const std::string help = std::get<ParseExit>(outcome).out;
    const std::vector<std::string> in_order = {
        "Velmora ZYR Player 3.2.0 (released on 2025-03-05)\n\nCopyright (C) 2025 Velmora. All rights reserved.\n",
        "Usage: zyr_player [OPTIONS] [URIS...]",
        "URIS",
        "URI of the media to playback",
        "--export-bug-report ZIP_FILE",
        "Export a bug report to the specified zip archive file",
        "--update-registry",
        "Update the GStreamer registry",
        "-h,--help",
        "Print help",
        "-V,--version",
        "Print version",
    };
    // rfind from position 0 only matches at the very start, so the help text must begin with this
    // header.
    EXPECT_EQ(help.rfind(in_order.front(), 0), 0u) << help;
    // at moves past each part once it is found, so every part must come after the one before it.
    size_t at = 0;
    for (const auto& part : in_order) {
        const size_t found = help.find(part, at);
        ASSERT_NE(found, std::string::npos) << "'" << part << "' missing or out of order in:\n" << help;
        at = found + part.size();
    }
}

}  // namespace
