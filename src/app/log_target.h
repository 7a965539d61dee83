// Where the main window's files log.
#pragma once

namespace zyr_player::app {

inline constexpr const char* kTarget = "zyr_player::app";

}  // namespace zyr_player::app
