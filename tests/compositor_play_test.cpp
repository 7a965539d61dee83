// Generated ZYR recordings played through playbin with zyrcompositor as its
// video-stream combiner: every stream's colour shows at its GEOMETRY place.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_recording.h"
#include "zyr-compositor/src/plugin.h"
#include "zyr-player-components/src/player.h"
#include "zyr-player-components/tests/playback_test_support.h"

namespace {

// Colours are packed as 0xAARRGGBB with full alpha, the same layout that argb_at and red_and_blue
// build from pixels, so near can compare them directly.
constexpr std::uint32_t kRed = 0xffff0000;
constexpr std::uint32_t kBlue = 0xff0000ff;
constexpr std::uint32_t kGreen = 0xff00ff00;

// Holds a tightly packed RGBA copy of one video frame: the buffer's row padding is dropped, so
// consecutive rows are exactly width*4 bytes apart.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint32_t argb_at(int x, int y) const {
        // Pixel (x, y) begins at byte (y*width + x)*4. For example, x=2, y=1 and width=96 give
        // byte 392. Nothing checks bounds, so callers keep x below width and y below height, and
        // never read an empty Frame.
        const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
        // The R, G and B bytes become the red, green and blue bytes of an ARGB word. The frame's
        // alpha byte is ignored and forced to 0xff, so near compares colour only.
        return 0xff000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
};

// Colours survive H.264 and two colour conversions only approximately.
bool near(std::uint32_t a, std::uint32_t b) {
    // Shifts 0, 8 and 16 select blue, green and red, and alpha is never compared. Each channel may
    // differ by at most 48. For example, 0xffe03010 is near kRed (differences 31, 48 and 16), but
    // 0xffe03110 is not, because green differs by 49.
    for (int shift : {0, 8, 16}) {
        const int ca = int((a >> shift) & 0xff);
        const int cb = int((b >> shift) & 0xff);
        if (std::abs(ca - cb) > 48) return false;
    }
    return true;
}

// Eight lowercase hex digits plus the terminator fit in the 16-byte buffer.
std::string hex(std::uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", argb);
    return text;
}

// std::call_once runs the registration once per process, however many Player or Engine objects are
// built. ASSERT_TRUE inside the lambda returns only from the lambda, so a failed registration is
// recorded as a test failure while the caller carries on.
void register_plugin_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto status = zyr_compositor::plugin_register_static();
        ASSERT_TRUE(status.ok()) << status.error().joined();
    });
}

// playbin with zyrcompositor combining all video streams into an RGBA appsink.
class Player {
public:
    // The appsink caps force RGBA, so the combined picture arrives in the layout Frame copies. The
    // combiner and sink are handed to playbin through its properties, which is why the destructor
    // releases only playbin_.
    Player() {
        register_plugin_once();
        playbin_ = gst_element_factory_make("playbin", nullptr);
        combiner_ = gst_element_factory_make("zyrcompositor", nullptr);
        sink_ = gst_element_factory_make("appsink", nullptr);
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBA");
        g_object_set(sink_, "caps", caps, nullptr);
        gst_caps_unref(caps);
        GstElement* audio = gst_element_factory_make("fakesink", nullptr);
        g_object_set(audio, "sync", TRUE, nullptr);
        g_object_set(playbin_, "video-stream-combiner", combiner_, "video-sink", sink_, "audio-sink", audio, nullptr);
    }
    // Moving to NULL before the unref stops playbin's streaming threads and releases its
    // resources.
    ~Player() {
        gst_element_set_state(playbin_, GST_STATE_NULL);
        gst_object_unref(playbin_);
    }

    // Prerolls the file and returns its first composited frame; problems go into `problems`.
    Frame first_frame(const std::string& uri) {
        // Passing through READY first lets a reused Player take a new uri, as
        // NextFileIsPlacedByItsOwnTags does with a second file.
        gst_element_set_state(playbin_, GST_STATE_READY);
        g_object_set(playbin_, "uri", uri.c_str(), nullptr);
        // PAUSED prerolls the pipeline: the appsink holds the first frame without playback
        // running, and ASYNC_DONE is posted once preroll completes.
        gst_element_set_state(playbin_, GST_STATE_PAUSED);
        GstBus* bus = gst_element_get_bus(playbin_);
        bool done = false;
        // The loop ends on ASYNC_DONE, on the first ERROR, or when 30 s pass without any filtered
        // message. A WARNING is recorded but keeps the loop waiting. The timeout applies to each
        // pop, so repeated warnings extend the total wait.
        while (!done) {
            GstMessage* m = gst_bus_timed_pop_filtered(
                bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
            if (!m) {
                problems.push_back("no preroll within 30 s");
                break;
            }
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ASYNC_DONE) {
                done = true;
            } else {
                GError* error = nullptr;
                gchar* debug = nullptr;
                if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
                    gst_message_parse_error(m, &error, &debug);
                    done = true;
                } else {
                    gst_message_parse_warning(m, &error, &debug);
                }
                // Each problem is the message text followed by its debug string, which may be null
                // and is then left empty.
                problems.push_back(std::string(error->message) + " " + (debug ? debug : ""));
                g_error_free(error);
                g_free(debug);
            }
            gst_message_unref(m);
        }
        gst_object_unref(bus);

