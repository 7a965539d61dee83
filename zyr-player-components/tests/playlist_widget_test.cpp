// The playlist in a real window: rows showing what discovery found, the
// placeholder, the header's buttons, keys and drag and drop on rows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/media.h"
#include "tests/support/temp_dir.h"
#include "zyr-player-components/tests/playlist_test_support.h"

namespace {

using namespace zyr_player_components::testing;
namespace media = zyr_test::media;

// The three kinds of file a user adds: a Matroska video with a recording
// date, an Ogg file without one and a file no demuxer reads.
struct Files {
    zyr_test::TempDir dir;
    std::filesystem::path dated = dir / "dated.mkv";
    std::filesystem::path ogg = media::audio_only();
    std::filesystem::path corrupt = media::corrupt();
    Files() {
        std::filesystem::copy_file(media::video(), dated);
        const std::string command =
            "mkvpropedit -q '" + dated.string() + "' --edit info --set date=2021-06-01T12:00:00Z";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
};

GtkWidget* visible_state(const PlaylistEntryModel& entry) { return gtk_stack_get_visible_child(entry.state_stack()); }

class PlaylistWidget : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("TZ", "XST-2", 1); }
};

TEST_F(PlaylistWidget, RowsShowDurationDateAndErrors) {
    Files files;
    PlaylistWindow w({files.dated.string(), files.ogg.string(), files.corrupt.string()});
    ASSERT_EQ(w.entries().size(), 3u);
    EXPECT_FALSE(gtk_widget_get_visible(w.model().status_page()));
    ASSERT_TRUE(run_until([&] { return w.settled(); }));

    const auto& dated = w.entry(0);
    EXPECT_EQ(label_text(dated.name_label()), "dated.mkv");
    EXPECT_EQ(tooltip(dated.name_label()), media::uri(files.dated));
    EXPECT_EQ(label_text(dated.second_label()), "0:00:03");
    EXPECT_EQ(label_text(dated.third_label()), "Tue, 1 Jun 2021 14:00:00 +0200");
    EXPECT_EQ(tooltip(dated.third_label()), "");
    EXPECT_EQ(visible_state(dated), GTK_WIDGET(dated.image()));

    const auto& ogg = w.entry(1);
    EXPECT_EQ(label_text(ogg.second_label()), "0:00:02");
    EXPECT_EQ(label_text(ogg.third_label()), "");
    EXPECT_EQ(visible_state(ogg), GTK_WIDGET(ogg.image()));

    const auto& corrupt = w.entry(2);
    ASSERT_TRUE(corrupt.data().error.has_value());
    const std::string error = corrupt.data().error->full();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(label_text(corrupt.third_label()), error);
    EXPECT_EQ(tooltip(corrupt.third_label()), error);
    EXPECT_EQ(label_text(corrupt.second_label()), "");
    EXPECT_EQ(visible_state(corrupt), GTK_WIDGET(corrupt.retry_button()));

    // The retry button fetches again: the spinner shows until the answer, then the button again.
    const auto before = corrupt.data().last_fetch;
    g_signal_emit_by_name(corrupt.retry_button(), "clicked");
    ASSERT_TRUE(run_until([&] { return corrupt.data().fetching; }));
    EXPECT_EQ(visible_state(corrupt), GTK_WIDGET(corrupt.spinner()));
    ASSERT_TRUE(run_until([&] { return w.settled(); }));
    EXPECT_EQ(corrupt.data().last_fetch, before + 1);
    EXPECT_EQ(visible_state(corrupt), GTK_WIDGET(corrupt.retry_button()));

    // Each applied answer reaches the playlist's parent as one update.
    EXPECT_TRUE(run_until([&] { return w.outputs().count("Changed(Updated)") == 4; }));
    EXPECT_EQ(w.outputs().count("Changed(Added)"), 1u);
}

TEST_F(PlaylistWidget, OnlyTheNewestAnswerIsApplied) {
    PlaylistWindow w({media::audio_only().string()});
    ASSERT_TRUE(run_until([&] { return w.settled(); }));
    const auto& entry = w.entry(0);
    const FetchId newest = entry.data().last_fetch;
    ASSERT_GE(newest, 1u);

    // A late answer to an older request arrives after the newest one.
    w.entries().send(0, playlist_entry_input::UpdateMetadataError{"late failure", newest - 1});
    w.entries().send(0, playlist_entry_input::SetDropState{DropState::Above});
    ASSERT_TRUE(run_until([&] { return !gtk_widget_has_css_class(entry.top_separator(), "spacer"); }));
    EXPECT_FALSE(entry.data().error.has_value());
    EXPECT_EQ(label_text(entry.second_label()), "0:00:02");

    w.entries().send(0, playlist_entry_input::UpdateMetadataError{"current failure", newest});
    ASSERT_TRUE(run_until([&] { return entry.data().error.has_value(); }));
    EXPECT_EQ(label_text(entry.third_label()), "current failure");
}

