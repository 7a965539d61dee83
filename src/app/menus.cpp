/*
 * Builds the window's main menu model and keeps its audio-track submenu in step with the current
 * media. Items are GMenu entries that point at window actions, with localized labels and a
 * shortcut attribute looked up from the action specs. The caller creates the audio-track submenu,
 * passes it into build_main_menu, and later refills it through update_audio_track_menu whenever
 * the track list differs from the stored one.
 */
#include "src/app/menus.h"

#include <string_view>

#include "src/app/actions.h"
#include "src/localization/localization.h"

namespace zyr_player::app {

using localization::tr;

std::string audio_track_label(GstPlayAudioInfo* stream) {
    // The channel count and sample rate go to the translation as doubles. The language is added
    // only when the stream reports one, and it selects the message variant that names it.
    platform::fluent::Args args{{"channels", double(gst_play_audio_info_get_channels(stream))},
                                {"sample_rate", double(gst_play_audio_info_get_sample_rate(stream))}};
    const char* language = gst_play_audio_info_get_language(stream);
    if (!language) return tr("audio-stream", args);
    args.emplace("language", std::string(language));
    return tr("audio-stream-with-language", args);
}

std::vector<std::pair<int, std::string>> audio_tracks(GstPlayMediaInfo* info) {
    std::vector<std::pair<int, std::string>> tracks;
    if (!info) return tracks;
    // Indexes count the audio streams from 0 in GStreamer's order; they become the win.audio-track
    // targets built in update_audio_track_menu.
    int index = 0;
    for (GList* l = gst_play_media_info_get_audio_streams(info); l; l = l->next)
        tracks.emplace_back(index++, audio_track_label(GST_PLAY_AUDIO_INFO(l->data)));
    return tracks;
}

namespace {

// The window's first accelerator of `action`, if it has one.
const char* primary_accel(const char* action) {
    // A linear search over the specs. An action with no spec, or with an empty accelerator list,
    // gets no shortcut shown.
    for (const ActionSpec& spec : action_specs())
        if (std::string_view(spec.name) == action) return spec.accels.empty() ? nullptr : spec.accels.front().c_str();
    return nullptr;
}

// The item names its shortcut itself rather than following the application's
// accelerators: those are taken off while a text field has the focus, and
// GTK 4.8 frees a menu item's key handler twice when its shortcut goes away.
void append(GMenu* menu, const char* label_id, const char* action) {
    auto item = Ref<GMenuItem>::take(g_menu_item_new(tr(label_id).c_str(), action));
    if (const char* accel = primary_accel(action)) g_menu_item_set_attribute(item.get(), "accel", "s", accel);
    g_menu_append_item(menu, item.get());
}

Ref<GMenu> step_submenu(const char* increase, const char* reset, const char* decrease) {
    auto menu = Ref<GMenu>::take(g_menu_new());
    append(menu.get(), "increase", increase);
    append(menu.get(), "reset", reset);
    append(menu.get(), "decrease", decrease);
    return menu;
}

}  // namespace

Ref<GMenu> build_main_menu(GMenu* audio_track_menu) {
    auto menu = Ref<GMenu>::take(g_menu_new());
    GMenu* m = menu.get();
    append(m, "add-files", "win.file-chooser");
    append(m, "toggle-play-pause", "win.toggle-play-pause");
    append(m, "stop", "win.stop");
    append(m, "next-frame", "win.next-frame");
    append(m, "previous-uri", "win.prev-uri");
    append(m, "next-uri", "win.next-uri");
    append(m, "toggle-editor-visibility", "win.editor-show-toggle");
    append(m, "toggle-playlist-visibility", "win.toggle-playlist-visibility");
    // Volume and speed share the same increase, reset and decrease layout.
    auto volume = step_submenu("win.increase-volume", "win.reset-volume", "win.decrease-volume");
    g_menu_append_submenu(m, tr("volume").c_str(), G_MENU_MODEL(volume.get()));
    g_menu_append_submenu(m, tr("audio-track").c_str(), G_MENU_MODEL(audio_track_menu));
    auto speed = step_submenu("win.increase-speed", "win.reset-speed", "win.decrease-speed");
    g_menu_append_submenu(m, tr("speed").c_str(), G_MENU_MODEL(speed.get()));
    append(m, "toggle-full-screen", "win.toggle-full-screen");

    // The last six items go in an unlabelled section of their own, appended after the playback
    // items.
    auto section = Ref<GMenu>::take(g_menu_new());
    append(section.get(), "video-offsets", "win.video-offsets");
    append(section.get(), "preferences-dialog", "win.preferences");
    append(section.get(), "create-report", "win.create-report");
    append(section.get(), "about", "win.about");
    append(section.get(), "third-party-licenses", "win.third-party-licenses");
    append(section.get(), "quit", "app.quit");
    g_menu_append_section(m, nullptr, G_MENU_MODEL(section.get()));
    return menu;
}

bool update_audio_track_menu(GMenu* menu, std::vector<std::pair<int, std::string>>& stored,
                             std::vector<std::pair<int, std::string>> tracks) {
    // An unchanged list returns false and leaves the menu alone. Otherwise, the contents become a
    // disable item followed by one item per track, with targets such as win.audio-track::0, and
    // true is returned.
    if (tracks == stored) return false;
    auto items = Ref<GMenu>::take(g_menu_new());
    g_menu_append(items.get(), tr("disable").c_str(), "win.audio-track::disable");
    for (const auto& [index, label] : tracks)
        g_menu_append(items.get(), label.c_str(), ("win.audio-track::" + std::to_string(index)).c_str());
    // The submenu's contents are replaced rather than the submenu itself, because the main menu
    // already holds this GMenu.
    g_menu_remove_all(menu);
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(items.get()));
    stored = std::move(tracks);
    return true;
}

}  // namespace zyr_player::app