        Frame frame;
        // After an error or timeout there may be no preroll. The pull then gives up after 5 s and
        // first_frame returns a Frame with width and height 0.
        GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink_), 5 * GST_SECOND);
        if (!sample) return frame;
        GstVideoInfo info;
        // The sample's caps give the negotiated size. Mapping through GstVideoFrame provides the
        // real plane stride, which can exceed width*4.
        gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
        GstVideoFrame video;
        gst_video_frame_map(&video, &info, gst_sample_get_buffer(sample), GST_MAP_READ);
        frame.width = GST_VIDEO_INFO_WIDTH(&info);
        frame.height = GST_VIDEO_INFO_HEIGHT(&info);
        const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
        // Each row copies width*4 bytes starting at y*stride. For example, a 96-pixel row is 384
        // bytes, and with a stride of 400 the last 16 bytes of every row are skipped.
        for (int y = 0; y < frame.height; ++y)
            frame.rgba.insert(frame.rgba.end(), data + y * stride, data + y * stride + frame.width * 4);
        gst_video_frame_unmap(&video);
        gst_sample_unref(sample);
        return frame;
    }

    // Accumulates over every call to first_frame, so a reused Player reports the problems of all
    // files it has played.
    std::vector<std::string> problems;

private:
    GstElement* playbin_ = nullptr;
    GstElement* combiner_ = nullptr;  // owned by playbin
    GstElement* sink_ = nullptr;      // owned by playbin
};

// A rectangle in frame pixels together with the colour expected inside it.
struct Region {
    int x, y, width, height;
    std::uint32_t argb;
};

// Checks the middle of each stream's rectangle (edges blur through chroma subsampling).
void expect_regions(const Frame& frame, int width, int height, const std::vector<Region>& regions) {
    // ASSERT_* in a void helper returns only from the helper. The failure is still recorded for
    // the calling test.
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    for (const auto& r : regions) {
        // Samples every fourth pixel on a grid kept four pixels inside each edge. For {64, 0, 32,
        // 48}, x runs 68 to 88 and y runs 4 to 40. The first mismatch stops the check and reports
        // its position and both colours.
        for (int y = r.y + 4; y < r.y + r.height - 4; y += 4)
            for (int x = r.x + 4; x < r.x + r.width - 4; x += 4)
                ASSERT_TRUE(near(frame.argb_at(x, y), r.argb))
                    << "at " << x << "," << y << ": " << hex(frame.argb_at(x, y)) << " instead of " << hex(r.argb);
    }
}

// All recordings share one audio stream with SOURCE_ID "2", five frames and fixed container tags,
// so only the video streams vary per test. Each video entry gives width, height, colour, GEOMETRY
// and SOURCE_ID, as the tag test reads them back.
zyr_test::ZyrRecording recording(std::vector<zyr_test::ZyrVideoStream> video) {
    zyr_test::ZyrRecording r;
    r.video = std::move(video);
    r.audio = {{"2"}};
    r.frames = 5;
    r.machine_id = "M-1";
    r.current_uuid = "c0ffee00-0000-4000-8000-000000000001";
    r.previous_uuid = "c0ffee00-0000-4000-8000-000000000000";
    r.next_uuid = "c0ffee00-0000-4000-8000-000000000002";
    return r;
}

// Returns every extended-comment value in tag order. A null list gives an empty vector, and any
// index whose string cannot be peeked is skipped.
std::vector<std::string> comments_of(const GstTagList* tags) {
    std::vector<std::string> out;
    if (!tags) return out;
    for (guint i = 0; i < gst_tag_list_get_tag_size(tags, GST_TAG_EXTENDED_COMMENT); ++i) {
        const gchar* value = nullptr;
        if (gst_tag_list_peek_string_index(tags, GST_TAG_EXTENDED_COMMENT, i, &value)) out.push_back(value);
    }
    return out;
}

