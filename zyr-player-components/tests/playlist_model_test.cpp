// The playlist's logic without widgets: entries are plain records, the
// playlist's own queue is drained after each input as the mailbox would.
#include "zyr-player-components/src/ui/playlist/model.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

using namespace zyr_player_components::ui::playlist;
namespace in = playlist_input;

// A row as the fake list keeps it: its handle, its data and every message the playlist sent to it.
struct FakeRow {
    PlaylistEntryIndex index;
    PlaylistEntryData data;
    std::vector<PlaylistEntryInput> inbox;
};

// PlaylistRows over a plain vector. Positions are vector indexes, a handle is found by a linear
// search with ==, and at() throws on a bad position instead of reading past the end.
class FakeRows : public PlaylistRows {
public:
    std::vector<FakeRow> rows;

    std::size_t size() const override { return rows.size(); }
    const PlaylistEntryIndex& index(std::size_t p) const override { return rows.at(p).index; }
    // Returns the first row whose handle compares equal, or nullopt once that row has been
    // removed.
    std::optional<std::size_t> position(const PlaylistEntryIndex& index) const override {
        for (std::size_t p = 0; p < rows.size(); ++p)
            if (rows[p].index == index) return p;
        return std::nullopt;
    }
    const PlaylistEntryData& data(std::size_t p) const override { return rows.at(p).data; }
    void insert(std::size_t p, PlaylistEntryInit init) override {
        // Each new row gets a default-built handle and data made by from_init, with an empty
        // inbox.
        rows.insert(rows.begin() + p, FakeRow{PlaylistEntryIndex(), PlaylistEntryData::from_init(std::move(init)), {}});
    }
    void remove(std::size_t p) override { rows.erase(rows.begin() + p); }
    // The row is taken out first and then inserted at `to`, so `to` is its final position: moving
    // 0 to 2 in a,b,c leaves b,c,a.
    void move_to(std::size_t from, std::size_t to) override {
        FakeRow row = std::move(rows.at(from));
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + to, std::move(row));
    }
    void swap(std::size_t a, std::size_t b) override { std::swap(rows.at(a), rows.at(b)); }
    // Every message is kept in the inbox, so tests such as the fetch test can read back what each
    // row received.
    void send(std::size_t p, PlaylistEntryInput message) override {
        auto& row = rows.at(p);
        // The part of the entry's update the playlist relies on.
        if (std::holds_alternative<playlist_entry_input::Activate>(message)) row.data.active = true;
        if (std::holds_alternative<playlist_entry_input::Deactivate>(message)) row.data.active = false;
        row.inbox.push_back(std::move(message));
    }
};

// Records what the playlist reports, as short strings.
class Fixture : public PlaylistEffects {
public:
    // The playlist is told whether it starts empty. The rows are put straight into the fake list,
    // so building the fixture reports nothing.
    explicit Fixture(std::vector<std::string> names) : playlist(names.empty()) {
        for (const auto& name : names) rows.insert(rows.size(), PlaylistEntryInit{"file:///" + name, name, {}});
    }