TEST_F(PlaylistWidget, PlaceholderRepeatAndRemoval) {
    PlaylistWindow w({});
    drain();
    EXPECT_TRUE(gtk_widget_get_visible(w.model().status_page()));
    EXPECT_FALSE(gtk_widget_get_visible(w.model().scrolled_window()));
    EXPECT_EQ(w.model().pool_threads().value_or(0), platform::worker_pool::available_parallelism(3));

    w.send(playlist_input::Add{{media::audio_only()}});
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_visible(w.model().scrolled_window()); }));
    EXPECT_FALSE(gtk_widget_get_visible(w.model().status_page()));

    GtkWidget* repeat = GTK_WIDGET(w.model().repeat_button());
    EXPECT_STREQ(gtk_widget_get_tooltip_text(repeat), "Repeat none");
    g_signal_emit_by_name(repeat, "clicked");
    ASSERT_TRUE(run_until([&] { return w.model().playlist().repeat() == RepeatMode::All; }));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(repeat), "Repeat all");
    EXPECT_STREQ(gtk_button_get_icon_name(GTK_BUTTON(repeat)), "arrow-repeat-all-filled");

    g_signal_emit_by_name(w.model().add_button(), "clicked");
    ASSERT_TRUE(run_until([&] { return w.outputs().count("FileChooserRequest") == 1; }));

    // The remove button removes the row; the empty list shows the placeholder again.
    w.entries().send(0, playlist_entry_input::Remove{w.entries().index(0)});
    ASSERT_TRUE(run_until([&] { return w.entries().size() == 0; }));
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_visible(w.model().status_page()); }));
    EXPECT_EQ(w.outputs().count("Changed(Removed)"), 1u);
}

// A long command line: the entries exist at once; only the rows in view and a
// few either side are built, a batch at a time in list order, and the others
// stand in at a built row's height; scrolling builds the rows that come into
// view. Files added meanwhile go after the others, and an entry removed before
// its row was built just goes.
TEST_F(PlaylistWidget, RowsAreBuiltAsTheyComeIntoView) {
    zyr_test::TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> expected;
    for (int i = 0; i < 120; ++i) {
        const std::string name = "clip_" + std::to_string(100 + i) + ".ogg";
        std::filesystem::create_symlink(media::audio_only(), dir / name);
        paths.push_back((dir / name).string());
        expected.push_back(name);
    }
    PlaylistWindow w(paths);
    ASSERT_EQ(w.entries().size(), 120u);
    EXPECT_FALSE(w.entry(0).built());
    EXPECT_GT(w.model().rows_waiting(), 0u);

    // The rows in view are built; those far below are not.
    ASSERT_TRUE(run_until([&] {
        return gtk_widget_get_height(w.entries().widget(0)) > 0 && w.entry(0).built() && w.model().rows_waiting() == 0;
    }));
    ASSERT_TRUE(rows_settled(w));
    EXPECT_FALSE(w.entry(119).built());
    std::size_t built = 0;
    while (built < w.entries().size() && w.entry(built).built()) ++built;
    EXPECT_GT(built, 10u);
    for (std::size_t p = built; p < w.entries().size(); ++p) EXPECT_FALSE(w.entry(p).built()) << p;
    const int row_height = gtk_widget_get_height(w.entries().widget(0));
    ASSERT_GT(row_height, 0);
    EXPECT_EQ(gtk_widget_get_height(w.entries().widget(100)), row_height);

    std::filesystem::create_symlink(media::audio_only(), dir / "added.ogg");
    w.send(playlist_input::Add{{dir / "added.ogg"}});
    ASSERT_FALSE(w.entry(118).built());
    w.entries().send(118, playlist_entry_input::Remove{w.entries().index(118)});
    expected.erase(expected.begin() + 118);
    expected.push_back("added.ogg");
    ASSERT_TRUE(run_until([&] { return w.entries().size() == 120; }));

    // Scrolled to the end, the last rows are built, with the height they stood in with.
    GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w.model().scrolled_window()));
    EXPECT_GE(gtk_adjustment_get_upper(scroll), 119.0 * row_height);
    gtk_adjustment_set_value(scroll, gtk_adjustment_get_upper(scroll));
    ASSERT_TRUE(run_until([&] { return w.entry(119).built() && w.model().rows_waiting() == 0; }));
    ASSERT_TRUE(rows_settled(w));
    EXPECT_EQ(gtk_widget_get_height(w.entries().widget(100)), row_height);
    // Under load a few more rows may be built on the way there (seen: the
    // twenty after the first view's margin); the row halfway down, far from
    // both views, never is.
    EXPECT_FALSE(w.entry(w.entries().size() / 2).built());
    for (std::size_t p = 100; p < 120; ++p) EXPECT_EQ(label_text(w.entry(p).name_label()), expected[p]) << p;
    // The list box holds the rows in the list's order.
    std::size_t p = 0;
    for (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(w.model().list_box())); row;
         row = gtk_widget_get_next_sibling(row), ++p)
        ASSERT_EQ(row, w.entries().widget(p)) << p;
    EXPECT_EQ(p, 120u);
}

