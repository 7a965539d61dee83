// The preferences window: auto play, the colour scheme and the video decoders.
// It changes nothing itself: every change leaves it as an output, which the
// main window applies and stores.
#pragma once

#include <adwaita.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/component/component.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "src/application/preferences/version1.h"
#include "zyr-player-components/src/ui/codec_ranking/model.h"

namespace zyr_player::ui::preferences {

using application::preferences::version1::ColorScheme;
using platform::component::ComponentSender;
using platform::component::Controller;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;
using zyr_player_components::ui::codec_ranking::CodecRankingComponentModel;
using zyr_player_components::ui::codec_ranking::DecoderEntry;

// The decoder list is handed to the embedded ranking list. Without stored values, auto play is on
// and the system's colour scheme is used.
struct PreferencesComponentInit {
    std::vector<DecoderEntry> decoders;
    bool auto_play = true;
    ColorScheme color_scheme = ColorScheme::Default;
};

namespace preferences_msg {
struct SetColorScheme {
    ColorScheme scheme;
};
struct SetAutoPlay {
    bool auto_play;
};
// Only ever an output: it comes from the decoder ranking list, never from this window's input.
struct SetDecoderRank {
    std::string name;
    int32_t rank;
};
}  // namespace preferences_msg

using PreferencesComponentInput = std::variant<preferences_msg::SetColorScheme, preferences_msg::SetAutoPlay>;
using PreferencesComponentOutput =
    std::variant<preferences_msg::SetColorScheme, preferences_msg::SetAutoPlay, preferences_msg::SetDecoderRank>;

// The combo row's item for a scheme, and back (any other index is the system's scheme).
unsigned color_scheme_index(ColorScheme scheme);
ColorScheme color_scheme_at(unsigned index);

// The window is built once in the constructor. Its inputs come only from its own switch and combo
// row, and every one leaves again as an output.
class PreferencesComponentModel {
public:
    using Init = PreferencesComponentInit;
    using Input = PreferencesComponentInput;
    using Output = PreferencesComponentOutput;
    using Root = AdwPreferencesWindow;

    static AdwPreferencesWindow* init_root();
    PreferencesComponentModel(PreferencesComponentInit init, AdwPreferencesWindow* window,
                              const ComponentSender<PreferencesComponentModel>& sender);
    void update(Input message, const ComponentSender<PreferencesComponentModel>& sender);

    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
    GtkSwitch* auto_play_switch() const { return auto_play_.get(); }
    AdwComboRow* color_scheme_row() const { return color_scheme_.get(); }
    // Gives the model of the embedded decoder ranking component.
    const CodecRankingComponentModel& decoders() const { return codec_ranking_.model(); }

private:
    Ref<AdwPreferencesWindow> window_;
    // Owns the child decoder ranking component, whose widget sits in this window's page.
    Controller<CodecRankingComponentModel> codec_ranking_;
    Ref<GtkSwitch> auto_play_;
    Ref<AdwComboRow> color_scheme_;
    // Kept as members so the switch and combo-row handlers stay connected for the model's
    // lifetime.
    SignalConnection auto_play_changed_;
    SignalConnection color_scheme_changed_;
};

}  // namespace zyr_player::ui::preferences
