// The main window's actions under Xvfb: every action with its accelerators,
// the enable rules by AppState, the main menu, the audio-track submenu, and
// text fields that keep their own keys.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/app/actions.h"
#include "src/app/menus.h"
#include "tests/app_harness.h"
#include "tests/support/media.h"

namespace zyr_player::app {
namespace {

using namespace testing;
using S = AppState;
namespace media = zyr_test::media;

// All seven AppState values, so the rule test checks every state.
const std::vector<AppState> kAllStates = {S::SwitchingToNext, S::SwitchingToPrevious, S::Stopped, S::Paused,
                                          S::Playing,         S::Buffering,           S::Error};

// Copies GTK's NULL-terminated list, in the order GTK stores it, then frees it.
std::vector<std::string> accels_of(GtkApplication* application, const std::string& action) {
    std::vector<std::string> out;
    char** accels = gtk_application_get_accels_for_action(application, action.c_str());
    for (char** a = accels; *a; ++a) out.emplace_back(*a);
    g_strfreev(accels);
    return out;
}

// What GTK stores for an accelerator as written in the table.
std::string normalised(const std::string& accel) {
    guint key = 0;
    GdkModifierType mods{};
    // An accelerator that does not parse fails the test and is named in the message.
    EXPECT_TRUE(gtk_accelerator_parse(accel.c_str(), &key, &mods)) << accel;
    char* name = gtk_accelerator_name(key, mods);
    std::string out(name);
    g_free(name);
    return out;
}

struct ActionRow {
    std::string name;
    std::vector<std::string> accels;
    std::set<AppState> enabled_in;  // empty: always
};

// An empty set stands for "enabled in every state", as expected_enabled reads it.
const std::set<AppState> kAlways{};
const std::set<AppState> kNotError{S::SwitchingToNext, S::SwitchingToPrevious, S::Stopped, S::Paused, S::Playing,
                                   S::Buffering};
const std::set<AppState> kNotStopped{S::SwitchingToNext, S::SwitchingToPrevious, S::Paused,
                                     S::Playing,         S::Buffering,           S::Error};
const std::set<AppState> kPausedOrPlaying{S::Paused, S::Playing};
const std::set<AppState> kWithMedia{S::Paused, S::Playing, S::Buffering, S::Error};

// The expected set of installed actions, each with its accelerators in order and the states it is
// enabled in.
const std::vector<ActionRow> kActions = {
    {"app.quit", {"<Primary>Q"}, kAlways},
    {"win.about", {}, kAlways},
    {"win.create-report", {}, kAlways},
    {"win.third-party-licenses", {}, kAlways},
    {"win.preferences", {"<Primary>comma"}, kAlways},
    {"win.video-offsets", {"<Primary>T"}, kAlways},
    {"win.file-chooser", {"<Primary>O"}, kAlways},
    {"win.toggle-playlist-visibility", {"<Primary>B"}, kAlways},
    {"win.toggle-play-pause", {"space", "AudioPlay", "<Primary>space"}, kNotError},
    {"win.next-frame", {"<Primary><Alt>Right"}, kPausedOrPlaying},
    {"win.stop", {}, kNotStopped},
    {"win.next-uri", {"<Primary>Right", "AudioNext"}, kWithMedia},
    {"win.prev-uri", {"<Primary>Left", "AudioPrev"}, kWithMedia},
    {"win.increase-volume", {"<Primary>Up"}, kAlways},
    {"win.decrease-volume", {"<Primary>Down"}, kAlways},
    {"win.reset-volume", {}, kAlways},
    {"win.increase-speed", {"<Primary><Alt>plus"}, kNotStopped},
    {"win.decrease-speed", {"<Primary><Alt>minus"}, kNotStopped},
    {"win.reset-speed", {"<Primary><Alt>0"}, kNotStopped},
    {"win.toggle-full-screen", {"<Primary>F"}, kAlways},
    {"win.open-proc-dir", {"<Primary>D"}, kAlways},
    {"win.dump-pipeline", {"<Primary><Alt>D"}, kNotStopped},
    {"win.audio-track", {}, kNotStopped},
    {"win.editor-set-start-point", {"<Primary>A"}, kAlways},
    {"win.editor-set-end-point", {"<Primary>E"}, kAlways},
    {"win.editor-start", {}, kAlways},
    {"win.editor-show-toggle", {"<Primary>C"}, kNotStopped},
};

// An empty set is true for every state; otherwise the state must be in the set.
bool expected_enabled(const ActionRow& row, AppState state) {
    return row.enabled_in.empty() || row.enabled_in.count(state) > 0;
}

class AppActionsTest : public ::testing::Test {
protected:
    // Removing the stored preferences starts each test from the defaults, for example a revealed
    // side pane.
    void SetUp() override {
        init_app_tests();
        std::filesystem::remove(preferences_file());
    }
};

TEST_F(AppActionsTest, EveryActionWithItsAccelerators) {
    AppHarness h;
    for (const ActionRow& row : kActions) {
        SCOPED_TRACE(row.name);
        // A missing action ends the test here, before its accelerators are read.
        ASSERT_NE(h.action(row.name), nullptr);
        std::vector<std::string> expected;
        // The table is written by hand but compared with GTK's own form, and order counts in the
        // vector comparison.
        for (const std::string& a : row.accels) expected.push_back(normalised(a));
        EXPECT_EQ(accels_of(h.application(), row.name), expected);
    }
    // Nothing else is installed.
    EXPECT_EQ(action_specs().size() + 1, kActions.size());
}

// Needs no window: it checks the rule functions against the table directly.
TEST_F(AppActionsTest, EnableRulesByAppState) {
    for (AppState state : kAllStates) {
        SCOPED_TRACE(std::string(app_state_name(state)));
        for (const ActionSpec& spec : action_specs()) {
            // Every spec must have a row in the table; a missing one stops the test and names the
            // spec.
            const auto row =
                std::find_if(kActions.begin(), kActions.end(), [&](const ActionRow& r) { return r.name == spec.name; });
            ASSERT_NE(row, kActions.end()) << spec.name;
            EXPECT_EQ(spec.enabled(state), expected_enabled(*row, state)) << spec.name;
        }
        // The audio-track rule is checked apart from the specs: enabled in every state but
        // Stopped.
        EXPECT_EQ(audio_track_enabled(state), state != S::Stopped);
    }
}

TEST_F(AppActionsTest, RulesFollowTheStateInTheWindow) {
    AppHarness h;
    ASSERT_TRUE(h.wait_for_player());
    h.send(msg::ShowPlaylist{true});
    ASSERT_EQ(h.model().state(), S::Stopped);
    // In Stopped, every action must follow its Stopped rule.
    for (const ActionRow& row : kActions) EXPECT_EQ(h.enabled(row.name), expected_enabled(row, S::Stopped)) << row.name;

    // No previous state, a new state of Playing.
    h.child_event(child::PlayerStateChanged{std::nullopt, child::PlaybackState::Playing});
    ASSERT_TRUE(run_until([&] { return h.model().state() == S::Playing; }));
    // Lets the pending updates reach the actions' enabled flags before they are read.
    h.settle();
    for (const ActionRow& row : kActions) EXPECT_EQ(h.enabled(row.name), expected_enabled(row, S::Playing)) << row.name;

    // Next: next frame and the file actions wait for the player's next state, stop stays.
    h.activate("win.next-uri");
    ASSERT_TRUE(run_until([&] { return h.model().state() == S::SwitchingToNext; }));
    EXPECT_FALSE(h.enabled("win.next-uri"));
    EXPECT_FALSE(h.enabled("win.next-frame"));
    EXPECT_TRUE(h.enabled("win.stop"));
    EXPECT_TRUE(h.enabled("win.toggle-play-pause"));
}

// While the player waits for its engine (a file to start, or a stop), its
// pipeline may be in a state change that never ends: what the player would
// carry out in that pipeline from the main thread is not offered, in any state.
TEST_F(AppActionsTest, WhatReachesThePipelineWaitsForThePlayer) {
    AppHarness h;
    ASSERT_TRUE(h.wait_for_player());
    h.child_event(child::PlayerStateChanged{std::nullopt, child::PlaybackState::Paused});
    ASSERT_TRUE(run_until([&] { return h.model().state() == S::Paused; }));
    h.settle();
    ASSERT_TRUE(h.enabled("win.next-frame"));
    ASSERT_TRUE(h.enabled("win.dump-pipeline"));

    // While the player awaits its engine, only next-frame and dump-pipeline turn off; every other
    // action keeps its Paused rule.
    h.child_event(child::PlayerAwaiting{true});
    h.settle();
    EXPECT_FALSE(h.enabled("win.next-frame"));
    EXPECT_FALSE(h.enabled("win.dump-pipeline"));
    for (const ActionRow& row : kActions) {
        if (row.name != "win.next-frame" && row.name != "win.dump-pipeline") {
            EXPECT_EQ(h.enabled(row.name), expected_enabled(row, S::Paused)) << row.name;
        }
    }

    // Once the wait ends, both are offered again without any change of AppState.
    h.child_event(child::PlayerAwaiting{false});
    h.settle();
    EXPECT_TRUE(h.enabled("win.next-frame"));
    EXPECT_TRUE(h.enabled("win.dump-pipeline"));
}

TEST_F(AppActionsTest, ActionsQueueTheirMessages) {
    AppHarness h;
    AdwFlap* flap = h.model().widgets().flap.get();
    // The pane is revealed at start because the preferences file was removed in SetUp.
    ASSERT_TRUE(adw_flap_get_reveal_flap(flap));
    h.activate("win.toggle-playlist-visibility");
    EXPECT_TRUE(run_until([&] { return !adw_flap_get_reveal_flap(flap); }));
    // The preference follows the side pane's own report.
    EXPECT_TRUE(run_until([&] { return !h.model().preferences().showFlap; }));

    h.activate("win.video-offsets");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(h.model().video_offsets().audio_spin_button())));
    EXPECT_TRUE(
        run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(h.model().video_offsets().audio_spin_button())); }));

    // The stored volume follows the player's report.
    h.activate("win.decrease-volume");
    // One step down from the start volume is expected to land at 0.9, compared within 1e-9 because
    // it is a floating-point value.
    EXPECT_TRUE(run_until([&] { return std::abs(h.model().volume() - 0.9) < 1e-9; }));
}

