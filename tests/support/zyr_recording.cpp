/*
 * Turns ZyrRecording descriptions into command-line options for the scripts in tests/media and
 * runs those scripts with bash. zyr_recording_options encodes streams, length and container tags.
 * run_media_script spawns a script synchronously and returns its standard output, or an error that
 * carries its standard error. make_zyr_recording writes a new file, and tag_zyr_recording runs the
 * same script with --tag-only on an existing one. file_uri gives the file URI that asset loading
 * needs.
 */
#include "tests/support/zyr_recording.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace zyr_test {

namespace {

std::filesystem::path media_dir() {
    const char* source = std::getenv("ZYR_SOURCE_DIR");
    // Without ZYR_SOURCE_DIR, the scripts are looked for relative to the current directory.
    return std::filesystem::path(source ? source : ".") / "tests" / "media";
}

std::string hex_colour(std::uint32_t argb) {
    char text[16];
    // The colour is written as 0x followed by eight lower-case hex digits, zero-padded.
    std::snprintf(text, sizeof text, "0x%08x", argb);
    return text;
}

}  // namespace

std::vector<std::string> zyr_recording_options(const ZyrRecording& recording) {
    std::vector<std::string> args{"--frames", std::to_string(recording.frames), "--fps", std::to_string(recording.fps)};
    for (const auto& v : recording.video) {
        args.push_back("--video");
        // Each video stream becomes one --video value with four colon-separated fields: size,
        // colour, geometry and source id, with absent tags as empty fields; e.g.
        // 64x48:0xffff0000:64x48+0+0:cam.
        args.push_back(std::to_string(v.width) + "x" + std::to_string(v.height) + ":" + hex_colour(v.argb) + ":" +
                       v.geometry.value_or("") + ":" + v.source_id.value_or(""));
    }
    for (const auto& a : recording.audio) {
        args.push_back("--audio");
        args.push_back(a.source_id.value_or(""));
    }
    // All four container options are passed on every call, an absent tag as an empty value.
    auto container = [&](const char* option, const std::optional<std::string>& value) {
        args.push_back(option);
        args.push_back(value.value_or(""));
    };
    container("--machine-id", recording.machine_id);
    container("--current-uuid", recording.current_uuid);
    container("--previous-uuid", recording.previous_uuid);
    container("--next-uuid", recording.next_uuid);
    return args;
}

platform::Result<std::string> run_media_script(const std::string& script, const std::vector<std::string>& args) {
    const std::string path = (media_dir() / script).string();
    std::vector<std::string> argv{"bash", path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // cargv points into argv's strings, so argv must not change until the spawn returns.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, cargv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &wait_status,
                      &error)) {
        // error is set only when the process could not be started, which is the case handled here.
        platform::Error e(error->message);
        g_error_free(error);
        return std::move(e).context("Cannot run " + path);
    }
    std::string out_text = out ? out : "";
    std::string err_text = err ? err : "";
    g_free(out);
    g_free(err);
    // A script that started but exited non-zero or was ended by a signal is also a failure, and is
    // reported with its standard error.
    if (!g_spawn_check_wait_status(wait_status, nullptr)) return platform::Error(script + " failed: " + err_text);
    return out_text;
}

platform::Status make_zyr_recording(const std::filesystem::path& path, const ZyrRecording& recording) {
    std::vector<std::string> args{path.string()};
    for (auto& a : zyr_recording_options(recording)) args.push_back(std::move(a));
    auto made = run_media_script("make_zyr_recording.sh", args);
    if (!made) return std::move(made).error().context("Cannot make recording '" + path.string() + "'");
    return {};
}

platform::Status tag_zyr_recording(const std::filesystem::path& path, const ZyrRecording& recording) {
    std::vector<std::string> args{path.string(), "--tag-only"};
    for (auto& a : zyr_recording_options(recording)) args.push_back(std::move(a));
    auto tagged = run_media_script("make_zyr_recording.sh", args);
    if (!tagged) return std::move(tagged).error().context("Cannot tag recording '" + path.string() + "'");
    return {};
}

std::string file_uri(const std::filesystem::path& path) {
    // Relative paths are made absolute first; the result is an empty string if the conversion
    // fails.
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

}  // namespace zyr_test