    // Follow-up inputs go to the back of the deque, where send(), or a test that drains the queue
    // itself, picks them up.
    void queue(PlaylistComponentInput input) override { queued.push_back(std::move(input)); }
    void output(PlaylistComponentOutput o) override {
        // Each output becomes one log string. The last branch takes every variant not named above
        // and logs it as FileChooserRequest.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, playlist_output::Changed>)
                    log.push_back("Changed(" + std::string(playlist_change_name(v.change)) + ")");
                else if constexpr (std::is_same_v<T, playlist_output::SwitchUri>)
                    log.push_back("SwitchUri(" + v.uri + ")");
                else if constexpr (std::is_same_v<T, playlist_output::EndOfPlaylist>)
                    log.push_back("EndOfPlaylist");
                else if constexpr (std::is_same_v<T, playlist_output::StateChanged>)
                    log.push_back("StateChanged(" + std::string(playlist_state_name(v.state)) + ")");
                else
                    log.push_back("FileChooserRequest");
            },
            o);
    }
    // Logs the change and passes the state straight back, so the playlist already knows it by the
    // next input.
    void show_placeholder(bool empty) override {
        log.push_back(empty ? "Placeholder(true)" : "Placeholder(false)");
        // The command result comes back through the framework's command channel.
        playlist.set_placeholder(empty);
    }
    // Only the URI is logged; no metadata job is started.
    void fetch_metadata(in::FetchMetadataForUri request) override { log.push_back("Fetch(" + request.uri + ")"); }

    // Handles one input and everything it queued, in order.
    void send(PlaylistComponentInput input) {
        // The queue is first in, first out: anything queued during an update runs after the
        // current input and before inputs queued later.
        queued.push_back(std::move(input));
        while (!queued.empty()) {
            auto next = std::move(queued.front());
            queued.pop_front();
            playlist.update(std::move(next), rows, *this);
        }
    }

    // rows.index uses at(), so a position past the end throws std::out_of_range.
    const PlaylistEntryIndex& at(std::size_t p) const { return rows.index(p); }
    std::string order() const {
        std::string out;
        // Short names joined by commas, for example "a,x.mkv,b".
        for (const auto& row : rows.rows) out += (out.empty() ? "" : ",") + row.data.short_name;
        return out;
    }
    std::string active() const {
        // Gives "none" when the playlist has no active entry, and "dangling" when its handle
        // matches no row.
        if (!playlist.active()) return "none";
        auto p = rows.position(*playlist.active());
        return p ? rows.data(*p).short_name : "dangling";
    }
    // Exactly one entry shows itself active, and it is the playlist's active one.
    std::string shown_active() const {
        // Joins every row marked active. Two marked rows give "a,b", which can't equal a single
        // name, so the tests catch it.
        std::string out;
        for (const auto& row : rows.rows)
            if (row.data.active) out += (out.empty() ? "" : ",") + row.data.short_name;
        return out.empty() ? "none" : out;
    }

    // The component under test; each update() call gets the fake rows and this fixture as its
    // effects.
    Playlist playlist;
    FakeRows rows;
    // Inputs the playlist queued that have not been handled yet. Tests that call update() directly
    // read and reorder this queue.
    std::deque<PlaylistComponentInput> queued;
    std::vector<std::string> log;
};

// One table row: the entries the fixture starts with, the setup and act steps, the reports act
// must produce, and the order and active entry it must leave.
struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::function<void(Fixture&)> setup;  // not recorded
    std::function<void(Fixture&)> act;
    std::vector<std::string> reports;
    std::string order;   // after the act
    std::string active;  // after the act
};

// Lets gtest print a failing parameter by its name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Switching goes by handle, taken from the row now at position p.
void play(Fixture& f, std::size_t p) { f.send(in::Switch{f.at(p)}); }
void nothing(Fixture&) {}

