// The editor panel's rules without a window: how a new start or end point
// moves the other one, the order of the points after the playlist moved, the
// texts the panel shows, and what the main window sends the panel when the
// playlist changed under its points.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/editor/model.h"

namespace zyr_player::ui::editor {
namespace {

using zyr_player_components::ui::playlist::PlaylistChange;

// Entries named by their place in a playlist of five; a sixth that was removed.
struct Playlist {
    // Five default-constructed indexes. position_of finds each with std::find, so a position is
    // the place of the first entry that compares equal.
    std::vector<PlaylistEntryIndex> entries = std::vector<PlaylistEntryIndex>(5);
    // Never stored in entries, so position_of maps it to PlaylistEntryIndex::removed.
    PlaylistEntryIndex removed;
    PositionOf position_of() const {
        // The lambda captures this. It must not outlive the Playlist, and later calls see any
        // change to entries, such as a swap.
        return [this](const PlaylistEntryIndex& index) {
            auto it = std::find(entries.begin(), entries.end(), index);
            return it == entries.end() ? PlaylistEntryIndex::removed : std::size_t(it - entries.begin());
        };
    }
    FileEditPoint at(std::size_t position, double time) const { return {entries[position], time}; }
    // "file:time" of a point, "-" when unset.
    std::string text(const std::optional<FileEditPoint>& p) const {
        if (!p) return "-";
        // A point whose entry is no longer in the list prints as "removed:time".
        const std::size_t at = position_of()(p->index);
        return (at == PlaylistEntryIndex::removed ? std::string("removed") : std::to_string(at)) + ":" +
               std::to_string(int(p->time));
    }
};

// Picks whether a step goes to set_start_point or set_end_point.
enum class Which { Start, End };

TEST(EditorPoints, ANewPointPullsTheOtherOneWhenTheyWouldCross) {
    struct Step {
        Which which;
        std::optional<std::pair<std::size_t, double>> point;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string start;  // after the steps, before any reordering
        std::string end;
    };
    // Cases are traced in positions counted from zero. In the first, the end is at 1:20, then a
    // start at 2:10 lies in a later file. The end keeps its file but takes the start's time,
    // giving 1:10. The second case mirrors this: the start keeps file 2 and takes 20.
    const Case cases[] = {
        {"start after the end's file: the end takes the start's time",
         {{Which::End, {{1, 20}}}, {Which::Start, {{2, 10}}}},
         "2:10",
         "1:10"},
        {"end before the start's file: the start takes the end's time",
         {{Which::Start, {{2, 10}}}, {Which::End, {{1, 20}}}},
         "2:20",
         "1:20"},
        {"same file, new end before the start: the start moves back to it",
         {{Which::Start, {{0, 30}}}, {Which::End, {{0, 10}}}},
         "0:10",
         "0:10"},
        {"same file, new start after the end: the end moves on to it",
         {{Which::End, {{0, 10}}}, {Which::Start, {{0, 30}}}},
         "0:30",
         "0:30"},
        {"same file in order: nothing moves", {{Which::Start, {{0, 10}}}, {Which::End, {{0, 30}}}}, "0:10", "0:30"},
        {"later file at an earlier time: nothing moves",
         {{Which::Start, {{0, 50}}}, {Which::End, {{3, 5}}}},
         "0:50",
         "3:5"},
        {"one point alone is kept as it is", {{Which::End, {{4, 7}}}}, "-", "4:7"},
        {"an end cleared stays cleared, the start kept",
         {{Which::Start, {{1, 3}}}, {Which::End, {{2, 9}}}, {Which::End, std::nullopt}},
         "1:3",
         "-"},
    };
    // Every case starts from a fresh playlist and empty points. The setters are applied in step
    // order, so the later step is the one that pulls the earlier point.
    for (const Case& c : cases) {
        Playlist list;
        EditPoints points;
        for (const Step& s : c.steps) {
            std::optional<FileEditPoint> p;
            // A step without a point leaves p empty, which clears that point.
            if (s.point) p = list.at(s.point->first, s.point->second);
            if (s.which == Which::Start)
                set_start_point(points, p, list.position_of());
            else
                set_end_point(points, p, list.position_of());
        }
        EXPECT_EQ(list.text(points.start), c.start) << c.name;
        EXPECT_EQ(list.text(points.end), c.end) << c.name;
    }
}

TEST(EditorPoints, OrderingSwapsPointsWhoseFilesAreTheWrongWayRound) {
    Playlist list;
    EditPoints points;
    // The edge case users meet: start in file 3 at 10 s, then the end in file 2 at 20 s.
    set_start_point(points, list.at(2, 10), list.position_of());
    set_end_point(points, list.at(1, 20), list.position_of());
    order_points(points, list.position_of());
    EXPECT_EQ(list.text(points.start), "1:20");
    EXPECT_EQ(list.text(points.end), "2:20");

    // The playlist reordered: the entries carry their points with them.
    std::swap(list.entries[1], list.entries[2]);
    order_points(points, list.position_of());
    EXPECT_EQ(list.text(points.start), "1:20");
    EXPECT_EQ(list.text(points.end), "2:20");

    // Points already in file order are left as they are.
    EditPoints in_order{list.at(0, 1), list.at(4, 2)};
    order_points(in_order, list.position_of());
    EXPECT_EQ(list.text(in_order.start), "0:1");
}

TEST(EditorPoints, ShowsTheFileCountedFromOneAndTheTimeInWholeSeconds) {
    Playlist list;
    struct Case {
        std::optional<std::size_t> position;
        std::optional<double> time;
        const char* file;
        const char* time_text;
    };
    // Positions show counted from one, and an empty position shows "0". Times are truncated, not
    // rounded: 59.999 shows 59 s, and 3723.5 gives 1 h 2 min 3 s. The hours are not padded, so
    // 36000 reads 10:00:00.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "0", "0:00:00.000000000"},
        {0, 5.7, "1", "0:00:05.000000000"},
        {2, 59.999, "3", "0:00:59.000000000"},
        {4, 3723.5, "5", "1:02:03.000000000"},
        {1, 36000.0, "2", "10:00:00.000000000"},
    };
    for (const Case& c : cases) {
        std::optional<FileEditPoint> point;
        if (c.time) point = list.at(*c.position, *c.time);
        // Both texts come as Pango markup in a monospace span.
        EXPECT_EQ(file_number_markup(c.position), std::string("<span font_desc=\"monospace\">") + c.file + "</span>");
        EXPECT_EQ(point_time_markup(point), std::string("<span font_desc=\"monospace\">") + c.time_text + "</span>");
    }
}

TEST(EditorPoints, TheCropIsTheFieldsRectangleWhicheverWayItPoints) {
    // Fields are origin plus size, so 100,50 with 640 by 480 ends at 740,530.
    EXPECT_EQ(crop_rect(100, 50, 640, 480), Rectangle({100, 50}, {740, 530}));
    EXPECT_EQ(crop_rect(100, 50, 0, 480).width(), 0.0);
    // A negative size reaches back from the origin. A width of -40 from x 100 gives the span 60 to
    // 100, and a height of -20 from y 50 gives 30 to 50.
    EXPECT_EQ(crop_rect(100, 50, -40, -20), Rectangle({60, 30}, {100, 50}));
}

// What the main window sends the panel for a playlist change, as text.
std::string repairs_text(const Playlist& list, PlaylistChange change, const EditPoints& points,
                         const std::vector<std::optional<double>>& durations) {
    // Pairs each entry, in playlist order, with its duration. nullopt stands for an unknown
    // duration.
    std::vector<PlaylistEntryInfo> entries;
    for (std::size_t i = 0; i < list.entries.size(); ++i) entries.push_back({list.entries[i], durations.at(i)});
    std::string out;
    // Each input becomes one token, joined with spaces. No inputs give an empty string, and any
    // other input type shows as "?".
    for (const EditorComponentInput& input : point_repairs(change, points, entries, list.position_of())) {
        if (!out.empty()) out += " ";
        if (auto* s = std::get_if<editor_input::SetStartPoint>(&input))
            out += "start=" + list.text(s->point);
        else if (auto* e = std::get_if<editor_input::SetEndPoint>(&input))
            out += "end=" + list.text(e->point);
        else if (std::holds_alternative<editor_input::Update>(input))
            out += "update";
        else
            out += "?";
    }
    return out;
}

TEST(EditorPoints, PlaylistChangesRepairThePoints) {
    // Durations by position. Position 2 has no known duration.
    const std::vector<std::optional<double>> durations = {60.0, 30.0, std::nullopt, 45.0, 90.0};
    struct Case {
        const char* name;
        PlaylistChange change;
        std::optional<std::pair<int, double>> start;  // -1: the removed entry
        std::optional<std::pair<int, double>> end;
        std::string expected;
    };
    // Removing the start's file moves the start to position 0 at time 0. Removing the end's file
    // moves the end to the last position at its duration, 90. Both are followed by an update. An
    // Updated change only pulls a point back to its file's duration, for example 40 to 30 at
    // position 1, and sends no update.
    const Case cases[] = {
        {"added", PlaylistChange::Added, {{0, 1}}, {{1, 2}}, "update"},
        {"reordered", PlaylistChange::Reordered, std::nullopt, std::nullopt, "update"},
        {"removed, both points kept", PlaylistChange::Removed, {{0, 1}}, {{4, 2}}, "update"},
        {"removed the start's file: the first file from 0",
         PlaylistChange::Removed,
         {{-1, 7}},
         {{3, 2}},
         "start=0:0 update"},
        {"removed the end's file: the last file at its duration",
         PlaylistChange::Removed,
         {{1, 7}},
         {{-1, 9}},
         "end=4:90 update"},
        {"updated: a start beyond its file's new duration goes back to it",
         PlaylistChange::Updated,
         {{1, 40}},
         {{4, 10}},
         "start=1:30"},
        {"updated: an end beyond its file's duration too", PlaylistChange::Updated, {{0, 10}}, {{3, 50}}, "end=3:45"},
        {"updated: a longer file changes nothing", PlaylistChange::Updated, {{0, 59}}, {{4, 89}}, ""},
        {"updated: an unknown duration changes nothing", PlaylistChange::Updated, {{2, 1000}}, std::nullopt, ""},
        {"updated: a removed entry is left to the removal", PlaylistChange::Updated, {{-1, 1000}}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        Playlist list;
        auto point = [&](const std::optional<std::pair<int, double>>& p) -> std::optional<FileEditPoint> {
            if (!p) return std::nullopt;
            // -1 stands for the entry that is no longer in the list.
            return FileEditPoint{p->first < 0 ? list.removed : list.entries[std::size_t(p->first)], p->second};
        };
        EXPECT_EQ(repairs_text(list, c.change, EditPoints{point(c.start), point(c.end)}, durations), c.expected)
            << c.name;
    }
}

TEST(EditorPoints, RemovingEveryFileClearsBothPoints) {
    Playlist list;
    // Both points refer to the removed entry. With the list then emptied, there is no first or
    // last file to move them to.
    const EditPoints points{FileEditPoint{list.removed, 3}, FileEditPoint{list.removed, 9}};
    list.entries.clear();
    // Both points are cleared, then an update follows.
    EXPECT_EQ(repairs_text(list, PlaylistChange::Removed, points, {}), "start=- end=- update");
}

}  // namespace
}  // namespace zyr_player::ui::editor