// The labels and targets of a menu's items; a submenu or section shows as its label and "{...}".
std::vector<std::string> items(GMenuModel* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        char* label = nullptr;
        char* action = nullptr;
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        GVariant* target = g_menu_model_get_item_attribute_value(menu, i, G_MENU_ATTRIBUTE_TARGET, nullptr);
        std::string line = std::string(label ? label : "") + (action ? " -> " + std::string(action) : "");
        if (target) {
            // The target is read as a string; the audio-track items carry targets such as "0" or
            // "disable".
            line += "::" + std::string(g_variant_get_string(target, nullptr));
            g_variant_unref(target);
        }
        for (const char* link : {G_MENU_LINK_SUBMENU, G_MENU_LINK_SECTION}) {
            if (GMenuModel* sub = g_menu_model_get_item_link(menu, i, link)) {
                line += " {";
                for (const std::string& s : items(sub)) line += s + "; ";
                line += "}";
                // Each link comes back as a new reference, so it is released after the recursion.
                g_object_unref(sub);
            }
        }
        g_free(label);
        g_free(action);
        out.push_back(line);
    }
    return out;
}

TEST_F(AppActionsTest, MainMenu) {
    AppHarness h;
    // With no media, the audio-track submenu has no items and shows as "Audio track {}".
    const std::vector<std::string> expected = {
        "Add file(s) -> win.file-chooser",
        "Play/Pause -> win.toggle-play-pause",
        "Stop -> win.stop",
        "Next frame -> win.next-frame",
        "Previous file -> win.prev-uri",
        "Next file -> win.next-uri",
        "Show/Hide editor -> win.editor-show-toggle",
        "Show/Hide playlist -> win.toggle-playlist-visibility",
        "Volume {Increase -> win.increase-volume; Reset -> win.reset-volume; Decrease -> win.decrease-volume; }",
        "Audio track {}",
        "Speed {Increase -> win.increase-speed; Reset -> win.reset-speed; Decrease -> win.decrease-speed; }",
        "Full screen -> win.toggle-full-screen",
        " {Video offsets... -> win.video-offsets; Preferences... -> win.preferences; Create Report... -> "
        "win.create-report; About ZYR Player... -> win.about; Third party licenses... -> win.third-party-licenses; "
        "Quit -> app.quit; }",
    };
    EXPECT_EQ(items(G_MENU_MODEL(h.model().main_menu())), expected);
}

