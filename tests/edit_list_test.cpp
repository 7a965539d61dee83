// Edit lists over the real playlist: generated chains of recordings are added
// as a user adds files, discovered by the playlist's own pool, and then cut.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "src/application/editor/edit_list.h"
#include "tests/support/captured_log.h"
#include "tests/support/media.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_chain.h"
#include "zyr-player-components/tests/playlist_test_support.h"

namespace {

using namespace zyr_player::application::editor;
using namespace zyr_player::application::editor::edit_list;
using zyr_player_components::testing::PlaylistWindow;
using zyr_player_components::testing::run_until;
using zyr_test::ZyrRecording;
namespace playlist_input = zyr_player_components::ui::playlist::playlist_input;

// The machine id every discovered entry is expected to carry, checked on each file of each
// successful cut.
constexpr const char* kRecorder = "zyr-test-recorder";

// Takes two corners, not a size: rect(640, 0, 1280, 480) is 640 x 480 placed at x 640.
Rectangle rect(double x0, double y0, double x1, double y1) { return Rectangle({x0, y0}, {x1, y1}); }

// Two video streams side by side on a 128x48 canvas, and one audio stream.
ZyrRecording two_cameras(int frames = 10) {
    ZyrRecording r;
    // The second camera's GEOMETRY places it at x 64, so the two 64 x 48 streams make a 128 x 48
    // canvas.
    r.video = {{64, 48, 0xffff0000, "64x48+0+0", "1"}, {64, 48, 0xff00ff00, "64x48+64+0", "2"}};
    r.audio = {{"3"}};
    r.frames = frames;
    // At 10 fps the default 10 frames last 1 s, the duration the chain tests expect of each entry.
    r.fps = 10;
    return r;
}

// Throws with the full error text so a failed generation stops the test at once instead of
// yielding an empty chain.
std::vector<std::filesystem::path> make_chain(const std::filesystem::path& dir, const std::string& name,
                                              const std::vector<ZyrRecording>& files) {
    auto paths = zyr_test::make_zyr_chain(dir, files, name);
    if (!paths) throw std::runtime_error(paths.error().full());
    return *paths;
}

std::string uri(const std::filesystem::path& path) { return zyr_test::file_uri(path); }

// Counts the detection pipelines (a pipeline holding a parsebin of its own) and
// whether each was brought back to NULL, through a tracer hook on every state change.
class DetectionPipelines {
public:
    // Starts counting afresh.
    static DetectionPipelines& reset() {
        // Built once per process: the tracer type can be registered under its name only once, so
        // later resets reuse the same hook and only clear the counters.
        static DetectionPipelines* self = [] {
            auto* s = new DetectionPipelines;
            GType type = g_type_register_static_simple(GST_TYPE_TRACER, "EditListTestTracer", sizeof(GstTracerClass),
                                                       nullptr, sizeof(GstTracer), nullptr, GTypeFlags(0));
            // The hook runs after every state change of every element, in whatever thread makes
            // it.
            gst_tracing_register_hook(GST_TRACER(g_object_new(type, nullptr)), "element-change-state-post",
                                      G_CALLBACK(&on_change));
            return s;
        }();
        // Counters are cleared under the lock because the hook may fire from streaming threads at
        // any time.
        std::lock_guard lock(self->mutex_);
        self->last_.clear();
        self->started_ = 0;
        self->replaced_running_ = 0;
        // Until the first reset `instance` is null and the hook records nothing.
        instance = self;
        return *self;
    }

