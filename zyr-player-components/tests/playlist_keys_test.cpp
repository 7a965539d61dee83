// The playlist under the real keyboard (xdotool) on an X server of the test's
// own: Delete on the focused row, and End on a long list, with rows built or
// not yet built.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/media.h"
#include "tests/support/private_display.h"
#include "tests/support/temp_dir.h"
#include "zyr-player-components/tests/playlist_test_support.h"

namespace {

using namespace zyr_player_components::testing;
namespace media = zyr_test::media;
using zyr_test::xdotool;

// `count` links to one short Ogg file, named clip_00.ogg, clip_01.ogg, ...
std::vector<std::string> clips(const zyr_test::TempDir& dir, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const std::string name = (i < 10 ? "clip_0" : "clip_") + std::to_string(i) + ".ogg";
        std::filesystem::create_symlink(media::audio_only(), dir / name);
        paths.push_back((dir / name).string());
    }
    return paths;
}

std::string names(const PlaylistWindow& w) {
    std::string out;
    for (std::size_t p = 0; p < w.entries().size(); ++p) out += (out.empty() ? "" : ",") + w.entry(p).data().short_name;
    return out;
}

// The position of the row holding the keyboard focus, if any.
std::optional<std::size_t> focused_row(const PlaylistWindow& w) {
    GtkWidget* list = GTK_WIDGET(w.model().list_box());
    for (GtkWidget* widget = gtk_root_get_focus(GTK_ROOT(w.window())); widget; widget = gtk_widget_get_parent(widget))
        if (gtk_widget_get_parent(widget) == list) {
            const int index = gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(widget));
            return index >= 0 ? std::optional<std::size_t>(index) : std::nullopt;
        }
    return std::nullopt;
}

GtkAdjustment* scroll(const PlaylistWindow& w) {
    return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w.model().scrolled_window()));
}

// Where the row at `p` starts, from the top of the view.
double row_top_in_view(const PlaylistWindow& w, std::size_t p) {
    graphene_point_t at;
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    if (!gtk_widget_compute_point(w.entries().widget(p), GTK_WIDGET(w.model().list_box()), &origin, &at)) return NAN;
    return at.y - gtk_adjustment_get_value(scroll(w));
}

// The row at `p` lies wholly in the view.
bool row_in_view(const PlaylistWindow& w, std::size_t p) {
    const double top = row_top_in_view(w, p);
    const double page = gtk_adjustment_get_page_size(scroll(w));
    return top >= 0 && top + gtk_widget_get_height(w.entries().widget(p)) <= page;
}

bool view_at_end(const PlaylistWindow& w) {
    GtkAdjustment* a = scroll(w);
    return gtk_adjustment_get_value(a) + gtk_adjustment_get_page_size(a) >= gtk_adjustment_get_upper(a) - 0.5;
}

// Presses `key` on the real keyboard, the window focused, and has the key's
// event waiting on GDK's connection when this returns.
void press(const PlaylistWindow& w, const std::string& key) {
    std::string id = xdotool({"search", "--onlyvisible", "--pid", std::to_string(getpid())});
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());
    xdotool({"windowfocus", "--sync", id});
    xdotool({"key", key});
    gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(w.window())));
}

// Clicks the row at `p` with the real pointer, as a user picks a row.
void click_row(const PlaylistWindow& w, std::size_t p) {
    std::string id = xdotool({"search", "--onlyvisible", "--pid", std::to_string(getpid())});
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());
    graphene_point_t at;
    const graphene_point_t inside = GRAPHENE_POINT_INIT(20, 20);
    ASSERT_TRUE(gtk_widget_compute_point(w.entries().widget(p), GTK_WIDGET(w.window()), &inside, &at));
    double x = 0, y = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(w.window()), &x, &y);
    xdotool(
        {"mousemove", "--window", id, std::to_string(std::lround(at.x + x)), std::to_string(std::lround(at.y + y))});
    xdotool({"click", "1"});
}

// The row at `p` is shown as the one the next Delete removes: selected, and
// with the focus ring drawn.
bool shown_as_focused(const PlaylistWindow& w, std::size_t p) {
    GtkListBoxRow* selected = gtk_list_box_get_selected_row(w.model().list_box());
    return selected && gtk_list_box_row_get_index(selected) == static_cast<int>(p) &&
           gtk_widget_has_visible_focus(w.entries().widget(p));
}

class PlaylistKeys : public testing::Test {
protected:
    static void SetUpTestSuite() { zyr_test::use_private_display(); }
};