// A row whose request waits for a worker shows the spinner standing still; it
// spins only while the discovery of its newest request runs.
TEST_F(PlaylistWidget, SpinnerSpinsOnlyWhileTheDiscoveryRuns) {
    init_playlist_tests();
    auto list = platform::gobj::Ref<GtkWidget>::ref_sink(gtk_list_box_new());
    // Nobody reads the row's requests, so no discovery runs unless the test says so.
    PlaylistComponentModel::Entries rows(list.get());
    rows.push_back(entry_for_path(media::audio_only()));
    rows.send(0, playlist_entry_input::BuildRow{});
    const PlaylistEntryModel& row = rows.get(0);
    ASSERT_TRUE(run_until([&] { return row.built() && row.data().fetching; }));
    EXPECT_EQ(visible_state(row), GTK_WIDGET(row.spinner()));
    EXPECT_FALSE(gtk_spinner_get_spinning(row.spinner()));

    const FetchId first = row.data().last_fetch;
    rows.send(0, playlist_entry_input::DiscoveryStarted{first});
    ASSERT_TRUE(run_until([&] { return gtk_spinner_get_spinning(row.spinner()); }));

    // A new request waits again; the start of the older one's discovery does not count.
    rows.send(0, playlist_entry_input::FetchMetadata{});
    rows.send(0, playlist_entry_input::DiscoveryStarted{first});
    rows.send(0, playlist_entry_input::Activate{});
    ASSERT_TRUE(run_until([&] { return row.data().active; }));
    EXPECT_EQ(row.data().last_fetch, first + 1);
    EXPECT_EQ(visible_state(row), GTK_WIDGET(row.spinner()));
    EXPECT_FALSE(gtk_spinner_get_spinning(row.spinner()));

    rows.send(0, playlist_entry_input::DiscoveryStarted{first + 1});
    ASSERT_TRUE(run_until([&] { return gtk_spinner_get_spinning(row.spinner()); }));
    rows.send(0, playlist_entry_input::UpdateMetadataError{"no such file", first + 1});
    ASSERT_TRUE(run_until([&] { return !row.data().fetching; }));
    EXPECT_FALSE(gtk_spinner_get_spinning(row.spinner()));
}

// GLib runs the main loop after the application's "shutdown" until nothing is
// ready; rows still waiting then are not built, or a long list would be built
// in full before the program could quit.
TEST_F(PlaylistWidget, RowsWaitingAtShutdownAreNotBuilt) {
    zyr_test::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 120; ++i) {
        const std::string name = "clip_" + std::to_string(100 + i) + ".ogg";
        std::filesystem::create_symlink(media::audio_only(), dir / name);
        paths.push_back((dir / name).string());
    }
    GApplication* app = g_application_new("com.velmora.PlaylistShutdownTest", G_APPLICATION_NON_UNIQUE);
    {
        PlaylistWindow w(paths);
        GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w.model().scrolled_window()));
        ASSERT_TRUE(run_until([&] {
            return w.entry(0).built() && gtk_adjustment_get_upper(scroll) > 2 * gtk_adjustment_get_page_size(scroll);
        }));
        // The rows at the end come into view and wait for their turn.
        gtk_adjustment_set_value(scroll, gtk_adjustment_get_upper(scroll));
        ASSERT_GT(w.model().rows_waiting(), 0u);

        g_signal_emit_by_name(app, "shutdown");
        while (g_main_context_iteration(nullptr, FALSE)) {}
        EXPECT_EQ(w.model().rows_waiting(), 0u);
        EXPECT_FALSE(w.entry(119).built());
    }
    g_object_unref(app);
}