    int started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    // Pipelines whose last change was not the one to NULL, also those whose
    // address a later pipeline took.
    int left_running() const {
        std::lock_guard lock(mutex_);
        // Starts from pipelines already counted as lost when their address was reused, then adds
        // every recorded pipeline whose last change was not READY_TO_NULL.
        int running = replaced_running_;
        for (const auto& [element, change] : last_)
            if (change != GST_STATE_CHANGE_READY_TO_NULL) ++running;
        return running;
    }

private:
    // A pipeline counts as detection when one of its direct children was made by the `parsebin`
    // factory; nested bins are not searched.
    static bool is_detection(GstElement* element) {
        if (!GST_IS_PIPELINE(element)) return false;
        bool found = false;
        // The object lock guards the children list while it is walked.
        GST_OBJECT_LOCK(element);
        for (GList* l = GST_BIN_CHILDREN(element); l; l = l->next) {
            GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(l->data));
            if (factory && g_str_equal(gst_plugin_feature_get_name(factory), "parsebin")) found = true;
        }
        GST_OBJECT_UNLOCK(element);
        return found;
    }

    static void on_change(GObject*, GstClockTime, GstElement* element, GstStateChange change,
                          GstStateChangeReturn result) {
        // Failed changes are ignored, as are changes before the first reset and changes of
        // anything that is not a detection pipeline.
        if (!instance || result == GST_STATE_CHANGE_FAILURE || !is_detection(element)) return;
        std::lock_guard lock(instance->mutex_);
        // A NULL_TO_READY on an address already recorded in a non-NULL state means an earlier
        // pipeline there was freed without reaching NULL, so it is counted as left running before
        // its entry is overwritten.
        if (change == GST_STATE_CHANGE_NULL_TO_READY) {
            ++instance->started_;
            auto old = instance->last_.find(element);
            if (old != instance->last_.end() && old->second != GST_STATE_CHANGE_READY_TO_NULL)
                ++instance->replaced_running_;
        }
        // Only the latest change per element address is kept.
        instance->last_[element] = change;
    }

    static inline DetectionPipelines* instance = nullptr;
    mutable std::mutex mutex_;
    std::map<GstElement*, GstStateChange> last_;
    int started_ = 0;
    int replaced_running_ = 0;
};

// The playlist with `paths` added through its Add input, once every entry has
// its media information or its error.
std::unique_ptr<PlaylistWindow> discovered_playlist(const std::vector<std::filesystem::path>& paths) {
    // The window starts with no entries; everything comes through the same Add input a user's file
    // choice would send.
    auto w = std::make_unique<PlaylistWindow>(std::vector<std::string>{});
    w->send(playlist_input::Add{paths});
    // Waits up to 60 s for every entry to appear and settle; EXPECT rather than ASSERT because
    // this helper returns a value.
    EXPECT_TRUE(run_until([&] { return w->entries().size() == paths.size() && w->settled(); }, 60));
    return w;
}

// Turns playlist positions into entry handles and passes the start and end times through; the
// tests check they reach the list unchanged.
platform::Result<EditList> cut(const PlaylistWindow& w, std::size_t first, std::size_t last, double start = 0.25,
                               double end = 0.75) {
    // The full entry list is passed as well, so the cut is taken across the entries that lie
    // between the two handles.
    return create_edit_list(w.entries().index(first), w.entries().index(last), w.entries(), start, end);
}

// ---------------------------------------------------------------------------

struct GeometryCase {
    const char* value;
    std::optional<Rectangle> expected;  // none: "Invalid GEOMETRY tag"
};

