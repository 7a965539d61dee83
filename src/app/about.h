// The about window of the main window, with the end-user licence agreement as
// its legal section.
#pragma once

#include <adwaita.h>

#include <string>

#include "platform/error/error.h"
#include "platform/gobj/ref.h"

namespace zyr_player::app {

inline constexpr const char* kApplicationId = "com.velmora.ZyrPlayer";

// The agreement (Markdown) as Pango markup: CommonMark to HTML with every soft
// line break a hard one, then HTML to markup.
platform::Result<std::string> eula_markup();

// Built hidden; presenting it is up to the caller.
platform::gobj::Ref<AdwAboutWindow> build_about_window(GtkWindow* main_window);

}  // namespace zyr_player::app