// A long command line is added a batch per turn of the main loop. The batches
// still waiting at the application's shutdown are dropped, as GLib drains the
// main loop after "shutdown" and would otherwise add all of them before the
// program could quit.
TEST_F(PlaylistWidget, FilesWaitingAtShutdownAreNotAdded) {
    zyr_test::TempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < 2 * Playlist::kAddBatch + 5; ++i)
        paths.push_back((dir / ("clip_" + std::to_string(i) + ".ogg")).string());
    GApplication* app = g_application_new("com.velmora.PlaylistAddShutdownTest", G_APPLICATION_NON_UNIQUE);
    {
        PlaylistWindow w(paths);
        ASSERT_EQ(w.entries().size(), Playlist::kAddBatch);
        g_signal_emit_by_name(app, "shutdown");
        drain();
        EXPECT_EQ(w.entries().size(), Playlist::kAddBatch);
    }
    g_object_unref(app);
}

// The event controllers of a row, by type.
template <class T>
std::vector<T*> controllers(GtkWidget* widget, GType type) {
    std::vector<T*> found;
    GListModel* list = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        auto* c = g_list_model_get_item(list, i);
        if (G_TYPE_CHECK_INSTANCE_TYPE(c, type)) found.push_back(reinterpret_cast<T*>(c));
        g_object_unref(c);
    }
    g_object_unref(list);
    return found;
}

// The row's move target (the one that takes dragged rows) and its file target.
std::pair<GtkDropTarget*, GtkDropTarget*> drop_targets(GtkWidget* row) {
    GtkDropTarget *rows = nullptr, *files = nullptr;
    for (GtkDropTarget* t : controllers<GtkDropTarget>(row, GTK_TYPE_DROP_TARGET)) {
        if (gdk_content_formats_contain_gtype(gtk_drop_target_get_formats(t), GDK_TYPE_FILE_LIST))
            files = t;
        else
            rows = t;
    }
    return {rows, files};
}

gboolean emit_drop(GtkDropTarget* target, const GValue* value, double y) {
    gboolean accepted = FALSE;
    g_signal_emit_by_name(target, "drop", value, 10.0, y, &accepted);
    return accepted;
}

class RowDragAndDrop : public PlaylistWidget {
protected:
    void SetUp() override {
        w_ = std::make_unique<PlaylistWindow>(std::vector<std::string>{a_.string(), b_.string(), c_.string()});
        ASSERT_TRUE(
            run_until([&] { return w_->entry(2).built() && gtk_widget_get_height(w_->entries().widget(2)) > 0; }));
    }
    std::string order() const {
        std::string out;
        for (std::size_t p = 0; p < w_->entries().size(); ++p)
            out += (out.empty() ? "" : ",") + w_->entry(p).data().short_name;
        return out;
    }
    double upper(std::size_t p) const { return 1.0; }
    double lower(std::size_t p) const { return gtk_widget_get_height(w_->entries().widget(p)) - 1.0; }

    zyr_test::TempDir dir_;
    std::filesystem::path a_ = dir_ / "a.ogg", b_ = dir_ / "b.ogg", c_ = dir_ / "c.ogg";
    int made_ = [this] {
        for (const auto& p : {a_, b_, c_}) std::filesystem::copy_file(media::audio_only(), p);
        return 0;
    }();
    std::unique_ptr<PlaylistWindow> w_;
};

TEST_F(RowDragAndDrop, RowMoveTargetTakesOnlyRows) {
    auto [rows, files] = drop_targets(w_->entries().widget(0));
    ASSERT_TRUE(rows && files);
    GdkContentFormats* formats = gtk_drop_target_get_formats(rows);
    EXPECT_TRUE(gdk_content_formats_contain_gtype(formats, playlist_entry_index_get_type()));
    EXPECT_FALSE(gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST));
    EXPECT_FALSE(gdk_content_formats_contain_gtype(formats, G_TYPE_FILE));
    EXPECT_EQ(gtk_drop_target_get_actions(rows), GDK_ACTION_MOVE);
    EXPECT_EQ(gtk_drop_target_get_actions(files), GDK_ACTION_COPY);
}