TEST(ParseGeometry, ReadsWidthHeightAndPlace) {
    // WxH+X+Y maps to (X, Y)-(X + W, Y + H); offsets are signed only as "+-16", never as "-16".
    const GeometryCase cases[] = {
        {"1920x1080+0+0", rect(0, 0, 1920, 1080)},
        {"640x480+640+0", rect(640, 0, 1280, 480)},
        {"1920x1080+-16+-9", rect(-16, -9, 1904, 1071)},
        {"64x48+2147483647+-2147483648", rect(2147483647, -2147483648.0, 2147483711.0, -2147483600.0)},
        // What the player's compositor refuses: pieces that are not whole 32-bit numbers.
        {"1e12x1e12+0+0", std::nullopt},
        {"1.5x2+0.25+0", std::nullopt},
        {"2147483648x1080+0+0", std::nullopt},
        {"640x480+ 1+0", std::nullopt},
        // A stream without a picture has no place on the canvas of a render.
        {"0x0+0+0", std::nullopt},
        {"640x0+0+0", std::nullopt},
        {"-640x360+0+0", std::nullopt},
        {"1920x1080", std::nullopt},
        {"640x480+640", std::nullopt},
        {"640x480+0+0+0", std::nullopt},
        {"640xx480+0", std::nullopt},
        {"1920x1080-16+0", std::nullopt},
        {"640x480+a+0", std::nullopt},
        {"640x480++0", std::nullopt},
        {"640x480+inf+0", std::nullopt},
        {"", std::nullopt},
    };
    // SCOPED_TRACE puts the failing value into every assertion message of its iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto parsed = parse_geometry(c.value);
        if (c.expected) {
            ASSERT_TRUE(parsed) << parsed.error().full();
            EXPECT_EQ(*parsed, *c.expected);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().full(), "Invalid GEOMETRY tag");
        }
    }
}

TEST(ParseGeometry, LogsThePlaceAndSize) {
    // Clears earlier log records so exactly one matching line is expected from this parse.
    auto& log = zyr_test::CapturedLog::install();
    (void)log.take();
    ASSERT_TRUE(parse_geometry("640x480+640+0"));
    // The trace gives place and size: for "640x480+640+0", x=640 y=0 w=640 h=480.
    EXPECT_EQ(
        log.matching("Create rect from"),
        std::vector<std::string>{"TRACE [zyr_player::ui::editor::model] Create rect from: x=640 y=0 w=640 h=480"});
}

TEST(EditListDebug, PrintsTypeAndFieldsInOrder) {
    // Optionals print as Some(...) or None, and strings are quoted.
    AudioStreamInfo audio{2, "abc/002", std::nullopt};
    EXPECT_EQ(debug_string(audio),
              "AudioStreamInfo { stream_number: 2, stream_id: Some(\"abc/002\"), source_id: None }");
    VideoStreamInfo video{0, std::nullopt, rect(0, 0, 64, 48), "1"};
    EXPECT_EQ(debug_string(video),
              "VideoStreamInfo { stream_number: 0, stream_id: None, geometry: Some(Rectangle { "
              "min: Point { x: 0, y: 0 }, max: Point { x: 64, y: 48 } }), source_id: Some(\"1\") }");
    EditList list{0.5, 1.25, {}};
    // Whole doubles print without a fraction (x: 0) while 0.5 and 1.25 keep theirs.
    EXPECT_EQ(debug_string(list), "EditList { start_time: 0.5, end_time: 1.25, files: [] }");
}

// ---------------------------------------------------------------------------

struct ExpectedFile {
    std::filesystem::path path;
    // The chain identifiers expected on the entry; none means the tag must be absent.
    std::optional<std::string> current;
    std::optional<std::string> previous;
    std::optional<std::string> next;
    // One rectangle per video stream, in stream order; it also serves as the per-stream geometry
    // check.
    std::vector<Rectangle> geometry;
    // The source id expected on each video stream, in the same order as `geometry`.
    std::vector<std::string> video_sources;
};

struct ChainCase {
    std::string name;
    // `first` and `last` are playlist positions, looked up by path.
    std::size_t first;
    std::size_t last;
    std::vector<ExpectedFile> files;  // when it succeeds
    std::string error;                // otherwise: the full form of the error
};

// The generated files, in the order they are added to the playlist. All chains
// are made in one call, so equal recordings are encoded once.
struct ChainMedia {
    // Holds the generated files for as long as the media object lives.
    zyr_test::TempDir dir;
    std::vector<std::filesystem::path> abc, middle_without_next, first_without_current, without_previous,
        broken_previous, wrong_next, other_canvas, bad_geometry, untagged_geometry;