// What the generator writes is what GStreamer reads back: each track its own tags, the container the recorder's.
TEST(ZyrRecording, CarriesTheTagsOnTheirStreamsAndTheContainer) {
    zyr_test::TempDir dir;
    auto file = dir / "tags.mkv";
    ASSERT_TRUE(zyr_test::make_zyr_recording(
                    file, recording({{64, 48, kRed, "64x48+0+0", "+7"}, {32, 16, kBlue, "32x16+64+0", ""}}))
                    .ok());
    // Discovery runs synchronously with a 10 s timeout for the URI.
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, nullptr);
    ASSERT_NE(discoverer, nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, zyr_test::file_uri(file).c_str(), nullptr);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(gst_discoverer_info_get_result(info), GST_DISCOVERER_OK);

    std::vector<std::string> videos;
    GList* streams = gst_discoverer_info_get_video_streams(info);
    for (GList* l = streams; l; l = l->next) {
        auto* video = GST_DISCOVERER_VIDEO_INFO(l->data);
        std::string entry = std::to_string(gst_discoverer_video_info_get_width(video)) + "x" +
                            std::to_string(gst_discoverer_video_info_get_height(video));
        for (const auto& c : comments_of(gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(video))))
            entry += " " + c;
        videos.push_back(entry);
    }
    gst_discoverer_stream_info_list_free(streams);
    // The second stream's empty SOURCE_ID yields no SOURCE_ID comment at all, so its entry carries
    // only GEOMETRY.
    EXPECT_EQ(videos, (std::vector<std::string>{"64x48 SOURCE_ID=+7 GEOMETRY=64x48+0+0", "32x16 GEOMETRY=32x16+64+0"}));

    GList* audio = gst_discoverer_info_get_audio_streams(info);
    ASSERT_EQ(g_list_length(audio), 1u);
    EXPECT_EQ(comments_of(gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(audio->data))),
              (std::vector<std::string>{"SOURCE_ID=2"}));
    gst_discoverer_stream_info_list_free(audio);

    // This is a new reference to the top of the stream tree, which for this file is the container.
    // It is released further down.
    GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info);
    ASSERT_TRUE(GST_IS_DISCOVERER_CONTAINER_INFO(top));
    EXPECT_EQ(comments_of(gst_discoverer_container_info_get_tags(GST_DISCOVERER_CONTAINER_INFO(top))),
              (std::vector<std::string>{"RECORDER_MACHINE_ID=M-1", "CURRENT_UUID=c0ffee00-0000-4000-8000-000000000001",
                                        "PREVIOUS_UUID=c0ffee00-0000-4000-8000-000000000000",
                                        "NEXT_UUID=c0ffee00-0000-4000-8000-000000000002"}));
    gst_discoverer_stream_info_unref(top);
    gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
}

TEST(CompositorPlay, TwoStreamsShowSideBySideAtTheirGeometry) {
    zyr_test::TempDir dir;
    // The left stream is the second track, so track order cannot pass for placement.
    auto file = dir / "two.mkv";
    ASSERT_TRUE(zyr_test::make_zyr_recording(
                    file, recording({{32, 48, kBlue, "32x48+64+0", "1"}, {64, 48, kRed, "64x48+0+0", "1"}}))
                    .ok());
    Player player;
    Frame frame = player.first_frame(zyr_test::file_uri(file));
    // gtest evaluates the text after << only when the expectation fails, so front() is read only
    // when problems is non-empty.
    EXPECT_TRUE(player.problems.empty()) << player.problems.front();
    // The output is 96x48: the union of 64x48 at x 0 and 32x48 at x 64.
    expect_regions(frame, 96, 48, {{0, 0, 64, 48, kRed}, {64, 0, 32, 48, kBlue}});
}

