/*
 * Turns GStreamer's decoder factory list into plain entries and relays each rank request from the
 * decoder rows to the component's parent unchanged.
 */
#include "zyr-player-components/src/ui/codec_ranking/model.h"

#include "platform/log/log.h"

namespace zyr_player_components::ui::codec_ranking {

namespace {
constexpr std::string_view kTarget = "zyr_player_components::ui::codec_ranking";
}  // namespace

std::vector<DecoderEntry> decoder_entries(GList* factories) {
    std::vector<DecoderEntry> entries;
    for (GList* l = factories; l; l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        // A factory may have no long name; it is stored as an empty string.
        const char* long_name = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME);
        // Every entry starts enabled, with the factory's current rank.
        entries.push_back(DecoderEntry{GST_OBJECT_NAME(factory), long_name ? long_name : "",
                                       static_cast<int32_t>(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory))),
                                       true});
    }
    // The names were copied into std::string above, so the entries outlive the freed list.
    gst_plugin_feature_list_free(factories);
    return entries;
}

// A plain copy by value.
std::vector<DecoderEntry> clone_decoder_entries(const std::vector<DecoderEntry>& entries) { return entries; }

void CodecRankingComponentModel::update(Input message, const ComponentSender<CodecRankingComponentModel>& sender) {
    std::visit(
        [&](codec_ranking_input::SetRank& set_rank) {
            ZLOG_DEBUG(kTarget, "SetRank(" + set_rank.name + ", " + std::to_string(set_rank.rank) + ")");
            // The name is moved out, since update owns the message.
            sender.output(codec_ranking_input::SetRank{std::move(set_rank.name), set_rank.rank});
        },
        message);
}

}  // namespace zyr_player_components::ui::codec_ranking