// Delete removes the focused row and leaves the focus on the row that took
// its place (the one before, when the last went), shown there as it was on the
// removed row, with the view where it was: pressed again and again, it removes
// the rows that follow in turn.
TEST_F(PlaylistKeys, DeleteLeavesTheFocusOnTheRowThatTookItsPlace) {
    struct Case {
        const char* what;
        const char* reach;  // the key that brings the focus from the first row to the one to delete, or a click on it
        std::size_t start;  // where the focus is then
    };
    const std::vector<Case> cases = {
        {"the third row, clicked", nullptr, 2},
        {"the last row after End", "End", 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zyr_test::TempDir dir;
        PlaylistWindow w(clips(dir, 30));
        ASSERT_TRUE(rows_settled(w));
        if (c.reach) {
            gtk_widget_grab_focus(w.entries().widget(0));
            press(w, c.reach);
        } else {
            click_row(w, c.start);
        }
        ASSERT_TRUE(run_until([&] { return focused_row(w) == c.start; }));
        ASSERT_TRUE(rows_settled(w));
        const bool at_end = view_at_end(w);
        const double value = gtk_adjustment_get_value(scroll(w));

        std::vector<std::string> expected;
        for (std::size_t p = 0; p < w.entries().size(); ++p) expected.push_back(w.entry(p).data().short_name);
        for (int n = 0; n < 5; ++n) {
            const std::size_t focus = std::min(c.start, expected.size() - 1);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(focus));
            press(w, "Delete");
            ASSERT_TRUE(run_until([&] { return w.entries().size() == expected.size(); }, 10.0)) << n;
            ASSERT_TRUE(rows_settled(w));
            std::string want;
            for (const auto& name : expected) want += (want.empty() ? "" : ",") + name;
            EXPECT_EQ(names(w), want) << n;
            const std::size_t next = std::min(c.start, expected.size() - 1);
            EXPECT_EQ(focused_row(w), next) << n;
            EXPECT_TRUE(shown_as_focused(w, next)) << n;
            EXPECT_TRUE(row_in_view(w, next)) << n;
            if (at_end) {
                EXPECT_TRUE(view_at_end(w)) << n;
            } else {
                EXPECT_EQ(gtk_adjustment_get_value(scroll(w)), value) << n;
            }
        }
    }
}

// A row scrolled into view takes keys before its widgets are built.
TEST_F(PlaylistKeys, DeleteWorksOnARowNotBuiltYet) {
    zyr_test::TempDir dir;
    PlaylistWindow w(clips(dir, 120));
    ASSERT_TRUE(rows_settled(w));
    ASSERT_FALSE(w.entry(110).built());
    // The view follows the focus to the row; its widgets come later, in the builder's turn.
    gtk_widget_grab_focus(w.entries().widget(110));
    ASSERT_EQ(focused_row(w), 110u);
    ASSERT_FALSE(w.entry(110).built());
    const std::string gone = w.entry(110).data().short_name;
    press(w, "Delete");
    ASSERT_TRUE(run_until([&] { return w.entries().size() == 119; }, 10.0));
    EXPECT_EQ(names(w).find(gone), std::string::npos);
}

// The rows that are not built yet stand in at a guessed height until a built
// row has been measured. A view moved before that is kept to: once the
// heights are known, the focused row is where it was in the view, and a view
// at the end of the list is still at its end.
TEST_F(PlaylistKeys, TheFocusedRowKeepsItsPlaceWhenTheRowHeightIsLearnt) {
    struct Case {
        const char* what;
        const char* key;    // pressed on the first row, or
        std::size_t focus;  // the row given the focus
    };
    const std::vector<Case> cases = {
        {"End", "End", 199},
        {"a row in the middle", nullptr, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zyr_test::TempDir dir;
        PlaylistWindow w(clips(dir, 200));
        // The first rows are built and laid out beside rows standing in, whose
        // height the builder has not corrected yet (it runs after the frame).
        const auto laid_out_unlearnt = [&] {
            const int built = gtk_widget_get_height(w.entries().widget(0));
            const int standing = gtk_widget_get_height(w.entries().widget(180));
            return w.entry(0).built() && built > 0 && standing > 0 && built != standing;
        };
        ASSERT_TRUE(run_until(laid_out_unlearnt));
        if (c.key) {
            gtk_widget_grab_focus(w.entries().widget(0));
            press(w, c.key);
        } else {
            gtk_widget_grab_focus(w.entries().widget(c.focus));
        }
        // A key is handled before the builder's next turn, which waits for
        // everything of a higher priority.
        ASSERT_TRUE(run_until([&] { return focused_row(w) == c.focus; }));
        ASSERT_TRUE(laid_out_unlearnt()) << "the height was learnt before the view moved";
        const double top = row_top_in_view(w, c.focus);
        ASSERT_TRUE(row_in_view(w, c.focus));

        ASSERT_TRUE(rows_settled(w));
        EXPECT_EQ(gtk_widget_get_height(w.entries().widget(180)), gtk_widget_get_height(w.entries().widget(0)));
        EXPECT_EQ(focused_row(w), c.focus);
        EXPECT_TRUE(row_in_view(w, c.focus));
        EXPECT_NEAR(row_top_in_view(w, c.focus), top, 3.0);
        EXPECT_EQ(view_at_end(w), c.key != nullptr);
    }
}

}  // namespace