// Setup runs without being recorded. Only act's reports are compared, and order and active are
// read after act.
const Case kCases[] = {
    {"StartOnEmptyDoesNothing", {}, nothing, [](Fixture& f) { f.send(in::Start{}); }, {}, "", "none"},
    {"StartSwitchesToTheFirst",
     {"a", "b"},
     [](Fixture& f) { play(f, 1); },
     [](Fixture& f) { f.send(in::Start{}); },
     {"SwitchUri(file:///a)"},
     "a,b",
     "a"},
    {"NextGoesOn",
     {"a", "b"},
     [](Fixture& f) { play(f, 0); },
     [](Fixture& f) { f.send(in::Next{}); },
     {"SwitchUri(file:///b)"},
     "a,b",
     "b"},
    {"NextAtTheLastEnds",
     {"a", "b"},
     [](Fixture& f) { play(f, 1); },
     [](Fixture& f) { f.send(in::Next{}); },
     {"EndOfPlaylist"},
     "a,b",
     "none"},
    {"NextAtTheLastWrapsWithRepeatAll",
     {"a", "b"},
     [](Fixture& f) {
         // One toggle turns repeat-all on, so Next on the last entry wraps around to the first.
         f.send(in::ToggleRepeat{});
         play(f, 1);
     },
     [](Fixture& f) { f.send(in::Next{}); },
     {"SwitchUri(file:///a)"},
     "a,b",
     "a"},
    {"NextOnASingleEntryWithRepeatAllRestartsIt",
     {"a"},
     [](Fixture& f) {
         // With a single entry and repeat-all, Next wraps onto the same entry and starts it again.
         f.send(in::ToggleRepeat{});
         play(f, 0);
     },
     [](Fixture& f) { f.send(in::Next{}); },
     {"SwitchUri(file:///a)"},
     "a",
     "a"},
    {"RepeatToggledTwiceIsOff",
     {"a"},
     [](Fixture& f) {
         // Two toggles cancel out, so Next on the only entry ends the playlist.
         f.send(in::ToggleRepeat{});
         f.send(in::ToggleRepeat{});
         play(f, 0);
     },
     [](Fixture& f) { f.send(in::Next{}); },
     {"EndOfPlaylist"},
     "a",
     "none"},
    {"PreviousGoesBack",
     {"a", "b"},
     [](Fixture& f) { play(f, 1); },
     [](Fixture& f) { f.send(in::Previous{}); },
     {"SwitchUri(file:///a)"},
     "a,b",
     "a"},
    {"PreviousAtTheFirstRestartsIt",
     {"a", "b"},
     [](Fixture& f) { play(f, 0); },
     [](Fixture& f) { f.send(in::Previous{}); },
     {"SwitchUri(file:///a)"},
     "a,b",
     "a"},
    {"PreviousAndNextWithoutActiveDoNothing",
     {"a", "b"},
     nothing,
     [](Fixture& f) {
         // With no active entry, neither input moves anywhere or reports anything.
         f.send(in::Previous{});
         f.send(in::Next{});
     },
     {},
     "a,b",
     "none"},
    {"ActivateOutOfRangeDoesNothing", {"a"}, nothing, [](Fixture& f) { f.send(in::Activate{1}); }, {}, "a", "none"},
    {"ActivatePlaysThatEntry",
     {"a", "b"},
     nothing,
     [](Fixture& f) { f.send(in::Activate{1}); },
     {"SwitchUri(file:///b)"},
     "a,b",
     "b"},
    {"RemovingTheActiveSwitchesToTheNextThenRemoves",
     {"a", "b", "c"},
     [](Fixture& f) { play(f, 1); },
     [](Fixture& f) { f.send(in::Remove{f.at(1)}); },
     {"Placeholder(false)", "Changed(Removed)", "SwitchUri(file:///c)"},
     "a,c",
     "c"},
    {"RemovingTheActiveLastWrapsWithRepeatAll",
     {"a", "b", "c"},
     [](Fixture& f) {
         // With repeat-all on, removing the active last entry switches to the first one.
         f.send(in::ToggleRepeat{});
         play(f, 2);
     },
     [](Fixture& f) { f.send(in::Remove{f.at(2)}); },
     {"Placeholder(false)", "Changed(Removed)", "SwitchUri(file:///a)"},
     "a,b",
     "a"},
    {"RemovingTheActiveLastEnds",
     {"a", "b"},
     [](Fixture& f) { play(f, 1); },
     [](Fixture& f) { f.send(in::Remove{f.at(1)}); },
     {"Placeholder(false)", "Changed(Removed)", "EndOfPlaylist"},
     "a",
     "none"},
    // Wrapping would switch to the entry being removed and leave a dangling active handle.
    {"RemovingTheOnlyActiveEntryWithRepeatAllEnds",
     {"a"},
     [](Fixture& f) {
         // Removing the only entry empties the list, so the placeholder is shown.
         f.send(in::ToggleRepeat{});
         play(f, 0);
     },
     [](Fixture& f) { f.send(in::Remove{f.at(0)}); },
     {"Placeholder(true)", "Changed(Removed)", "EndOfPlaylist"},
     "",
     "none"},
    {"RemovingAnotherEntryKeepsTheActive",
     {"a", "b", "c"},
     [](Fixture& f) { play(f, 2); },
     [](Fixture& f) { f.send(in::Remove{f.at(0)}); },
     {"Placeholder(false)", "Changed(Removed)"},
     "b,c",
     "c"},
    {"RemovedEntryIsForgotten",
     {"a", "b"},
     nothing,
     [](Fixture& f) {
         // The handle is copied before the remove so it can be used again after its row is gone.
         const auto gone = f.at(0);
         f.send(in::Remove{gone});
         // Clears the first remove's reports, so only the inputs that should be ignored are
         // checked.
         f.log.clear();
         // A second remove, a switch to it and a move of it are ignored.
         f.send(in::Remove{gone});
         f.send(in::Switch{gone});
         f.send(in::Move{gone, 0});
     },
     {},
     "b",
     "none"},
    {"MoveOutOfRangeDoesNothing",
     {"a", "b", "c"},
     nothing,
     [](Fixture& f) {
         // Position 3 is past the last of three rows, which sit at 0 to 2.
         f.send(in::Move{f.at(0), 3});
     },
     {},
     "a,b,c",
     "none"},
    {"MoveEndsAtTheTarget",
     {"a", "b", "c"},
     [](Fixture& f) { play(f, 0); },
     [](Fixture& f) {
         // a ends up at position 2, giving b,c,a, and stays active although its position changed.
         f.send(in::Move{f.at(0), 2});
     },
     {"Changed(Reordered)"},
     "b,c,a",
     "a"},
    {"MoveUp",
     {"a", "b", "c"},
     nothing,
     [](Fixture& f) {
         // c goes to the front, giving c,a,b.
         f.send(in::Move{f.at(2), 0});
     },
     {"Changed(Reordered)"},
     "c,a,b",
     "none"},
    {"StopTwiceReportsStoppingTwice",
     {"a"},
     nothing,
     [](Fixture& f) {
         // A second stop reports Stopping again; repeats are not filtered out.
         f.send(in::Stop{});
         f.send(in::Stop{});
     },
     {"StateChanged(Stopping)", "StateChanged(Stopping)"},
     "a",
     "none"},
    {"StopCompletesWhenThePlayerStops",
     {"a"},
     [](Fixture& f) {
         play(f, 0);
         // The player is playing before act starts, so a stop it reports on its own is not a
         // requested stop.
         f.send(in::PlayerPlaying{});
     },
     [](Fixture& f) {
         f.send(in::PlayerStopped{});  // stopped on its own: not reported
         f.send(in::Stop{});
         // The requested stop completes with Stopped.
         f.send(in::PlayerStopped{});
         // Each further stopped report repeats Stopped.
         f.send(in::PlayerStopped{});  // repeated until the player plays again
         f.send(in::PlayerPlaying{});
         // Playing again ended the stop, so this stopped report is silent.
         f.send(in::PlayerStopped{});
     },
     {"StateChanged(Stopping)", "StateChanged(Stopped)", "StateChanged(Stopped)"},
     "a",
     "none"},
    // Quit right after a switch: the player still reports the start of the new file before it stops.
    {"LatePlayingDoesNotCancelAStop",
     {"a", "b"},
     [](Fixture& f) {
         play(f, 0);
         f.send(in::PlayerPlaying{});
         // Next switches to b, so the player will report b starting.
         f.send(in::Next{});
     },
     [](Fixture& f) {
         f.send(in::Stop{});
         // A late playing report for b does not cancel the stop, so the following stopped still
         // completes it.
         f.send(in::PlayerPlaying{});
         f.send(in::PlayerStopped{});
     },
     {"StateChanged(Stopping)", "StateChanged(Stopped)"},
     "a,b",
     "none"},
    {"SwitchAfterAStopLetsPlayingCountAgain",
     {"a", "b"},
     nothing,
     [](Fixture& f) {
         f.send(in::Stop{});
         // A switch after a stop ends it, so the playing and stopped reports that follow count as
         // normal playback.
         f.send(in::Switch{f.at(1)});
         f.send(in::PlayerPlaying{});
         f.send(in::PlayerStopped{});  // stopped on its own: not reported
     },
     {"StateChanged(Stopping)", "SwitchUri(file:///b)"},
     "a,b",
     "b"},
    {"EndOfPlaylistClearsTheActive",
     {"a"},
     [](Fixture& f) { play(f, 0); },
     [](Fixture& f) { f.send(in::EndOfPlaylist{f.at(0)}); },
     {"EndOfPlaylist"},
     "a",
     "none"},
    {"SortByShortName",
     {"b", "a", "c", "a"},
     nothing,
     [](Fixture& f) { f.send(in::Sort{SortBy::ShortUri}); },
     {"Changed(Reordered)"},
     "a,a,b,c",
     "none"},
    {"SortingAnEmptyListStillReports",
     {},
     nothing,
     [](Fixture& f) { f.send(in::Sort{SortBy::StartTime}); },
     {"Changed(Reordered)"},
     "",
     "none"},
    {"FileChooserRequestIsPassedOn",
     {},
     nothing,
     [](Fixture& f) { f.send(in::FileChooserRequest{}); },
     {"FileChooserRequest"},
     "",
     "none"},
    {"AddNothingStillReports",
     {},
     nothing,
     [](Fixture& f) { f.send(in::Add{}); },
     {"Placeholder(true)", "Changed(Added)"},
     "",
     "none"},
    {"AddAppends",
     {"a"},
     nothing,
     [](Fixture& f) {
         // The paths become entries named by their file names, added after a in the given order.
         f.send(in::Add{{"/nowhere/x.mkv", "/nowhere/y.mkv"}});
     },
     {"Placeholder(false)", "Changed(Added)"},
     "a,x.mkv,y.mkv",
     "none"},
    {"AddBeforeTheFirstKeepsTheGivenOrder",
     {"a", "b"},
     nothing,
     [](Fixture& f) {
         // Both paths go before a, with x still ahead of y.
         f.send(in::AddBefore{f.at(0), {"/nowhere/x.mkv", "/nowhere/y.mkv"}});
     },
     {"Placeholder(false)", "Changed(Added)"},
     "x.mkv,y.mkv,a,b",
     "none"},
    {"AddAfterTheLastAppends",
     {"a", "b"},
     nothing,
     [](Fixture& f) {
         // Adding after the last row is the same as appending.
         f.send(in::AddAfter{f.at(1), {"/nowhere/x.mkv"}});
     },
     {"Placeholder(false)", "Changed(Added)"},
     "a,b,x.mkv",
     "none"},
    {"AddAfterAnInnerEntry",
     {"a", "b"},
     nothing,
     [](Fixture& f) {
         // The new entry goes right after a, ahead of b.
         f.send(in::AddAfter{f.at(0), {"/nowhere/x.mkv"}});
     },
     {"Placeholder(false)", "Changed(Added)"},
     "a,x.mkv,b",
     "none"},
    {"RequestsReachThePool",
     {"a"},
     nothing,
     [](Fixture& f) {
         // The request is passed on to fetch_metadata rather than handled by the playlist itself.
         f.send(in::FetchMetadataForUri{"file:///a", {}, 1});
     },
     {"Fetch(file:///a)"},
     "a",
     "none"},
};

