// The video decoders as switches: one row per decoder in a preferences group;
// a switch turned off asks for rank 0, turned on for the decoder's own rank.
#pragma once

#include <adwaita.h>
#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/component/component.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"

namespace zyr_player_components::ui::codec_ranking {

using platform::component::ComponentSender;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;

// One video decoder as the preferences list it.
struct DecoderEntry {
    std::string name;
    std::string long_name;
    // The factory's rank when the list was built, before the ignore list was applied.
    int32_t rank = 0;
    bool enabled = true;

    friend bool operator==(const DecoderEntry&, const DecoderEntry&) = default;
};

// One entry per factory, in list order. Takes the list (as
// gst_element_factory_list_get_elements returns it) and releases it.
std::vector<DecoderEntry> decoder_entries(GList* factories);
std::vector<DecoderEntry> clone_decoder_entries(const std::vector<DecoderEntry>& entries);

namespace codec_ranking_input {
struct SetRank {
    std::string name;
    int32_t rank;
};
}  // namespace codec_ranking_input
using CodecRankingComponentInput = std::variant<codec_ranking_input::SetRank>;
using CodecRankingComponentOutput = std::variant<codec_ranking_input::SetRank>;

struct CodecRankingInit {
    std::string title;
    std::vector<DecoderEntry> decoders;
};

class CodecRankingComponentModel {
public:
    using Init = CodecRankingInit;
    using Input = CodecRankingComponentInput;
    using Output = CodecRankingComponentOutput;
    using Root = AdwPreferencesGroup;

    static AdwPreferencesGroup* init_root();
    CodecRankingComponentModel(CodecRankingInit init, AdwPreferencesGroup* group,
                               const ComponentSender<CodecRankingComponentModel>& sender);
    void update(Input message, const ComponentSender<CodecRankingComponentModel>& sender);

    // The switch of each row, in list order.
    const std::vector<Ref<GtkSwitch>>& switches() const { return switches_; }
    const std::vector<Ref<AdwActionRow>>& rows() const { return rows_; }

private:
    std::vector<Ref<GtkSwitch>> switches_;
    std::vector<Ref<AdwActionRow>> rows_;
    std::vector<SignalConnection> state_changed_;
};

}  // namespace zyr_player_components::ui::codec_ranking