TEST(CompositorPlay, NextFileIsPlacedByItsOwnTags) {
    zyr_test::TempDir dir;
    auto first = dir / "first.mkv";
    auto second = dir / "second.mkv";
    ASSERT_TRUE(zyr_test::make_zyr_recording(
                    first, recording({{64, 48, kRed, "64x48+0+0", "1"}, {32, 48, kBlue, "32x48+64+0", "1"}}))
                    .ok());
    // Three streams: the blue one moves to the left, a green one goes below both.
    ASSERT_TRUE(zyr_test::make_zyr_recording(second, recording({{64, 48, kRed, "64x48+32+0", "1"},
                                                                {32, 48, kBlue, "32x48+0+0", "1"},
                                                                {96, 32, kGreen, "96x32+0+48", "1"}}))
                    .ok());
    Player player;
    Frame one = player.first_frame(zyr_test::file_uri(first));
    expect_regions(one, 96, 48, {{0, 0, 64, 48, kRed}, {64, 0, 32, 48, kBlue}});
    Frame two = player.first_frame(zyr_test::file_uri(second));
    // The second frame is 96x80. Red now starts at x 32 and green fills y 48 to 80, so both size
    // and placement come from the new file's tags, not the first file's.
    expect_regions(two, 96, 80, {{32, 0, 64, 48, kRed}, {0, 0, 32, 48, kBlue}, {0, 48, 96, 32, kGreen}});
    EXPECT_TRUE(player.problems.empty()) << player.problems.front();
}

TEST(CompositorPlay, BadGeometryWarnsAndPlaybackGoesOn) {
    zyr_test::TempDir dir;
    auto file = dir / "bad.mkv";
    // "32x48-64+0" has a negative x offset, which the compositor reports as invalid.
    ASSERT_TRUE(zyr_test::make_zyr_recording(
                    file, recording({{64, 48, kRed, "64x48+0+0", "1"}, {32, 48, kBlue, "32x48-64+0", "1"}}))
                    .ok());
    Player player;
    Frame frame = player.first_frame(zyr_test::file_uri(file));
    // Exactly one problem, the warning, is expected. An ERROR would also have ended preroll.
    ASSERT_EQ(player.problems.size(), 1u);
    EXPECT_NE(player.problems[0].find("Invalid GEOMETRY"), std::string::npos) << player.problems[0];
    // The unplaced stream stays where the compositor puts it by default, over the top-left corner.
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
}

namespace player = zyr_player_components::player;
namespace playback = zyr_player_components::testing;

// The program's own player engine with zyrcompositor as its combiner, paused on one file.
class Engine {
public:
    // Both the init and the registration must happen before the factory lookup, or zyrcompositor
    // would not be found. The message callback captures this, so every PlayerMessage lands in this
    // Engine's messages.
    explicit Engine(const std::filesystem::path& file) {
        playback::init_playback();
        register_plugin_once();
        player::PlayerConfig config;
        config.video_stream_combiner =
            platform::gobj::Ref<GstElementFactory>::take(gst_element_factory_find("zyrcompositor"));
        auto created =
            player::Player::create(config, [this](player::PlayerMessage m) { messages.push_back(std::move(m)); });
        // On failure, engine_ stays null. picture() then returns an empty Picture and the
        // destructor skips stop().
        if (!created) {
            ADD_FAILURE() << created.error().joined();
            return;
        }
        engine_ = std::move(created).value();
        engine_->set_uri(zyr_test::file_uri(file), 1);
        engine_->pause();
    }
    ~Engine() {
        if (engine_) engine_->stop();
    }

    // The first picture the paintable shows, or an empty one after an error or 30 s.
    playback::Picture picture() {
        // Ref::take adopts the reference that g_object_get returned for the sink's paintable.
        if (!engine_) return {};
        GdkPaintable* raw = nullptr;
        g_object_get(engine_->sink(), "paintable", &raw, nullptr);
        auto paintable = platform::gobj::Ref<GdkPaintable>::take(raw);
        playback::Picture picture;
        // Rendering is retried until a non-empty picture appears or any Error message arrives,
        // whichever comes first.
        playback::run_until(
            [&] {
                picture = playback::render_paintable(paintable.get());
                return !picture.empty() || !errors().empty();
            },
            30);
        return picture;
    }

    // Joins every Error, each followed by "; ". The result is the empty string when there are
    // none, which the tests compare against.
    std::string errors() const { return joined<player::player_message::Error>(); }
    // Warnings that name the compositor (a missing sound card warns as well).
    std::string compositor_warnings() const {
        std::string all = joined<player::player_message::Warning>();
        // Returns "" when no warning mentions zyrcompositor. Otherwise it returns all warnings,
        // unrelated ones included.
        return all.find("zyrcompositor") == std::string::npos ? "" : all;
    }

    std::vector<player::PlayerMessage> messages;

private:
    // std::get_if selects only messages holding alternative T. The text comes from each matching
    // message's error field.
    template <class T>
    std::string joined() const {
        std::string text;
        for (const auto& m : messages)
            if (auto* v = std::get_if<T>(&m)) text += v->error.joined() + "; ";
        return text;
    }
    std::unique_ptr<player::Player> engine_;
};