class PlaylistLogic : public testing::TestWithParam<Case> {};

TEST_P(PlaylistLogic, Reports) {
    const Case& c = GetParam();
    Fixture f(c.entries);
    c.setup(f);
    // Setup's reports are cleared so that only act's are compared.
    f.log.clear();
    c.act(f);
    EXPECT_EQ(f.log, c.reports);
    EXPECT_EQ(f.order(), c.order);
    EXPECT_EQ(f.active(), c.active);
    // shown_active equals active only if the rows marked active are exactly the playlist's own
    // active entry.
    EXPECT_EQ(f.shown_active(), c.active);
}

// Each case's name becomes the test name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlaylistLogic, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Dereferences the parse result without checking it, so every text passed in must parse.
platform::date::DateTime at(const char* text) { return *platform::date::DateTime::parse_rfc3339(text); }

TEST(PlaylistSort, EntriesWithoutStartTimeComeFirstInTheirOrder) {
    Fixture f({"late", "none1", "early", "none2", "offset"});
    f.rows.rows[0].data.start_time = at("2021-06-01T12:00:00Z");
    f.rows.rows[2].data.start_time = at("2021-06-01T08:00:00Z");
    // The same day, earlier as an instant than "late" although its clock reads later.
    f.rows.rows[4].data.start_time = at("2021-06-01T13:00:00+0200");
    const auto first = f.at(0);
    // As instants: early is 08:00Z, offset is 13:00+02:00, which is 11:00Z, and late is 12:00Z.
    // The two rows without a time keep their relative order ahead of them.
    f.send(in::Sort{SortBy::StartTime});
    EXPECT_EQ(f.order(), "none1,none2,early,offset,late");
    // Handles follow their entries.
    EXPECT_EQ(f.rows.position(first), 4u);
}

