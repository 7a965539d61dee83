/*
 * Defines the application's and window's actions from one table. Each ActionSpec names an action,
 * its accelerators, a rule that enables it for an AppState and the message it sends.
 * install_actions creates a GSimpleAction per spec that forwards each activation to the sender,
 * adds a stateful audio-track action, and keeps all of them in AppActions, where apply_rules
 * enables each one by state. While an editable text field has the focus, the accelerators such a
 * field types with are taken off the actions, and they are restored once the focus leaves.
 */
#include "src/app/actions.h"

#include "platform/display/display.h"
#include "platform/log/log.h"
#include "src/app/log_target.h"

namespace zyr_player::app {

namespace {

bool always(AppState) { return true; }
bool not_error(AppState s) { return s != AppState::Error; }
bool not_stopped(AppState s) { return s != AppState::Stopped; }
bool paused_or_playing(AppState s) { return s == AppState::Paused || s == AppState::Playing; }
// Error counts as having media, so next and previous stay enabled after a file has failed.
bool has_media(AppState s) {
    return s == AppState::Paused || s == AppState::Playing || s == AppState::Buffering || s == AppState::Error;
}

// Used as an ActionSpec's message maker: builds a default M and returns it as an AppMsg.
template <class M>
AppMsg make() {
    return M{};
}

// at() throws std::out_of_range for an index past the end of the table below.
const std::vector<std::string>& accels(std::size_t index) { return shortcut_accels().at(index); }

// Keys a focused text field uses itself: typing a space, selecting all,
// copying and moving the cursor by words or paragraphs.
bool typed_by_text_fields(guint key, GdkModifierType mods) {
    // Only the default modifiers count, so a lock key such as Caps Lock does not change the match.
    mods = GdkModifierType(mods & gtk_accelerator_get_default_mod_mask());
    // Only a bare space: "<Primary>space" has Control and is not in the list below, so it stays on
    // while typing, as does "AudioPlay".
    if (key == GDK_KEY_space && mods == 0) return true;
    if (mods != GDK_CONTROL_MASK) return false;
    switch (key) {
        case GDK_KEY_a:
        case GDK_KEY_c:
        case GDK_KEY_Left:
        case GDK_KEY_Right:
        case GDK_KEY_Up:
        case GDK_KEY_Down: return true;
        default: return false;
    }
}

// A read-only entry or text view does not count, so it leaves every accelerator on.
bool is_text_field(GtkWidget* widget) {
    if (!widget) return false;
    if (GTK_IS_EDITABLE(widget)) return gtk_editable_get_editable(GTK_EDITABLE(widget));
    if (GTK_IS_TEXT_VIEW(widget)) return gtk_text_view_get_editable(GTK_TEXT_VIEW(widget));
    return false;
}

// The pointers borrow from `strings` and the last entry is null, as
// gtk_application_set_accels_for_action expects; the result must not outlive `strings`.
std::vector<const char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<const char*> out;
    for (const std::string& s : strings) out.push_back(s.c_str());
    out.push_back(nullptr);
    return out;
}

void set_accels(GtkApplication* application, const ActionSpec& spec, bool typing) {
    const auto list = typing ? accels_outside_text_fields(spec.accels) : spec.accels;
    gtk_application_set_accels_for_action(application, spec.name, c_strings(list).data());
}

}  // namespace

const std::vector<std::vector<std::string>>& shortcut_accels() {
    static const std::vector<std::vector<std::string>> table = {
        {"<Primary>Q"},                            // 0 quit
        {"<Primary>O"},                            // 1 file chooser
        {"<Primary>B"},                            // 2 playlist visibility
        {"space", "AudioPlay", "<Primary>space"},  // 3 play/pause
        {"<Primary><Alt>Right"},                   // 4 next frame
        {"<Primary>Left", "AudioPrev"},            // 5 previous file
        {"<Primary>Right", "AudioNext"},           // 6 next file
        {"<Primary>Up"},                           // 7 volume up
        {"<Primary>Down"},                         // 8 volume down
        {"<Primary><Alt>plus"},                    // 9 speed up
        {"<Primary><Alt>minus"},                   // 10 speed down
        {"<Primary><Alt>0"},                       // 11 speed reset
        {"<Primary>F"},                            // 12 full screen
        {"<Primary><Alt>D"},                       // 13 dump pipeline
        {"<Primary>D"},                            // 14 run directory
        {"<Primary>comma"},                        // 15 preferences
        {"<Primary>T"},                            // 16 video offsets
    };
    return table;
}

