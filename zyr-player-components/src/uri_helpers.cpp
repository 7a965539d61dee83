#include "zyr-player-components/src/uri_helpers.h"

#include <gio/gio.h>

#include <system_error>

#include "platform/display/display.h"
#include "platform/gobj/ref.h"
#include "platform/log/log.h"

namespace zyr_player_components::uri_helpers {

namespace {

constexpr const char* kTarget = "zyr_player_components::uri_helpers";

}  // namespace

platform::Result<std::string> path_to_uri(const std::filesystem::path& path) {
    const std::string& native = path.native();
    if (!g_utf8_validate(native.data(), native.size(), nullptr)) {
        platform::gobj::OwnedString lossy(g_utf8_make_valid(native.data(), native.size()));
        return platform::Error("The path " + std::string(lossy.get()) + " is not a valid URI");
    }

    std::string text = native;
    std::error_code ec;
    // Anything without a scheme is a local path, whether or not the file is there
    // now: a missing one then fails in the playlist as a missing file, not as an
    // unreadable URI.
    if (std::filesystem::is_regular_file(path, ec) || !g_uri_peek_scheme(native.c_str())) {
        auto file = platform::gobj::Ref<GFile>::take(g_file_new_for_path(native.c_str()));
        platform::gobj::OwnedString uri(g_file_get_uri(file.get()));
        ZLOG_TRACE(kTarget, "file_path(:?) = " + platform::display::quoted(native) + " file_path(uri) = " + uri.get());
        text = uri.get();
    }

    GError* error = nullptr;
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_PARSE_RELAXED, &error);
    if (!parsed) return platform::gobj::error_from(error);
    platform::gobj::OwnedString result(g_uri_to_string(parsed));
    g_uri_unref(parsed);
    return std::string(result.get());
}

}  // namespace zyr_player_components::uri_helpers
