// Building the decoder group's rows.
#include "zyr-player-components/src/ui/codec_ranking/model.h"

namespace zyr_player_components::ui::codec_ranking {

// A new, empty group; the constructor fills it.
AdwPreferencesGroup* CodecRankingComponentModel::init_root() {
    return ADW_PREFERENCES_GROUP(adw_preferences_group_new());
}

// Builds one row per decoder, in the order of init.decoders, each with a switch as its suffix and
// activatable widget.
CodecRankingComponentModel::CodecRankingComponentModel(CodecRankingInit init, AdwPreferencesGroup* group,
                                                       const ComponentSender<CodecRankingComponentModel>& sender) {
    adw_preferences_group_set_title(group, init.title.c_str());
    for (const DecoderEntry& entry : init.decoders) {
        GtkWidget* toggle = gtk_switch_new();
        gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
        // Both before the handler: building the list must not ask for any rank.
        gtk_switch_set_state(GTK_SWITCH(toggle), entry.enabled);
        // The state and the active flag are set together, so the switch shows the entry as it is
        // and holds no pending change.
        gtk_switch_set_active(GTK_SWITCH(toggle), entry.enabled);
        state_changed_.push_back(platform::gobj::connect(
            toggle, "notify::state", [sender, name = entry.name, rank = entry.rank](GtkSwitch* s, GParamSpec*) {
                // Off asks for GST_RANK_NONE (0), on for the rank captured when the row was built;
                // a decoder built with rank 256 toggles between 256 and 0.
                sender.input(codec_ranking_input::SetRank{name, gtk_switch_get_state(s) ? rank : GST_RANK_NONE});
            }));

        GtkWidget* row = adw_action_row_new();
        // Factory names and long names are plain text ("Brute Force & Ignorance"), not markup.
        adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), entry.name.c_str());
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), entry.long_name.c_str());
        // An activatable row passes activation to the switch below, so clicking anywhere on the
        // row toggles it.
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), TRUE);
        adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), toggle);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), toggle);
        adw_preferences_group_add(group, row);
        // Kept in build order, so index i of switches() and rows() both belong to decoder i.
        switches_.push_back(Ref<GtkSwitch>::ref(GTK_SWITCH(toggle)));
        rows_.push_back(Ref<AdwActionRow>::ref(ADW_ACTION_ROW(row)));
    }
}

}  // namespace zyr_player_components::ui::codec_ranking
