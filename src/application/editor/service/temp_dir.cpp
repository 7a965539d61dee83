#include "src/application/editor/service/temp_dir.h"

#include <glib.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "platform/log/log.h"

namespace zyr_player::application::editor::service {

namespace {
constexpr const char* kTarget = "zyr_player::application::editor::service";
}

platform::Result<TempDir> TempDir::create() {
    GError* error = nullptr;
    gchar* path = g_dir_make_tmp((std::string(kTempDirPrefix) + "XXXXXX").c_str(), &error);
    if (!path) {
        platform::Error e(error->message);
        g_error_free(error);
        return e;
    }
    TempDir dir{std::filesystem::path(path)};
    g_free(path);
    return dir;
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        if (auto closed = close(); !closed)
            ZLOG_WARN(kTarget, "Failed to close temporary directory: " + closed.error().joined());
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TempDir::~TempDir() {
    if (auto closed = close(); !closed)
        ZLOG_WARN(kTarget, "Failed to close temporary directory: " + closed.error().joined());
}

platform::Status TempDir::close() {
    if (path_.empty()) return {};
    const std::filesystem::path path = std::exchange(path_, {});
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return platform::Error::from_errno(ec.value()).context("Cannot delete '" + path.string() + "'");
    return {};
}

}  // namespace zyr_player::application::editor::service
