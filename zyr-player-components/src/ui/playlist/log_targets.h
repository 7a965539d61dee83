// Where the playlist's files log: the component's side and its logic's side.
#pragma once

#include <string_view>

namespace zyr_player_components::ui::playlist {

inline constexpr std::string_view kWidgetTarget = "zyr_player_components::ui::playlist::widget";
inline constexpr std::string_view kModelTarget = "zyr_player_components::ui::playlist::model";

}  // namespace zyr_player_components::ui::playlist