// Thousands of files are added a batch per turn of the main loop, each batch
// after the one before, so they stay together and in order while the list
// changes between turns.
TEST(PlaylistAdd, ManyFilesArriveABatchPerTurnInOrder) {
    Fixture f({"first", "second", "last"});
    std::vector<std::filesystem::path> paths;
    std::string expected = "first";
    // 2 * kAddBatch + 5 paths: two full batches and a tail of five.
    for (std::size_t i = 0; i < 2 * Playlist::kAddBatch + 5; ++i) {
        paths.emplace_back("/m/f" + std::to_string(i) + ".mkv");
        expected += ",f" + std::to_string(i) + ".mkv";
    }
    expected += ",last,other.mkv";

    // update() is called directly rather than through send(), so the rest of the add stays in the
    // queue where the test can see and reorder it.
    f.playlist.update(in::AddAfter{f.at(0), paths}, f.rows, f);
    // After one turn, only the first batch has gone in.
    EXPECT_EQ(f.rows.size(), 3 + Playlist::kAddBatch);
    ASSERT_EQ(f.queued.size(), 1u) << "the rest waits for a later turn";
    // Between two turns: an entry goes, another comes at the end.
    f.queued.push_front(in::Add{{"/m/other.mkv"}});
    // Position 1 + kAddBatch holds "second": first is at 0, then come the kAddBatch new files.
    // Pushed in front of the Add, so the queue runs Remove, then Add, then the rest of the batch.
    f.queued.push_front(in::Remove{f.at(1 + Playlist::kAddBatch)});
    std::size_t turns = 0;
    while (!f.queued.empty()) {
        auto next = std::move(f.queued.front());
        f.queued.pop_front();
        f.playlist.update(std::move(next), f.rows, f);
        ++turns;
    }
    // The four turns are Remove, Add, the second batch and the five left over. Each batch goes
    // after the files already added rather than at the end, so other.mkv stays last.
    EXPECT_EQ(turns, 4u);
    EXPECT_EQ(f.order(), expected);
}

