/*
 * Maps colour schemes to combo-row positions and back, and passes each preferences input on
 * unchanged as an output after logging it.
 */
#include "src/ui/preferences/model.h"

#include "platform/log/log.h"

namespace zyr_player::ui::preferences {

namespace {
constexpr std::string_view kTarget = "zyr_player::ui::preferences";
}  // namespace

// Positions follow the combo row's list: Default 0, Light 1, Dark 2.
unsigned color_scheme_index(ColorScheme scheme) {
    switch (scheme) {
        case ColorScheme::Default: return 0;
        case ColorScheme::Light: return 1;
        case ColorScheme::Dark: return 2;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

// Every index other than 1 or 2, including 0 and any out-of-range one, gives Default.
ColorScheme color_scheme_at(unsigned index) {
    switch (index) {
        case 1: return ColorScheme::Light;
        case 2: return ColorScheme::Dark;
        default: return ColorScheme::Default;
    }
}

void PreferencesComponentModel::update(Input message, const ComponentSender<PreferencesComponentModel>& sender) {
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            // The input has two alternatives, so the else branch is always SetAutoPlay.
            if constexpr (std::is_same_v<M, preferences_msg::SetColorScheme>)
                ZLOG_DEBUG(kTarget, std::string("SetColorScheme(") +
                                        application::preferences::version1::debug_name(m.scheme) + ")");
            else
                ZLOG_DEBUG(kTarget, std::string("SetAutoPlay(") + (m.auto_play ? "true" : "false") + ")");
            // The parent may be gone while the window still closes; nothing is lost then.
            (void)sender.output(m);
        },
        message);
}

}  // namespace zyr_player::ui::preferences