    ChainMedia() {
        const auto base = two_cameras();
        // Each group pairs the vector that will receive its paths with the recordings to generate.
        std::vector<std::pair<std::vector<std::filesystem::path>*, std::vector<ZyrRecording>>> groups;
        // A correct chain of three linked files.
        groups.emplace_back(&abc, zyr_test::zyr_chain(base, 3));

        auto files = zyr_test::zyr_chain(base, 3);
        // The middle file of three loses its next identifier.
        files[1].next_uuid.reset();
        groups.emplace_back(&middle_without_next, files);

        files = zyr_test::zyr_chain(base, 2);
        // The first of two loses its own current identifier.
        files[0].current_uuid.reset();
        groups.emplace_back(&first_without_current, files);

        files = zyr_test::zyr_chain(base, 2);
        // The second of two loses its previous identifier.
        files[1].previous_uuid.reset();
        groups.emplace_back(&without_previous, files);

        files = zyr_test::zyr_chain(base, 2);
        // The second file's previous identifier matches no current identifier of the first.
        files[1].previous_uuid = "ffffffff-0000-4000-8000-000000000009";
        groups.emplace_back(&broken_previous, files);

        files = zyr_test::zyr_chain(base, 2);
        // The first file's next identifier does not match the second's current one.
        files[0].next_uuid = "ffffffff-0000-4000-8000-000000000009";
        groups.emplace_back(&wrong_next, files);

        // The second recording lost its second camera: a 64x48 canvas after a 128x48 one.
        files = zyr_test::zyr_chain(base, 2);
        files[1].video.pop_back();
        groups.emplace_back(&other_canvas, files);

        files = zyr_test::zyr_chain(base, 1);
        // A GEOMETRY without its Y offset, which `parse_geometry` rejects.
        files[0].video[1].geometry = "640x480+640";
        groups.emplace_back(&bad_geometry, files);

        // A recorder that placed nothing: the stream covers the canvas from its corner.
        files = zyr_test::zyr_chain(base, 1);
        files[0].video = {{96, 32, 0xff0000ff, std::nullopt, "1"}};
        groups.emplace_back(&untagged_geometry, files);

        // All groups are generated in one call, then the returned paths are sliced back in the
        // same order, one per recording, into each group's vector.
        std::vector<ZyrRecording> all;
        for (const auto& [paths, recordings] : groups) all.insert(all.end(), recordings.begin(), recordings.end());
        const auto made = make_chain(dir.path(), "file", all);
        auto next = made.begin();
        for (const auto& [paths, recordings] : groups) {
            paths->assign(next, next + static_cast<std::ptrdiff_t>(recordings.size()));
            next += static_cast<std::ptrdiff_t>(recordings.size());
        }
    }

    // The same group order as the constructor, followed by one audio-only file and one corrupt
    // file, so positions in this list are playlist positions.
    std::vector<std::filesystem::path> all() const {
        std::vector<std::filesystem::path> out;
        for (const auto* group : {&abc, &middle_without_next, &first_without_current, &without_previous,
                                  &broken_previous, &wrong_next, &other_canvas, &bad_geometry, &untagged_geometry})
            out.insert(out.end(), group->begin(), group->end());
        out.push_back(zyr_test::media::audio_only());
        out.push_back(zyr_test::media::corrupt());
        return out;
    }
};

// `number` counts from 1: the first file has no previous identifier and the last none for next;
// both cameras keep the two-camera canvas.
ExpectedFile chained(const std::filesystem::path& path, std::size_t number, std::size_t count) {
    using zyr_test::chain_uuid;
    return {path,
            chain_uuid(number),
            number > 1 ? std::optional(chain_uuid(number - 1)) : std::nullopt,
            number < count ? std::optional(chain_uuid(number + 1)) : std::nullopt,
            {rect(0, 0, 64, 48), rect(64, 0, 128, 48)},
            {"1", "2"}};
}

std::string not_contiguous(const std::string& rest) { return "The files are not contiguous: " + rest; }