// The optional fifth field, true here only for next-frame and dump-pipeline, is reaches_pipeline.
// The editor's start and end points have literal keys instead of rows of the shortcut table.
const std::vector<ActionSpec>& action_specs() {
    static const std::vector<ActionSpec> specs = {
        {"app.quit", accels(0), always, make<msg::Quit>},
        {"win.about", {}, always, make<msg::ShowAboutDialog>},
        {"win.create-report", {}, always, make<msg::CreateReportDialogOpen>},
        {"win.third-party-licenses", {}, always, make<msg::ShowThirdPartyLicensesDialog>},
        {"win.preferences", accels(15), always, make<msg::ShowPreferencesDialog>},
        {"win.video-offsets", accels(16), always, make<msg::ShowVideoOffsetsDialog>},
        {"win.file-chooser", accels(1), always, make<msg::FileChooserRequest>},
        {"win.toggle-playlist-visibility", accels(2), always, make<msg::TogglePlaylistVisibility>},
        {"win.toggle-play-pause", accels(3), not_error, make<msg::TogglePlayPause>},
        {"win.next-frame", accels(4), paused_or_playing, make<msg::NextFrame>, true},
        {"win.stop", {}, not_stopped, make<msg::Stop>},
        {"win.next-uri", accels(6), has_media, make<msg::Next>},
        {"win.prev-uri", accels(5), has_media, make<msg::Previous>},
        {"win.increase-volume", accels(7), always, make<msg::IncreaseVolume>},
        {"win.decrease-volume", accels(8), always, make<msg::DecreaseVolume>},
        {"win.reset-volume", {}, always, make<msg::ResetVolume>},
        {"win.increase-speed", accels(9), not_stopped, make<msg::IncreaseSpeed>},
        {"win.decrease-speed", accels(10), not_stopped, make<msg::DecreaseSpeed>},
        {"win.reset-speed", accels(11), not_stopped, make<msg::ResetSpeed>},
        {"win.toggle-full-screen", accels(12), always, make<msg::ToggleFullScreen>},
        {"win.open-proc-dir", accels(14), always, make<msg::OpenProcDir>},
        {"win.dump-pipeline", accels(13), not_stopped, make<msg::DumpPipeline>, true},
        {"win.editor-set-start-point", {"<Primary>A"}, always, make<msg::EditorSetStartPoint>},
        {"win.editor-set-end-point", {"<Primary>E"}, always, make<msg::EditorSetEndPoint>},
        {"win.editor-start", {}, always, make<msg::EditorStart>},
        {"win.editor-show-toggle", {"<Primary>C"}, not_stopped, make<msg::ToggleShowEditor>},
    };
    return specs;
}

// The same rule as stop: enabled in every state but Stopped.
bool audio_track_enabled(AppState state) { return not_stopped(state); }

std::vector<std::string> accels_outside_text_fields(const std::vector<std::string>& accels) {
    std::vector<std::string> kept;
    for (const std::string& accel : accels) {
        guint key = 0;
        GdkModifierType mods = GdkModifierType(0);
        // An accelerator that fails to parse is kept. Example: "<Primary>A" parses to Control with
        // a, which text fields use, so the editor's start point loses it while typing, while
        // "<Primary>O" is kept.
        if (gtk_accelerator_parse(accel.c_str(), &key, &mods) && typed_by_text_fields(gdk_keyval_to_lower(key), mods))
            continue;
        kept.push_back(accel);
    }
    return kept;
}

void AppActions::apply_rules(AppState state, bool player_waits) const {
    // An action is disabled when its rule rejects the state, or when the player waits and the
    // action reaches the pipeline.
    for (const Installed& installed : actions)
        g_simple_action_set_enabled(installed.action.get(),
                                    installed.enabled(state) && !(player_waits && installed.reaches_pipeline));
}

AppActions install_actions(GtkApplication* application, AdwApplicationWindow* window,
                           const platform::component::Sender<AppMsg>& sender) {
    AppActions result;
    for (const ActionSpec& spec : action_specs()) {
        const std::string full = spec.name;
        // rfind from position 0 can only match at the start, so this is a prefix test.
        const bool app_group = full.rfind("app.", 0) == 0;
        // Both "app." and "win." are four characters long, so substr(4) leaves the bare name the
        // action map expects; the full name is kept for the accelerators.
        auto action = Ref<GSimpleAction>::take(g_simple_action_new(full.substr(4).c_str(), nullptr));
        auto make_message = spec.message;
        SignalConnection activate =
            platform::gobj::connect(action.get(), "activate",
                                    [sender, make_message](GSimpleAction*, GVariant*) { sender.send(make_message()); });
        if (app_group)
            g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action.get()));
        else
            g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action.get()));
        // Installed with every accelerator of the spec, as if no text field had the focus.
        set_accels(application, spec, false);
        // The action, its rule, its activate connection and its pipeline flag stay together for
        // apply_rules.
        result.actions.push_back({std::move(action), spec.enabled, std::move(activate), spec.reaches_pipeline});
    }

    // The submenu's radio items compare their targets ("0", "1", "disable")
    // with this state, so the state holds a bare target, never a detailed name.
    result.audio_track = Ref<GSimpleAction>::take(
        g_simple_action_new_stateful("audio-track", G_VARIANT_TYPE_STRING, g_variant_new_string("0")));
    result.actions.push_back(
        {result.audio_track, audio_track_enabled,
         platform::gobj::connect(result.audio_track.get(), "activate", [sender](GSimpleAction* action, GVariant* p) {
             // A missing or non-string parameter is ignored, and the state stays as it was.
             if (!p || !g_variant_is_of_type(p, G_VARIANT_TYPE_STRING)) return;
             sender.send(msg::SwitchAudioTrack{g_variant_get_string(p, nullptr)});
             // The state is set to the chosen target after the message is sent, so the radio items
             // show the choice.
             g_simple_action_set_state(action, p);
         })});
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(result.audio_track.get()));

    // Application accelerators are seen before the focused widget: while a text
    // field has the focus, the keys it types with are taken off the actions.
    auto typing = result.typing;
    auto app_ref = Ref<GtkApplication>::ref(application);
    result.focus_changed =
        platform::gobj::connect(window, "notify::focus-widget", [typing, app_ref](GtkWindow* w, GParamSpec*) {
            const bool now = is_text_field(gtk_window_get_focus(w));
            // Only a change between text field and not resets the accelerators, so moving the
            // focus from one text field to another does nothing.
            if (now == *typing) return;
            *typing = now;
            ZLOG_TRACE(kTarget, "Text field focus: " + platform::display::boolean(now));
            // Every spec is set again, which restores the full lists when the focus leaves a text
            // field.
            for (const ActionSpec& spec : action_specs()) set_accels(app_ref.get(), spec, now);
        });
    return result;
}

}  // namespace zyr_player::app
