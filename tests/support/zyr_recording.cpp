#include "tests/support/zyr_recording.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace zyr_test {

namespace {

std::filesystem::path script_path() {
    const char* source = std::getenv("ZYR_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "tests" / "media" / "make_zyr_recording.sh";
}

std::string hex_colour(std::uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", argb);
    return text;
}

}  // namespace

platform::Status make_zyr_recording(const std::filesystem::path& path, const ZyrRecording& recording) {
    std::vector<std::string> argv{"bash", script_path().string(), path.string(), "--frames",
                                  std::to_string(recording.frames), "--fps", std::to_string(recording.fps)};
    for (const auto& v : recording.video) {
        argv.push_back("--video");
        argv.push_back(std::to_string(v.width) + "x" + std::to_string(v.height) + ":" + hex_colour(v.argb) + ":" +
                       v.geometry.value_or("") + ":" + v.source_id.value_or(""));
    }
    for (const auto& a : recording.audio) {
        argv.push_back("--audio");
        argv.push_back(a.source_id.value_or(""));
    }
    auto container = [&](const char* option, const std::optional<std::string>& value) {
        if (!value) return;
        argv.push_back(option);
        argv.push_back(*value);
    };
    container("--machine-id", recording.machine_id);
    container("--current-uuid", recording.current_uuid);
    container("--previous-uuid", recording.previous_uuid);
    container("--next-uuid", recording.next_uuid);

    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    gchar* err = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, cargv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                      nullptr, nullptr, &err, &wait_status, &error)) {
        platform::Error e(error->message);
        g_error_free(error);
        return std::move(e).context("Cannot run " + script_path().string());
    }
    std::string err_text = err ? err : "";
    g_free(err);
    if (!g_spawn_check_wait_status(wait_status, nullptr))
        return platform::Error("Cannot make recording '" + path.string() + "': " + err_text);
    return {};
}

std::string file_uri(const std::filesystem::path& path) {
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

}  // namespace zyr_test