// Every case is cut from one playlist, so discovery of all the media runs only once.
TEST(CreateEditList, ChainsInThePlaylist) {
    ChainMedia m;
    const auto paths = m.all();
    auto w = discovered_playlist(paths);
    ASSERT_EQ(w->entries().size(), paths.size());
    // Position of a path in the added list, which is also its playlist position.
    auto at = [&](const std::filesystem::path& path) {
        return static_cast<std::size_t>(std::find(paths.begin(), paths.end(), path) - paths.begin());
    };
    const std::string other_uuid = "ffffffff-0000-4000-8000-000000000009";
    using zyr_test::chain_uuid;

    // A missing next on a middle file is still accepted: the case expects success with only that
    // tag absent.
    auto gap =
        std::vector<ExpectedFile>{chained(m.middle_without_next[0], 1, 3), chained(m.middle_without_next[1], 2, 3),
                                  chained(m.middle_without_next[2], 3, 3)};
    gap[1].next.reset();
    auto lone = chained(m.first_without_current[0], 1, 2);
    lone.current.reset();
    // A single recording has its own identifier but neither neighbour, and its one untagged 96 x
    // 32 stream covers the canvas from (0, 0).
    ExpectedFile untagged{m.untagged_geometry[0], chain_uuid(1),        std::nullopt,
                          std::nullopt,           {rect(0, 0, 96, 32)}, {"1"}};
    // The corrupt file's own discovery error, taken from its entry, is what the edit list error
    // wraps.
    const std::string corrupt_error = w->entry(at(zyr_test::media::corrupt())).data().error.value().full();

    const std::vector<ChainCase> cases = {
        {"three chained files",
         at(m.abc[0]),
         at(m.abc[2]),
         {chained(m.abc[0], 1, 3), chained(m.abc[1], 2, 3), chained(m.abc[2], 3, 3)},
         ""},
        {"middle file without next", at(m.middle_without_next[0]), at(m.middle_without_next[2]), gap, ""},
        {"start and end in one entry: no check",
         at(m.first_without_current[0]),
         at(m.first_without_current[0]),
         {lone},
         ""},
        {"start after end: nothing", at(m.abc[2]), at(m.abc[0]), {}, ""},
        {"stream without GEOMETRY covers its size",
         at(m.untagged_geometry[0]),
         at(m.untagged_geometry[0]),
         {untagged},
         ""},
        {"first without current",
         at(m.first_without_current[0]),
         at(m.first_without_current[1]),
         {},
         not_contiguous("file '" + uri(m.first_without_current[0]) + "' has no current UUID")},
        {"second without previous",
         at(m.without_previous[0]),
         at(m.without_previous[1]),
         {},
         not_contiguous("'" + uri(m.without_previous[1]) + "' no previous UUID")},
        {"broken previous",
         at(m.broken_previous[0]),
         at(m.broken_previous[1]),
         {},
         not_contiguous("current UUID '" + chain_uuid(1) + "' of file '" + uri(m.broken_previous[0]) +
                        "' does not match previous UUID '" + other_uuid + "' of file '" + uri(m.broken_previous[1]) +
                        "'")},
        {"wrong next",
         at(m.wrong_next[0]),
         at(m.wrong_next[1]),
         {},
         not_contiguous("next UUID '" + other_uuid + "' of file '" + uri(m.wrong_next[0]) +
                        "' does not match current UUID '" + chain_uuid(2) + "' of file '" + uri(m.wrong_next[1]) +
                        "'")},
        {"different canvas",
         at(m.other_canvas[0]),
         at(m.other_canvas[1]),
         {},
         not_contiguous("the geometry is different between files '" + uri(m.other_canvas[0]) + "' and '" +
                        uri(m.other_canvas[1]) + "'")},
        // Identifiers are checked before canvases: a chain across two recordings fails on them.
        {"across two chains",
         at(m.abc[2]),
         at(m.middle_without_next[0]),
         {},
         not_contiguous("'" + uri(m.middle_without_next[0]) + "' no previous UUID")},
        {"invalid GEOMETRY", at(m.bad_geometry[0]), at(m.bad_geometry[0]), {}, "Invalid GEOMETRY tag"},
        {"audio only",
         at(zyr_test::media::audio_only()),
         at(zyr_test::media::audio_only()),
         {},
         "No video stream in file"},
        {"failed discovery",
         at(zyr_test::media::corrupt()),
         at(zyr_test::media::corrupt()),
         {},
         "Cannot start editing\n\nCaused by:\n    " + corrupt_error},
    };

    // With an error expected, the cut must fail with exactly that full text; otherwise every entry
    // is compared field by field.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = cut(*w, c.first, c.last);
        if (!c.error.empty()) {
            // The message after ASSERT_FALSE is built only when the check fails, that is when
            // `list` holds a value, so dereferencing it there is valid.
            ASSERT_FALSE(list) << debug_string(*list);
            EXPECT_EQ(list.error().full(), c.error);
            continue;
        }
        ASSERT_TRUE(list) << list.error().full();
        EXPECT_EQ(list->start_time, 0.25);
        EXPECT_EQ(list->end_time, 0.75);
        ASSERT_EQ(list->files.size(), c.files.size());
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const EditListEntry& got = list->files[i];
            const ExpectedFile& want = c.files[i];
            SCOPED_TRACE(debug_string(got));
            EXPECT_EQ(got.uri, uri(want.path));
            // Ten frames at 10 fps make each generated entry last about 1 s.
            EXPECT_NEAR(got.duration.value_or(0), 1.0, 0.05);
            EXPECT_EQ(got.recorder_machine_id, std::optional<std::string>(kRecorder));
            EXPECT_EQ(got.current_uuid, want.current);
            EXPECT_EQ(got.previous_uuid, want.previous);
            EXPECT_EQ(got.next_uuid, want.next);
            EXPECT_EQ(got.geometry, want.geometry);
            ASSERT_EQ(got.video_streams.size(), want.video_sources.size());
            for (std::size_t v = 0; v < got.video_streams.size(); ++v) {
                EXPECT_TRUE(got.video_streams[v].stream_id);
                EXPECT_EQ(got.video_streams[v].source_id, want.video_sources[v]);
                EXPECT_EQ(got.video_streams[v].geometry, want.geometry[v]);
            }
            ASSERT_EQ(got.audio_streams.size(), 1u);
            EXPECT_TRUE(got.audio_streams[0].stream_id);
            EXPECT_EQ(got.audio_streams[0].source_id, std::optional<std::string>("3"));
        }
    }

    // An end point whose entry was removed does not stretch the cut to the end of the list.
    const auto gone = w->entries().index(at(m.abc[2]));
    w->send(playlist_input::Remove{gone});
    // Waits until the removal has reached the handle, so the cut is taken with a removed end
    // point.
    ASSERT_TRUE(run_until([&] { return gone.is_removed(); }));
    // A removed end gives an empty list, not a cut running to the end of the playlist.
    auto list = create_edit_list(w->entries().index(at(m.abc[0])), gone, w->entries(), 0, 1);
    ASSERT_TRUE(list) << list.error().full();
    EXPECT_TRUE(list->files.empty()) << debug_string(*list);
}