std::string audio_state(AppHarness& h) {
    // The action's state is a string: a stream index such as "0", or "disable".
    GVariant* state = g_action_get_state(h.action("win.audio-track"));
    std::string out = g_variant_get_string(state, nullptr);
    g_variant_unref(state);
    return out;
}

TEST_F(AppActionsTest, AudioTrackSubmenuFollowsTheMedia) {
    const auto two = media_info(media::uri(media::two_audio_streams()), 2);
    const auto one = media_info(media::uri(media::video()), 1);
    ASSERT_TRUE(two && one);
    AppHarness h;
    ASSERT_TRUE(h.wait_for_player());
    GMenuModel* menu = G_MENU_MODEL(h.model().audio_track_menu());
    int changes = 0;
    // Counts items-changed emissions, to show later that the submenu is not rebuilt. The + turns
    // the captureless lambda into a plain function pointer for G_CALLBACK.
    g_signal_connect(menu, "items-changed",
                     G_CALLBACK(+[](GMenuModel*, int, int, int, gpointer c) { ++*static_cast<int*>(c); }), &changes);
    const std::string disable = "Disable -> win.audio-track::disable; ";

    h.child_event(child::PlayerStateChanged{std::nullopt, child::PlaybackState::Playing});
    h.child_event(child::PlayerMediaInfoUpdated{two, 1});
    // The whole track list is one section, so the menu has a single item.
    ASSERT_TRUE(run_until([&] { return items(menu).size() == 1; }));
    const auto with_two = items(menu);
    ASSERT_EQ(with_two.size(), 1u);
    const std::string label = "2 channels (44100Hz) - [English]";
    // Disable comes first, then one item per stream with targets 0 and 1; both test streams share
    // the same label.
    EXPECT_EQ(with_two[0], " {" + disable + label + " -> win.audio-track::0; " + label + " -> win.audio-track::1; }");
    EXPECT_EQ(audio_state(h), "0");
    EXPECT_TRUE(h.enabled("win.audio-track"));
    // rfind(..., 0) == 0 is a prefix test: while media plays, the title starts with "ZYR Player -
    // ".
    EXPECT_EQ(h.model().title().rfind("ZYR Player - ", 0), 0u) << h.model().title();

    // The user picks the second stream: the item is marked.
    h.activate("win.audio-track", g_variant_new_string("1"));
    EXPECT_EQ(audio_state(h), "1");

    // The same media reported again leaves the submenu and the mark alone.
    const int before = changes;
    // Same media with the same number: the count of changes must not move.
    h.child_event(child::PlayerMediaInfoUpdated{two, 1});
    EXPECT_EQ(changes, before);
    EXPECT_EQ(audio_state(h), "1");

    // New media plays its first stream, and the submenu says so.
    h.child_event(child::PlayerMediaInfoUpdated{one, 2});
    // The wait's result is not checked here; the expectations below decide.
    run_until([&] { return audio_state(h) == "0"; });
    EXPECT_EQ(items(menu), std::vector<std::string>{" {" + disable + label + " -> win.audio-track::0; }"});
    EXPECT_EQ(audio_state(h), "0");

    // Switched off, audio stays off on the next media.
    h.activate("win.audio-track", g_variant_new_string("disable"));
    // Newer media must not turn a disabled audio track back on.
    h.child_event(child::PlayerMediaInfoUpdated{two, 3});
    EXPECT_EQ(audio_state(h), "disable");

    // After a stop only "Disable" is left, and the action waits for media.
    h.child_event(child::PlaylistStateChanged{child::PlaylistState::Stopped});
    h.child_event(child::PlayerStateChanged{child::PlaybackState::Playing, child::PlaybackState::Stopped});
    run_until([&] { return h.model().state() == S::Stopped; });
    h.settle();
    EXPECT_EQ(items(menu), std::vector<std::string>{" {" + disable + "}"});
    EXPECT_FALSE(h.enabled("win.audio-track"));
    EXPECT_EQ(h.model().title(), "ZYR Player");
}

