// Where the video view's files log. The two targets name the view's two sides,
// whichever file a line is written in, so log filters keep working.
#pragma once

namespace zyr_player_components::ui::player {

inline constexpr const char* kModelTarget = "zyr_player_components::ui::player::model";
inline constexpr const char* kWidgetTarget = "zyr_player_components::ui::player::widget";

}  // namespace zyr_player_components::ui::player