TEST_F(RowDragAndDrop, RowDroppedOnTheLowerHalfLandsBelow) {
    // The drag content is what the dragged row's source prepares.
    auto sources = controllers<GtkDragSource>(w_->entries().widget(0), GTK_TYPE_DRAG_SOURCE);
    ASSERT_EQ(sources.size(), 1u);
    GdkContentProvider* provider = nullptr;
    g_signal_emit_by_name(sources[0], "prepare", 5.0, 5.0, &provider);
    ASSERT_TRUE(provider);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, playlist_entry_index_get_type());
    ASSERT_TRUE(gdk_content_provider_get_value(provider, &value, nullptr));

    // Onto itself: refused.
    EXPECT_FALSE(emit_drop(drop_targets(w_->entries().widget(0)).first, &value, lower(0)));
    // Onto the lower half of the last row: it ends just below it.
    EXPECT_TRUE(emit_drop(drop_targets(w_->entries().widget(2)).first, &value, lower(2)));
    ASSERT_TRUE(run_until([&] { return w_->outputs().count("Changed(Reordered)") == 1; }));
    EXPECT_EQ(order(), "b.ogg,c.ogg,a.ogg");
    g_value_unset(&value);
    g_object_unref(provider);
}

TEST_F(RowDragAndDrop, FilesDroppedOnARowAreAdded) {
    zyr_test::TempDir more;
    const auto x = more / "x.ogg", y = more / "y.ogg";
    std::filesystem::copy_file(media::audio_only(), x);
    std::filesystem::copy_file(media::audio_only(), y);
    GSList* list = nullptr;
    list = g_slist_append(list, g_file_new_for_path(x.c_str()));
    list = g_slist_append(list, g_file_new_for_path(y.c_str()));
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    g_value_take_boxed(&value, gdk_file_list_new_from_list(list));
    g_slist_free_full(list, g_object_unref);

    // The upper half of the first row inserts at the top, in the given order.
    EXPECT_TRUE(emit_drop(drop_targets(w_->entries().widget(0)).second, &value, upper(0)));
    ASSERT_TRUE(run_until([&] { return w_->entries().size() == 5; }));
    EXPECT_EQ(order(), "x.ogg,y.ogg,a.ogg,b.ogg,c.ogg");
    // The lower half of the last row appends.
    EXPECT_TRUE(emit_drop(drop_targets(w_->entries().widget(4)).second, &value, lower(4)));
    ASSERT_TRUE(run_until([&] { return w_->entries().size() == 7; }));
    EXPECT_EQ(order(), "x.ogg,y.ogg,a.ogg,b.ogg,c.ogg,x.ogg,y.ogg");
    g_value_unset(&value);

    // A single file without a local path is refused.
    GValue remote = G_VALUE_INIT;
    g_value_init(&remote, G_TYPE_FILE);
    g_value_take_object(&remote, g_file_new_for_uri("http://127.0.0.1:1/x.ogg"));
    EXPECT_FALSE(emit_drop(drop_targets(w_->entries().widget(0)).second, &remote, upper(0)));
    g_value_unset(&remote);
}

TEST_F(RowDragAndDrop, DeleteKeyRemovesTheRow) {
    auto keys = controllers<GtkEventControllerKey>(w_->entries().widget(1), GTK_TYPE_EVENT_CONTROLLER_KEY);
    ASSERT_EQ(keys.size(), 1u);
    gboolean handled = TRUE;
    g_signal_emit_by_name(keys[0], "key-pressed", GDK_KEY_a, 0u, GdkModifierType(0), &handled);
    EXPECT_FALSE(handled);
    g_signal_emit_by_name(keys[0], "key-pressed", GDK_KEY_Delete, 0u, GdkModifierType(0), &handled);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(run_until([&] { return w_->entries().size() == 2; }));
    EXPECT_EQ(order(), "a.ogg,c.ogg");
}

TEST_F(RowDragAndDrop, ActivatingARowPlaysIt) {
    g_signal_emit_by_name(w_->model().list_box(), "row-activated", w_->entries().widget(1));
    ASSERT_TRUE(run_until([&] { return w_->outputs().count("SwitchUri(" + media::uri(b_) + ")") == 1; }));
    const auto& b = w_->entry(1);
    ASSERT_TRUE(run_until([&] { return b.data().active && !b.data().fetching; }));
    EXPECT_EQ(visible_state(b), GTK_WIDGET(b.image()));
    EXPECT_STREQ(gtk_image_get_icon_name(b.image()), "play-large");
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(b.name_label()), "accent"));
}

}  // namespace