TEST(CompositorPlayerEngine, ShowsEveryStreamAtItsPlace) {
    zyr_test::TempDir dir;
    auto file = dir / "engine.mkv";
    ASSERT_TRUE(zyr_test::make_zyr_recording(
                    file, recording({{64, 48, kRed, "64x48+32+0", "1"}, {32, 48, kBlue, "32x48+0+0", "1"}}))
                    .ok());
    Engine engine(file);
    playback::Picture picture = engine.picture();
    EXPECT_EQ(engine.errors(), "");
    EXPECT_EQ(engine.compositor_warnings(), "");
    // The width of 96 comes from blue at x 0 to 32 plus red at x 32 to 96.
    ASSERT_EQ(picture.width, 96);
    ASSERT_EQ(picture.height, 48);
    const playback::Rgb red{255, 0, 0}, blue{0, 0, 255};
    // Rows 8, 16, 24 and 32 are sampled. Blue is checked at columns 4, 12 and 20, and red at 40
    // through 88. Every column stays at least four pixels from the boundary at x 32.
    for (int y = 8; y < 40; y += 8) {
        for (int x = 4; x < 28; x += 8)
            EXPECT_TRUE(playback::near(picture.at(x, y), blue, 48)) << x << "," << y << " " << picture.at(x, y);
        for (int x = 40; x < 92; x += 8)
            EXPECT_TRUE(playback::near(picture.at(x, y), red, 48)) << x << "," << y << " " << picture.at(x, y);
    }
}

// The play library stops on any error: an unparsable GEOMETRY must only warn.
TEST(CompositorPlayerEngine, BadGeometryKeepsPlaying) {
    zyr_test::TempDir dir;
    auto file = dir / "bad.mkv";
    ASSERT_TRUE(zyr_test::make_zyr_recording(
                    file, recording({{64, 48, kRed, "64x48+0+0", "1"}, {32, 48, kBlue, "32x48+64+0+1", "1"}}))
                    .ok());
    Engine engine(file);
    playback::Picture picture = engine.picture();
    EXPECT_EQ(engine.errors(), "");
    // A non-empty picture shows that playback went on despite the warning.
    EXPECT_FALSE(picture.empty());
    EXPECT_NE(engine.compositor_warnings().find("Invalid GEOMETRY"), std::string::npos) << engine.compositor_warnings();
}

// The real program registers the plugin and makes its combiner before anything is played.
TEST(CompositorStartup, ProgramCreatesTheCombinerBeforeTheWindow) {
    zyr_test::XdgHome home;
    // No file arguments are passed, so the program starts with nothing to open.
    std::vector<std::string> argv = {zyr_test::binary_path().string()};
    std::vector<std::string> env = home.env();
    std::vector<char*> argv_p = zyr_test::c_strings(argv), env_p = zyr_test::c_strings(env);
    GPid pid = 0;
    GError* error = nullptr;
    // Without automatic reaping, pid stays valid for read_until_then_kill to end the child.
    ASSERT_TRUE(
        g_spawn_async(nullptr, argv_p.data(), env_p.data(),
                      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &pid, &error))
        << (error ? error->message : "");

    // "Files to open: " is logged right after the combiner is made.
    const auto log_link = home.data_dir() / "log" / "zyr_player.log";
    const std::string log = zyr_test::read_until_then_kill(
        pid, [&] { return zyr_test::read_file(log_link); }, "Files to open: ");
    const auto found = log.find("DEBUG [zyr_player] Found 'zyrcompositor' plugin\n");
    ASSERT_NE(found, std::string::npos) << log;
    // The plugin message must be logged before "Files to open: ".
    EXPECT_LT(found, log.find("Files to open: ")) << log;
    EXPECT_EQ(log.find("Cannot find 'zyrcompositor'"), std::string::npos) << log;
}

// Runs the program on a display and session bus of its own (tests run in parallel on one
// display, and a second instance of the application would only hand its files to the first),
// writing a screenshot to "screen.png" in `dir` every half second until "stop" appears there.
constexpr const char* kScreenshotScript = R"(
"$1" "$2" & app=$!
while [ ! -e "$3/stop" ] && kill -0 $app 2>/dev/null; do
  sleep 0.5
  import -window root "$3/next.png" 2>/dev/null && mv "$3/next.png" "$3/screen.png"
done
kill -9 $app 2>/dev/null
wait $app 2>/dev/null
exit 0
)";