// The criticals GLib and GTK log while it lives; every message still goes on to
// the handler that was in place (those of this program take no data).
class CriticalLog {
public:
    // Installs itself as GLib's default log handler and keeps the old one; the destructor puts
    // that one back. Copying is deleted, since two copies would restore the handler twice.
    CriticalLog() : previous_(g_log_set_default_handler(&CriticalLog::handle, this)) {}
    ~CriticalLog() { g_log_set_default_handler(previous_, nullptr); }
    CriticalLog(const CriticalLog&) = delete;
    CriticalLog& operator=(const CriticalLog&) = delete;
    const std::vector<std::string>& messages() const { return messages_; }

private:
    static void handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
        auto* log = static_cast<CriticalLog*>(self);
        // The level is a flag mask, so the critical bit is tested with &.
        if (level & G_LOG_LEVEL_CRITICAL) log->messages_.push_back(std::string(domain ? domain : "") + ": " + message);
        log->previous_(domain, level, message, nullptr);
    }
    GLogFunc previous_;
    std::vector<std::string> messages_;
};

TEST_F(AppActionsTest, TextFieldsKeepTheirOwnKeys) {
    const std::vector<std::string> all = {"space",         "AudioPlay",           "<Primary>space",
                                          "<Primary>A",    "<Primary>c",          "<Primary>Left",
                                          "<Primary>Down", "<Primary><Alt>Right", "<Primary>Q"};
    // Of these, accels_outside_text_fields keeps AudioPlay, <Primary>space, <Primary><Alt>Right
    // and <Primary>Q, and drops space, <Primary>A, <Primary>c, <Primary>Left and <Primary>Down.
    EXPECT_EQ(accels_outside_text_fields(all),
              (std::vector<std::string>{"AudioPlay", "<Primary>space", "<Primary><Alt>Right", "<Primary>Q"}));

    AppHarness h;
    GtkWidget* entry = gtk_entry_new();
    // The entry is added only to have a text field that can take the focus.
    gtk_box_append(h.model().widgets().main_box.get(), entry);
    auto actions_for = [&](const char* accel) {
        char** names = gtk_application_get_actions_for_accel(h.application(), accel);
        std::vector<std::string> out;
        for (char** n = names; *n; ++n) out.emplace_back(*n);
        g_strfreev(names);
        return out;
    };
    ASSERT_EQ(actions_for("space"), std::vector<std::string>{"win.toggle-play-pause"});
    CriticalLog criticals;
    // The focus can land on a widget inside the entry, so a descendant counts too. The grab is
    // retried until the focus gets there.
    ASSERT_TRUE(run_until([&] {
        gtk_widget_grab_focus(entry);
        GtkWidget* focus = gtk_window_get_focus(h.window());
        return focus && (focus == entry || gtk_widget_is_ancestor(focus, entry));
    }));
    h.settle();
    EXPECT_TRUE(actions_for("space").empty());
    EXPECT_TRUE(actions_for("<Primary>a").empty());
    EXPECT_TRUE(actions_for("<Primary>c").empty());
    EXPECT_TRUE(actions_for("<Primary>Right").empty());
    EXPECT_TRUE(actions_for("<Primary>Up").empty());
    EXPECT_EQ(actions_for("AudioPlay"), std::vector<std::string>{"win.toggle-play-pause"});
    // Primary+O stays bound while an entry has the focus: the file chooser keeps its key.
    EXPECT_EQ(actions_for("<Primary>o"), std::vector<std::string>{"win.file-chooser"});

    // Focus elsewhere: the window's keys are back.
    gtk_widget_grab_focus(GTK_WIDGET(h.model().widgets().play_pause.get()));
    h.settle();
    EXPECT_EQ(actions_for("space"), std::vector<std::string>{"win.toggle-play-pause"});
    EXPECT_EQ(actions_for("<Primary>Right"), std::vector<std::string>{"win.next-uri"});
    // Moving the focus into and out of the entry must log no critical from GLib or GTK.
    EXPECT_EQ(criticals.messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zyr_player::app
