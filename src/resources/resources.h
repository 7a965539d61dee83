// The program's own resource bundle: the application icon.
#pragma once

namespace zyr_player::resources {

// The application's resource base path and the icon path below it.
inline constexpr const char* kResourceBasePath = "/com/velmora/ZyrPlayer";
inline constexpr const char* kIconResourcePath = "/com/velmora/ZyrPlayer/icons";

// Registers the bundle with GIO; stops the process when it cannot.
void register_resources();

}  // namespace zyr_player::resources
