#include "src/main/renderer_choice.h"

#include <epoxy/gl.h>
#include <glib.h>

#include <array>
#include <optional>
#include <string>

#include "platform/gobj/ref.h"
#include "platform/log/log.h"

namespace zyr_player {

namespace {

constexpr const char* kTarget = "zyr_player::renderer_choice";

// GTK's GL renderer on a software rasteriser spends several cores uploading and
// scaling every video frame, where cairo shows the same frames for a tenth of
// that: the texture is already at the size it is drawn at, so it is a plain copy.
constexpr std::array<std::string_view, 4> kSoftwareRasterisers = {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"};

// The GL_RENDERER string of a context made on the display as GTK's GL renderer
// would make it, or the reason none could be made.
std::optional<std::string> gl_renderer_name(GdkDisplay* display, std::string& why_not) {
    GError* error = nullptr;
    auto context = platform::gobj::Ref<GdkGLContext>::take(gdk_display_create_gl_context(display, &error));
    if (context && gdk_gl_context_realize(context.get(), &error)) {
        gdk_gl_context_make_current(context.get());
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string result = name ? name : "";
        gdk_gl_context_clear_current();
        return result;
    }
    why_not = error ? error->message : "unknown reason";
    g_clear_error(&error);
    return std::nullopt;
}

}  // namespace

bool is_software_rasteriser(std::string_view gl_renderer) {
    for (std::string_view name : kSoftwareRasterisers)
        if (gl_renderer.find(name) != std::string_view::npos) return true;
    return false;
}

void choose_renderer(GdkDisplay* display) {
    if (const char* chosen = g_getenv("GSK_RENDERER"); chosen && *chosen) {
        ZLOG_INFO(kTarget, std::string("Renderer chosen by GSK_RENDERER: ") + chosen);
        return;
    }
    std::string why_not;
    const std::optional<std::string> name = gl_renderer_name(display, why_not);
    if (!name) {
        ZLOG_INFO(kTarget, "No GL on this display (" + why_not + "): GTK draws with cairo");
        return;
    }
    if (!is_software_rasteriser(*name)) {
        ZLOG_INFO(kTarget, "GL renderer \"" + *name + "\": drawing with GL");
        return;
    }
    // GTK reads the variable once, when it makes the renderer of its first
    // window; no window is realised yet.
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    ZLOG_INFO(kTarget, "GL renderer \"" + *name + "\" runs in software: drawing with cairo");
}

}  // namespace zyr_player
