/*
 * Builds the main window component: App's constructor loads the preferences, launches every child
 * component and wires each child's outputs through a from_* mapping into App's own messages. Child
 * outputs go to the command sender as AppChildMsg, while the file chooser, the problem-report
 * dialog and the crop overlay feed the input sender with AppMsg. Construction order matters: the
 * preferences come first because the dialog and the widgets read them, the overlay precedes the
 * player that takes its handlers, and the widgets follow the children whose widgets they embed.
 * The close-request handler turns a window close into a Quit message until ReadyToExit says
 * otherwise.
 */
#include "src/app/app.h"

#include "platform/component/overloaded.h"
#include "platform/log/log.h"
#include "src/app/about.h"
#include "src/app/media_types.h"
#include "src/app/menus.h"
#include "src/localization/localization.h"

namespace zyr_player::app {

namespace {

using localization::tr;
using platform::component::Builder;
using platform::component::DialogCancel;
using platform::component::OpenDialog;
using platform::component::OpenDialogAccept;
using platform::component::OpenDialogResponse;
using platform::component::OpenDialogSettings;
using platform::component::Overloaded;
namespace playlist = zyr_player_components::ui::playlist;
namespace message_dialog = zyr_player_components::ui::message_dialog;
namespace video_offsets = zyr_player_components::ui::video_offsets_dialog;
namespace player = zyr_player_components::ui::player;

// Each output of the player view becomes the player event of the same name.
AppChildMsg from_player(player::PlayerComponentOutput output) {
    namespace out = player::player_output;
    // std::visit needs a lambda for every alternative, so a new player output without an overload
    // here fails to compile; the lambdas take non-const references so they can move errors and
    // infos out of the by-value output.
    return std::visit(
        Overloaded{
            [](out::Initialized& o) -> AppChildMsg { return child::PlayerInitialized{std::move(o.error)}; },
            [](out::MediaInfoUpdated& o) -> AppChildMsg {
                // The load id travels with the info so the audio-track menu can tell a fresh load
                // of the same file from the one it was built for.
                return child::PlayerMediaInfoUpdated{std::move(o.info), o.load};
            },
            [](out::DurationChanged& o) -> AppChildMsg { return child::PlayerDurationChanged{o.seconds}; },
            [](out::PositionUpdated& o) -> AppChildMsg { return child::PlayerPositionUpdated{o.seconds}; },
            [](out::SeekDone&) -> AppChildMsg { return child::PlayerSeekDone{}; },
            [](out::EndOfStream& o) -> AppChildMsg { return child::PlayerEndOfStream{std::move(o.uri)}; },
            [](out::StateChanged& o) -> AppChildMsg {
                return child::PlayerStateChanged{o.old_state, o.new_state};
            },
            [](out::VolumeChanged& o) -> AppChildMsg { return child::PlayerVolumeChanged{o.volume}; },
            [](out::SpeedChanged& o) -> AppChildMsg { return child::PlayerSpeedChanged{o.speed}; },
            [](out::AudioVideoOffsetChanged& o) -> AppChildMsg {
                return child::PlayerAudioVideoOffsetChanged{o.offset};
            },
            [](out::SubtitleVideoOffsetChanged& o) -> AppChildMsg {
                return child::PlayerSubtitleVideoOffsetChanged{o.offset};
            },
            [](out::Warning& o) -> AppChildMsg { return child::PlayerWarning{std::move(o.error)}; },
            [](out::Error& o) -> AppChildMsg { return child::PlayerError{std::move(o.error)}; },
            [](out::Awaiting& o) -> AppChildMsg {
                // The kind of wait is reduced to a flag: anything other than Awaited::Nothing
                // counts as waiting, which is what disables the pipeline-reaching actions.
                return child::PlayerAwaiting{o.awaited != player::Awaited::Nothing};
            },
        },
        output);
}

// Each output of the playlist becomes the playlist event of the same name.
AppChildMsg from_playlist(playlist::PlaylistComponentOutput output) {
    namespace out = playlist::playlist_output;
    return std::visit(Overloaded{
                          [](out::Changed& o) -> AppChildMsg { return child::PlaylistChanged{o.change}; },
                          [](out::SwitchUri& o) -> AppChildMsg { return child::PlaylistSwitchUri{std::move(o.uri)}; },
                          [](out::EndOfPlaylist&) -> AppChildMsg { return child::PlaylistEndOfPlaylist{}; },
                          [](out::StateChanged& o) -> AppChildMsg { return child::PlaylistStateChanged{o.state}; },
                          [](out::FileChooserRequest&) -> AppChildMsg { return child::PlaylistFileChooserRequest{}; },
                      },
                      output);
}

// Each preferences-dialog request becomes the preferences event of the same name; the decoder name
// is moved out of the output.
AppChildMsg from_preferences(ui::preferences::PreferencesComponentOutput output) {
    namespace out = ui::preferences::preferences_msg;
    return std::visit(
        Overloaded{
            [](out::SetColorScheme& o) -> AppChildMsg { return child::PreferencesSetColorScheme{o.scheme}; },
            [](out::SetAutoPlay& o) -> AppChildMsg { return child::PreferencesSetAutoPlay{o.auto_play}; },
            [](out::SetDecoderRank& o) -> AppChildMsg {
                return child::PreferencesSetDecoderRank{std::move(o.name), o.rank};
            },
        },
        output);
}

// A switch rather than a visit, since the message dialog outputs a plain enum.
AppChildMsg from_message_dialog(message_dialog::MessageDialogOutput output) {
    switch (output) {
        case message_dialog::MessageDialogOutput::CreateReport: return child::MessageDialogCreateReport{};
        case message_dialog::MessageDialogOutput::QuitApp: return child::MessageDialogQuitApp{};
    }
    // Reached only if the value is outside both enumerators; such a value is treated as a request
    // to quit.
    return child::MessageDialogQuitApp{};
}

AppChildMsg from_video_offsets(video_offsets::VideoOffsetsComponentOutput output) {
    namespace out = video_offsets::video_offsets_output;
    return std::visit(Overloaded{
                          [](out::AudioVideoOffsetChanged& o) -> AppChildMsg {
                              return child::VideoOffsetsDialogAudioVideoOffsetChanged{o.offset};
                          },
                          [](out::SubtitleVideoOffsetChanged& o) -> AppChildMsg {
                              return child::VideoOffsetsDialogSubtitleVideoOffsetChanged{o.offset};
                          },
                      },
                      output);
}

// Yields an AppMsg rather than an AppChildMsg because the file chooser is forwarded to the input
// sender; accepting carries all chosen paths, cancelling becomes FileChooserIgnore.
AppMsg from_file_chooser(OpenDialogResponse response) {
    return std::visit(
        Overloaded{
            [](OpenDialogAccept& accept) -> AppMsg { return msg::FileChooserAccept{std::move(accept.paths)}; },
            [](DialogCancel&) -> AppMsg { return msg::FileChooserIgnore{}; },
        },
        response);
}

// The crop overlay's requests are App's own messages of the same names.
AppMsg from_editor_state(application::editor::state::EditorEvent event) {
    namespace es = application::editor::state;
    // The overlay's cut rectangle is copied into the message; update and redraw requests carry
    // nothing.
    return std::visit(Overloaded{
                          [](es::EditorUpdate&) -> AppMsg { return msg::EditorUpdate{}; },
                          [](es::EditorRedrawRequest&) -> AppMsg { return msg::EditorRedrawRequest{}; },
                          [](es::EditorUpdateCutRect& e) -> AppMsg { return msg::EditorUpdateCutRect{e.rect}; },
                      },
                      event);
}

// Each output of the editor panel becomes the editor event of the same name. A
// finished render switches auto play on, so playback resumes as before the edit.
AppChildMsg from_editor(ui::editor::EditorComponentOutput output) {
    namespace out = ui::editor::editor_output;
    return std::visit(
        Overloaded{
            [](out::XChanged& o) -> AppChildMsg { return child::EditorXChanged{o.value}; },
            [](out::YChanged& o) -> AppChildMsg { return child::EditorYChanged{o.value}; },
            [](out::WidthChanged& o) -> AppChildMsg { return child::EditorWidthChanged{o.value}; },
            [](out::HeightChanged& o) -> AppChildMsg { return child::EditorHeightChanged{o.value}; },
            [](out::RequestStartPoint&) -> AppChildMsg { return child::EditorRequestStartPoint{}; },
            [](out::RequestEndPoint&) -> AppChildMsg { return child::EditorRequestEndPoint{}; },
            [](out::RequestCutAreaAdjustment&) -> AppChildMsg { return child::EditorRequestCutAreaAdjustment{}; },
            [](out::RequestStart&) -> AppChildMsg { return child::EditorRequestStart{}; },
            [](out::Done&) -> AppChildMsg { return child::PreferencesSetAutoPlay{true}; },
            [](out::Error& o) -> AppChildMsg { return child::EditorError{std::move(o.error)}; },
        },
        output);
}

// Auto-start waits for the problem-report window to close, however it closes.
AppMsg from_problem_report_dialog(zyr_investigator::problem_report_dialog::ProblemReportDialogOutput) {
    // The output's value is ignored: every close produces the same message.
    return msg::ProblemReportDialogClosed{};
}

// The files the installed demuxers play, then everything.
std::vector<Ref<GtkFileFilter>> media_file_filters() {
    // The media filter combines MIME types and file suffixes; the second filter matches every name
    // with "*", and the list order is the order the dialog offers them.
    const MediaTypes types = supported_media_types();
    return {platform::component::file_filter(tr("media-files"), types.mime_types, {}, types.suffixes),
            platform::component::file_filter(tr("all-files"), {}, {"*"})};
}

}  // namespace

AdwApplicationWindow* App::init_root() {
    // Only the bare window is created here; the constructor fills it once the framework hands it
    // back.
    return ADW_APPLICATION_WINDOW(g_object_new(ADW_TYPE_APPLICATION_WINDOW, nullptr));
}

App::App(AppInit init, AdwApplicationWindow* window, const ComponentSender<App>& sender)
    : decoders_(video_decoders()), uris_(std::move(init.uris)), compositor_(std::move(init.compositor)) {
    GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window));
    // A window not yet attached to an application falls back to the process's default application,
    // which the actions and widgets are installed on.
    if (!application) application = GTK_APPLICATION(g_application_get_default());

    LoadedPreferences loaded = load_preferences(decoders_);
    preferences_.emplace(std::move(loaded.manager));
    // A problem while loading is sent as a Warning message rather than shown from inside the
    // constructor.
    if (loaded.warning) sender.input(msg::Warning{std::move(*loaded.warning)});
    // Applied before any widget is built, so the first frame already uses the saved scheme.
    apply_color_scheme(preferences_->data.colorScheme);

    // The playlist starts with the URIs given at launch; its outputs arrive as playlist events
    // through from_playlist.
    playlist_ =
        Builder<playlist::PlaylistComponentModel>().launch(uris_).forward(sender.command_sender(), from_playlist);

    // Values as loaded: building the dialog reports nothing back.
    preferences_dialog_ = Builder<ui::preferences::PreferencesComponentModel>()
                              .transient_for(GTK_WINDOW(window))
                              .launch(ui::preferences::PreferencesComponentInit{
                                  zyr_player_components::ui::codec_ranking::clone_decoder_entries(decoders_),
                                  preferences_->data.autoPlay, preferences_->data.colorScheme})
                              .forward(sender.command_sender(), from_preferences);

    // The overlay reports through the input sender it captures by value, so its events reach
    // update as App messages.
    editor_overlay_.emplace([input = sender.input_sender()](application::editor::state::EditorEvent event) {
        input.send(from_editor_state(std::move(event)));
    });
    player::PlayerComponentInit player_init;
    // The player view draws the overlay and feeds it pointer events, which is why the overlay must
    // exist before this point.
    player_init.draw_callback = editor_overlay_->draw_callback();
    player_init.drag_controller = editor_overlay_->drag_controller();
    player_init.motion_controller = editor_overlay_->motion_controller();
    player_init.video_stream_combiner = compositor_;
    // The compositor factory, accurate seeking, the on-screen display and the load bound from
    // AppInit (20000 ms unless main sets another) configure the player.
    player_init.accurate_seek = true;
    player_init.show_osd = true;
    player_init.load_bound = init.player_load_bound;
    player_ = Builder<player::PlayerComponentModel>()
                  .launch(std::move(player_init))
                  .forward(sender.command_sender(), from_player);

    message_dialog_ = Builder<message_dialog::MessageDialog>()
                          .transient_for(GTK_WINDOW(window))
                          .launch({})
                          .forward(sender.command_sender(), from_message_dialog);

    // Created before the close-request handler, which captures it only weakly.
    ready_to_exit_ = std::make_shared<ReadyToExit>();

    // Both report dialogs learn their parent window when they are presented.
    const zyr_investigator::report_dialog_frame::ReportDialogInit report_init{"ZYR Player", "zyr_player"};
    // Its close reaches App as ProblemReportDialogClosed, which the auto-start waits for.
    problem_report_dialog_ = Builder<zyr_investigator::problem_report_dialog::ProblemReportDialog>()
                                 .launch(report_init)
                                 .forward(sender.input_sender(), from_problem_report_dialog);
    // Detached: nothing is forwarded from this dialog, so App gets no messages from it.
    create_report_dialog_ =
        Builder<zyr_investigator::create_report_dialog::CreateReportDialog>().launch(report_init).detach();

    // Multiple files may be picked, folders are not, and the dialog is modal over the main window.
    file_chooser_ = Builder<OpenDialog>()
                        .transient_for(GTK_WINDOW(window))
                        .launch(OpenDialogSettings{.multiple = true,
                                                   .folder_mode = false,
                                                   .create_folders = false,
                                                   .modal = true,
                                                   .filters = media_file_filters()})
                        .forward(sender.input_sender(), from_file_chooser);

    video_offsets_ = Builder<video_offsets::VideoOffsetsComponentModel>()
                         .transient_for(GTK_WINDOW(window))
                         .launch(video_offsets::VideoOffsetsInit{10, 0})
                         .forward(sender.command_sender(), from_video_offsets);

    // The about window is a plain widget kept by reference, not a component controller.
    about_ = build_about_window(GTK_WINDOW(window));
    licenses_ = Builder<zyr_tessel_components::third_party_licenses_dialog::ThirdPartyLicensesComponentModel>()
                    .transient_for(GTK_WINDOW(window))
                    .launch({})
                    .detach();

    editor_ = Builder<ui::editor::EditorComponentModel>()
                  .launch(std::monostate{})
                  .forward(sender.command_sender(), from_editor);

    // The audio-track submenu is made first and embedded in the main menu, so later refills of it
    // show up in the menu without rebuilding the menu.
    audio_track_menu_ = Ref<GMenu>::take(g_menu_new());
    main_menu_ = build_main_menu(audio_track_menu_.get());

    ChildWidgets children;
    children.playlist = GTK_WIDGET(playlist_.widget());
    children.player = GTK_WIDGET(player_.widget());
    children.editor = GTK_WIDGET(editor_.widget());
    // Built only after the children launched, since it embeds their widgets, and given the
    // preferences for the initial layout.
    widgets_ = build_widgets(application, window, preferences_->data, G_MENU_MODEL(main_menu_.get()), children,
                             sender.input_sender());
    // The drop hint shows only while the playlist starts out empty.
    gtk_widget_set_visible(GTK_WIDGET(widgets_.drop_hint.get()), playlist_.model().entries().empty());

    // Files dropped on the video go to the playlist.
    playback_drop_target_ = Ref<GtkDropTarget>::ref(playlist::playlist_file_drop_target(playlist_.sender()));
    gtk_widget_add_controller(GTK_WIDGET(widgets_.playback_page.get()),
                              GTK_EVENT_CONTROLLER(playback_drop_target_.get()));

    // Installed after the widgets; "quit" goes on the application and every other action on the
    // window.
    actions_ = install_actions(application, window, sender.input_sender());
    // Starts as the window size saved in the preferences.
    applied_window_size_ = {preferences_->data.windowSize.width, preferences_->data.windowSize.height};

    // Closing the window asks to quit: playback stops and the size is saved first.
    close_request_ = platform::gobj::connect(
        window, "close-request",
        [ready = std::weak_ptr<ReadyToExit>(ready_to_exit_), input = sender.input_sender()](GtkWindow*) -> gboolean {
            // Once App is gone the weak pointer is empty and FALSE lets GTK close the window
            // normally.
            auto flag = ready.lock();
            if (!flag) return FALSE;
            {
                std::lock_guard lock(flag->lock);
                // After shutdown marks the flag ready, the close goes through; the mutex guards
                // the flag, which is shared with other code.
                if (flag->ready) return FALSE;
            }
            input.send(msg::Quit{});
            // TRUE stops this close: the window stays open while the Quit message stops playback
            // and saves the size.
            return TRUE;
        });
}

}  // namespace zyr_player::app