// Pixels near one colour and their mean column.
struct Seen {
    long count = 0;
    double x_sum = 0;
    // Returns 0 when no pixel matched. For example, matches at x 10, 20 and 30 give 20.
    double mean_x() const { return count ? x_sum / double(count) : 0; }
};

// A missing or unreadable screenshot, such as one requested before the first capture, gives two
// zero counts. Each pixel is tested against both colours independently.
std::pair<Seen, Seen> red_and_blue(const std::filesystem::path& png) {
    Seen red, blue;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (!pixbuf) return {red, blue};
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) {
            // The pixbuf's own channel count and rowstride are used, so both RGB and RGBA
            // screenshots work. Only the first three bytes of each pixel are read.
            const guchar* p = pixels + y * stride + x * channels;
            const std::uint32_t argb = 0xff000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            if (near(argb, kRed)) red = {red.count + 1, red.x_sum + x};
            if (near(argb, kBlue)) blue = {blue.count + 1, blue.x_sum + x};
        }
    g_object_unref(pixbuf);
    return {red, blue};
}

// The whole program: its window shows both streams of a recording, each at its place.
TEST(CompositorWindow, ScreenShowsBothStreamsAtTheirPlaces) {
    zyr_test::TempDir dir;
    auto file = dir / "window.mkv";
    // Blue is the first track, but its GEOMETRY puts it to the right of red.
    auto r = recording({{32, 48, kBlue, "32x48+64+0", "1"}, {64, 48, kRed, "64x48+0+0", "1"}});
    r.frames = 300;  // 30 s: still playing when the screen is captured
    ASSERT_TRUE(zyr_test::make_zyr_recording(file, r).ok());

    zyr_test::XdgHome home;
    // xvfb-run -a picks a free display and -s passes the server's screen size. dbus-run-session
    // gives the program its own bus. Inside bash -c, $0 is "screenshots", $1 the binary, $2 the
    // file's uri and $3 the directory where screen.png and stop live.
    std::vector<std::string> argv = {"xvfb-run",
                                     "-a",
                                     "-s",
                                     "-screen 0 1280x800x24",
                                     "dbus-run-session",
                                     "--",
                                     "bash",
                                     "-c",
                                     kScreenshotScript,
                                     "screenshots",
                                     zyr_test::binary_path().string(),
                                     zyr_test::file_uri(file),
                                     dir.path().string()};
    std::vector<std::string> env = home.env();
    std::vector<char*> argv_p = zyr_test::c_strings(argv), env_p = zyr_test::c_strings(env);
    GPid pid = 0;
    GError* error = nullptr;
    // G_SPAWN_SEARCH_PATH_FROM_ENVP looks up xvfb-run on the PATH of env.
    ASSERT_TRUE(g_spawn_async(nullptr, argv_p.data(), env_p.data(),
                              GSpawnFlags(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_DO_NOT_REAP_CHILD |
                                          G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, &pid, &error))
        << (error ? error->message : "");

    Seen red, blue;
    bool ended = false;
    const gint64 deadline = g_get_monotonic_time() + 90 * G_USEC_PER_SEC;
    // Every 250 ms the loop reads the latest screenshot. It stops once at least 1000 red and 500
    // blue pixels are seen, at the 90 s deadline, or when the child ends.
    while (g_get_monotonic_time() < deadline && (red.count < 1000 || blue.count < 500)) {
        // A WNOHANG waitpid returns pid once the child has exited, and reaps it.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            ended = true;
            break;
        }
        g_usleep(250 * 1000);
        // The script writes next.png and renames it to screen.png, so a read here finds either the
        // previous or the new complete image.
        std::tie(red, blue) = red_and_blue(dir / "screen.png");
    }
    // The stop file ends the script's loop, after which the script kills the program and exits.
    zyr_test::write_file(dir / "stop", "");
    // Waits up to 200 × 100 ms = 20 s for the script to end before killing it.
    for (int i = 0; !ended && i < 200; ++i) {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        if (!ended) g_usleep(100 * 1000);
    }
    if (!ended) zyr_test::kill_and_reap(pid);
    EXPECT_GE(red.count, 1000);
    EXPECT_GE(blue.count, 500);
    // The red stream's GEOMETRY puts it left of the blue one, though it is the second track.
    EXPECT_LT(red.mean_x(), blue.mean_x());
}

}  // namespace

int main(int argc, char** argv) {
    // gst_init removes GStreamer's own options from argv before gtest parses the rest.
    gst_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