// A quit between two turns of a long add: the files still waiting, and any
// added after the quit however they come, are not added.
TEST(PlaylistAdd, AQuitDropsTheFilesStillWaiting) {
    Fixture f({"first"});
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < 2 * Playlist::kAddBatch; ++i) paths.emplace_back("/m/f" + std::to_string(i) + ".mkv");
    // Only kAddBatch files go in; the second half waits in the queue.
    f.playlist.update(in::Add{paths}, f.rows, f);
    ASSERT_EQ(f.queued.size(), 1u);
    // The quit runs before the batch that is still waiting.
    f.queued.push_front(in::Quit{});
    // send() puts this add behind the waiting batch and then drains all three inputs.
    f.send(in::Add{{"/m/late.mkv"}});
    f.send(in::AddBefore{f.at(0), {"/m/before.mkv"}});
    f.send(in::AddAfter{f.at(0), {"/m/after.mkv"}});
    // Only the first batch stayed: the waiting half and every add sent after the quit were
    // dropped.
    EXPECT_EQ(f.rows.size(), 1 + Playlist::kAddBatch);
    EXPECT_EQ(f.order().find("late"), std::string::npos);
}

TEST(PlaylistFetch, EveryEntryIsAskedAgain) {
    Fixture f({"a", "b"});
    // Every row must get exactly one FetchMetadata message.
    f.send(in::FetchMetadata{});
    for (const auto& row : f.rows.rows) {
        ASSERT_EQ(row.inbox.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<playlist_entry_input::FetchMetadata>(row.inbox[0]));
    }
}

TEST(PlaylistPaths, NameAndUriOfAnAddedPath) {
    struct PathCase {
        std::filesystem::path path;
        std::optional<std::string> short_name;
    };
    // No short name for the root or a path ending in ..; otherwise the last component, with a
    // trailing slash or . ignored; and an empty name when the bytes are not UTF-8.
    for (const auto& c : std::vector<PathCase>{
             {"/", std::nullopt},
             {"/music/..", std::nullopt},
             {"/music/b.mkv", "b.mkv"},
             {"/music/dir/", "dir"},
             {"/music/dir/.", "dir"},
             {std::string("/music/\xff.mkv"), ""},
         }) {
        const auto init = entry_for_path(c.path);
        EXPECT_EQ(init.short_name, c.short_name) << c.path;
    }
    // A file that exists becomes a file URI without error.
    const auto made = entry_for_path("/proc/self/status");
    EXPECT_EQ(made.uri, "file:///proc/self/status");
    EXPECT_FALSE(made.error.has_value());
    // A relative name of no existing file is made absolute like any path: discovery then says it is missing.
    const auto missing = entry_for_path("no-such-file.mkv");
    EXPECT_EQ(missing.uri, "file://" + std::filesystem::current_path().string() + "/no-such-file.mkv");
    EXPECT_FALSE(missing.error.has_value());
    // A name that is not UTF-8 cannot become a URI.
    const auto bad = entry_for_path(std::string("no-such-\xff.mkv"));
    // The same kind of name that gave an empty short name above makes entry_for_path report an
    // error here.
    EXPECT_TRUE(bad.error.has_value());
    // An entry without a file name shows its URI.
    EXPECT_EQ(PlaylistEntryData::from_init(entry_for_path("/")).short_name, entry_for_path("/").uri);
}

}  // namespace
