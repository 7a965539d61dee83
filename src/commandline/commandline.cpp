#include "src/commandline/commandline.h"
#include "zyr_version.h"

#include <glib.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zyr_player::commandline {

namespace {

constexpr const char* kName = "zyr_player";
constexpr const char* kExportOption = "--export-bug-report";
constexpr const char* kDescription = "Velmora ZYR Player " ZYR_VERSION
                                     " (released on 2025-03-05)\n\n"
                                     "Copyright (C) 2025 Velmora. All rights reserved.\n";

ParseExit usage_error(const std::string& message, const std::string& usage) {
    return ParseExit{2, "", "error: " + message + "\n\n" + usage + "\nFor more information, try '--help'.\n"};
}

}  // namespace

ParseOutcome CliArgs::try_parse(const std::vector<std::string>& args) {
    CliArgs parsed;
    std::string export_path;

    CLI::App app{kDescription, kName};
    auto formatter = std::make_shared<CLI::Formatter>();
    app.formatter(formatter);
    // Re-added below, so that help and version follow the program's own options in the help text.
    app.set_help_flag();

    // Zero or one value: CLI11 would otherwise take the next option ("--update-registry") as the
    // file name; a missing value is reported below as a parse error instead.
    auto* export_option =
        app.add_option(kExportOption, export_path, "Export a bug report to the specified zip archive file")
            ->type_name("ZIP_FILE")
            ->expected(0, 1);
    app.add_flag("--update-registry", parsed.update_registry, "Update the GStreamer registry")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
    app.add_option("URIS", parsed.uris, "URI of the media to playback")
        ->type_name("")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) return {};
                return "invalid UTF-8 was detected in one or more arguments";
            },
            "", "UTF-8"));
    app.set_help_flag("-h,--help", "Print help");
    app.set_version_flag("-V,--version", std::string(kName) + " " ZYR_VERSION, "Print version");

    const std::string usage = formatter->make_usage(&app, kName);

    // CLI11 reads "--export-bug-report=" as the option without a value and would then take the
    // next argument as its value.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--") break;
        if (args[i] == std::string(kExportOption) + "=")
            return usage_error(
                std::string("a value is required for '") + kExportOption + " <ZIP_FILE>' but none was supplied", usage);
    }

    // CLI11 takes the arguments in reverse order, without the program path.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty()) reversed.pop_back();
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return ParseExit{0, app.help(), ""};
    } catch (const CLI::CallForVersion& version) {
        return ParseExit{0, std::string(version.what()) + "\n", ""};
    } catch (const CLI::ParseError& error) {
        return usage_error(error.what(), usage);
    }
    if (export_option->count() > 0) {
        if (export_path.empty())
            return usage_error(
                std::string("a value is required for '") + kExportOption + " <ZIP_FILE>' but none was supplied", usage);
        parsed.export_bug_report = std::filesystem::path(export_path);
    }
    return parsed;
}

CliArgs CliArgs::parse(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    ParseOutcome outcome = try_parse(args);
    if (auto* parsed = std::get_if<CliArgs>(&outcome)) return std::move(*parsed);
    const auto& end = std::get<ParseExit>(outcome);
    std::fputs(end.out.c_str(), stdout);
    std::fputs(end.err.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(end.status);
}

}  // namespace zyr_player::commandline
