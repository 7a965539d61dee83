// Building the preferences window.
#include "src/localization/localization.h"
#include "src/ui/preferences/model.h"

namespace zyr_player::ui::preferences {

using localization::tr;
namespace codec_ranking = zyr_player_components::ui::codec_ranking;

AdwPreferencesWindow* PreferencesComponentModel::init_root() {
    return ADW_PREFERENCES_WINDOW(adw_preferences_window_new());
}

PreferencesComponentModel::PreferencesComponentModel(PreferencesComponentInit init, AdwPreferencesWindow* window,
                                                     const ComponentSender<PreferencesComponentModel>& sender)
    : window_(Ref<AdwPreferencesWindow>::ref(window)) {
    GtkWindow* gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, tr("preferences").c_str());
    // Hiding instead of destroying keeps the widgets and their values for the next time the window
    // opens.
    gtk_window_set_hide_on_close(gtk_window, TRUE);
    gtk_window_set_destroy_with_parent(gtk_window, TRUE);
    // 800 is a minimum height for the window, not a fixed size.
    g_object_set(window, "height-request", 800, nullptr);

    // The decoder list's requests leave on this dialog's output, not its input.
    codec_ranking_ = platform::component::Builder<CodecRankingComponentModel>()
                         .launch(codec_ranking::CodecRankingInit{tr("preferences", "video-decoder"),
                                                                 codec_ranking::clone_decoder_entries(init.decoders)})
                         .forward(sender.output_sender(), [](codec_ranking::CodecRankingComponentOutput output) {
                             // Each ranking output is read as SetRank. Its name is moved into the
                             // SetDecoderRank message that leaves this window.
                             auto& set_rank = std::get<codec_ranking::codec_ranking_input::SetRank>(output);
                             return PreferencesComponentOutput{
                                 preferences_msg::SetDecoderRank{std::move(set_rank.name), set_rank.rank}};
                         });

    GtkWidget* page = adw_preferences_page_new();
    gtk_widget_set_vexpand(page, TRUE);

    GtkWidget* general = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(general), tr("preferences", "general").c_str());
    GtkWidget* auto_play_row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(auto_play_row), tr("auto-play").c_str());
    adw_action_row_set_subtitle(ADW_ACTION_ROW(auto_play_row), tr("auto-play", "description").c_str());
    // With the switch as the row's activatable widget, a click anywhere on the row flips the
    // switch.
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(auto_play_row), TRUE);
    GtkWidget* toggle = gtk_switch_new();
    gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
    // Values before handlers: building the window must not overwrite a stored preference.
    gtk_switch_set_state(GTK_SWITCH(toggle), init.auto_play);
    gtk_switch_set_active(GTK_SWITCH(toggle), init.auto_play);
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(auto_play_row), toggle);
    adw_action_row_add_suffix(ADW_ACTION_ROW(auto_play_row), toggle);
    auto_play_ = Ref<GtkSwitch>::ref(GTK_SWITCH(toggle));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(general), auto_play_row);

    GtkWidget* appearance = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(appearance), tr("preferences", "appearance").c_str());
    GtkWidget* scheme_row = adw_combo_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(scheme_row), tr("color-scheme").c_str());
    adw_action_row_set_subtitle(ADW_ACTION_ROW(scheme_row), tr("color-scheme", "description").c_str());
    // The strings outlive items, which points into them. gtk_string_list_new copies them, and the
    // list ends at the nullptr.
    const std::string names[] = {tr("color-scheme", "default"), tr("color-scheme", "light"),
                                 tr("color-scheme", "dark")};
    const char* items[] = {names[0].c_str(), names[1].c_str(), names[2].c_str(), nullptr};
    GtkStringList* model = gtk_string_list_new(items);
    adw_combo_row_set_model(ADW_COMBO_ROW(scheme_row), G_LIST_MODEL(model));
    // The combo row keeps its own reference to the list, so this one is dropped.
    g_object_unref(model);
    adw_combo_row_set_selected(ADW_COMBO_ROW(scheme_row), color_scheme_index(init.color_scheme));
    color_scheme_ = Ref<AdwComboRow>::ref(ADW_COMBO_ROW(scheme_row));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(appearance), scheme_row);

    // Connected only after the initial values are set, so building the window sends no input.
    auto_play_changed_ = platform::gobj::connect(toggle, "notify::state", [sender](GtkSwitch* s, GParamSpec*) {
        sender.input(preferences_msg::SetAutoPlay{static_cast<bool>(gtk_switch_get_state(s))});
    });
    color_scheme_changed_ =
        platform::gobj::connect(scheme_row, "notify::selected", [sender](AdwComboRow* row, GParamSpec*) {
            // The selected position is mapped back to a scheme; any position the list lacks gives
            // Default.
            sender.input(preferences_msg::SetColorScheme{color_scheme_at(adw_combo_row_get_selected(row))});
        });

    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(general));
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(appearance));
    // The decoder list comes last, as a third group after general and appearance.
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), codec_ranking_.widget());
    adw_preferences_window_add(window, ADW_PREFERENCES_PAGE(page));
}

}  // namespace zyr_player::ui::preferences