TEST(CreateEditList, EntryStillBeingDiscovered) {
    zyr_test::TempDir dir;
    const auto paths = make_chain(dir.path(), "fresh", zyr_test::zyr_chain(two_cameras(), 1));
    PlaylistWindow w({});
    w.send(playlist_input::Add{paths});
    // Its answer can only arrive through the main loop, which does not run during the call.
    ASSERT_TRUE(run_until([&] {
        if (w.entries().size() != 1) return false;
        const auto& data = w.entry(0).data();
        // Discovery has begun but has produced neither media information nor an error.
        return data.fetching && !data.media && !data.error;
    }));
    auto list = cut(w, 0, 0);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().full(),
              "Missing media information, please wait for the background job to update the playlist");
    // Lets the pending discovery finish before the window and then the directory are destroyed at
    // scope end.
    EXPECT_TRUE(run_until([&] { return w.settled(); }));
}

// Looks for a CURRENT_UUID tag among the container comments that discovery found; `value()` throws
// if the entry has no media information.
bool discovered_current_uuid(const PlaylistWindow& w, std::size_t position) {
    for (const auto& comment : w.entry(position).data().media.value().container_comments)
        if (comment.starts_with("CURRENT_UUID=")) return true;
    return false;
}

// Tags written after the playlist looked at the files reach the edit list
// through the detection pipeline alone; each pipeline stops at its first
// async-done, long before its 2 s wait, and ends in NULL.
TEST(CreateEditList, DetectionReadsTagsDiscoveryNeverSaw) {
    auto& log = zyr_test::CapturedLog::install();
    zyr_test::TempDir dir;
    const auto tagged = zyr_test::zyr_chain(two_cameras(30), 2);  // 3 s each
    // The same recordings with every chain tag, machine id, geometry and source id stripped, so
    // discovery sees none of them.
    auto untagged = tagged;
    for (auto& file : untagged) {
        file.machine_id = file.current_uuid = file.previous_uuid = file.next_uuid = std::nullopt;
        for (auto& v : file.video) v.geometry = v.source_id = std::nullopt;
        for (auto& a : file.audio) a.source_id = std::nullopt;
    }
    const auto paths = make_chain(dir.path(), "late", untagged);
    auto w = discovered_playlist(paths);
    // Confirms that discovery did not see the identifiers before the tags are written.
    ASSERT_FALSE(discovered_current_uuid(*w, 0));

    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Tags are written into the files only after discovery has finished.
        auto status = zyr_test::tag_zyr_recording(paths[i], tagged[i]);
        ASSERT_TRUE(status) << status.error().full();
    }
    // Counting starts only now, so pipelines from discovery are not included.
    auto& pipelines = DetectionPipelines::reset();
    (void)log.take();
    // The cut runs from 0.5 s to 2.5 s across the two files of 3 s each.
    auto list = cut(*w, 0, 1, 0.5, 2.5);
    ASSERT_TRUE(list) << list.error().full();

    for (std::size_t i = 0; i < 2; ++i) {
        const EditListEntry& got = list->files[i];
        SCOPED_TRACE(debug_string(got));
        const ExpectedFile want = chained(paths[i], i + 1, 2);
        EXPECT_EQ(got.recorder_machine_id, std::optional<std::string>(kRecorder));
        EXPECT_EQ(got.current_uuid, want.current);
        EXPECT_EQ(got.previous_uuid, want.previous);
        EXPECT_EQ(got.next_uuid, want.next);
        EXPECT_EQ(got.geometry, want.geometry);
        ASSERT_EQ(got.video_streams.size(), 2u);
        EXPECT_EQ(got.video_streams[0].source_id, std::optional<std::string>("1"));
        EXPECT_EQ(got.video_streams[1].source_id, std::optional<std::string>("2"));
        ASSERT_EQ(got.audio_streams.size(), 1u);
        EXPECT_EQ(got.audio_streams[0].source_id, std::optional<std::string>("3"));
    }
    std::vector<std::string> detection;
    for (const auto& r : log.take())
        if (r.message.starts_with("Detect")) detection.push_back(r.message);
    // Each file logs one start and one async-done with nothing between them, so no pipeline waited
    // out its timeout.
    EXPECT_EQ(detection,
              (std::vector<std::string>{"Detect: start", "Detect: async done", "Detect: start", "Detect: async done"}));
    EXPECT_EQ(pipelines.started(), 2);
    // Two detection pipelines, one per file, and each one ended in NULL.
    EXPECT_EQ(pipelines.left_running(), 0);
}

}  // namespace
