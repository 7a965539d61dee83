// Whole renders with the stand-in H.265 encoder: what the output file holds,
// which files the render leaves behind, and how every way of ending reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "src/application/editor/service/pipeline_guard.h"
#include "src/application/editor/service/render.h"
#include "tests/editor_fixture.h"
#include "tests/support/first_frame.h"
#include "tests/support/media.h"
#include "tests/support/nvh265enc_standin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_chain.h"
#include "tests/support/zyr_recording.h"

namespace {

namespace edit = zyr_player::application::editor;
namespace render = zyr_player::application::editor::service::render;
using edit::Rectangle;
using zyr_test::ZyrAudioStream;
using zyr_test::ZyrRecording;
using zyr_test::ZyrVideoStream;
using zyr_test::editor::describe;
using zyr_test::editor::prepare_assets;

using zyr_test::Frame;
using zyr_test::Rgb;
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};

// Two cameras side by side on a 320x120 canvas, and a microphone.
ZyrRecording two_cameras(int frames) {
    ZyrRecording r;
    r.video = {ZyrVideoStream{160, 120, 0xffff0000, "160x120+0+0", "left"},
               ZyrVideoStream{160, 120, 0xff00ff00, "160x120+160+0", "right"}};
    r.audio = {ZyrAudioStream{"mic"}};
    r.frames = frames;
    return r;
}

Rgb canvas_colour(int x, int) { return x < 160 ? kRed : kGreen; }

struct RenderRun {
    render::Outcome outcome = render::Done{};
    int progress_reports = 0;
};

// On a thread of its own, as the editor runs it; `on_progress` runs on that thread.
RenderRun run_render(render::RenderPayload payload, std::atomic<bool>& cancel, std::function<void()> on_progress = {}) {
    RenderRun run;
    std::thread thread([&] {
        run.outcome = render::render(std::move(payload), cancel, [&](render::Progress) {
            ++run.progress_reports;
            if (on_progress) on_progress();
        });
    });
    thread.join();
    return run;
}

std::string error_of(const render::Outcome& outcome) {
    const auto* e = std::get_if<render::Error>(&outcome);
    return e ? e->error.full() : "";
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files a render may have left beside its destination under a hidden name.
std::vector<std::string> hidden_files(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".")) names.push_back(e.path().filename());
    return names;
}

struct OutputFacts {
    std::string container;
    std::vector<std::string> video_types, audio_types;
    int width = 0, height = 0;
    GstClockTime duration = 0;
};

OutputFacts discover(const std::filesystem::path& path) {
    OutputFacts facts;
    GstDiscoverer* discoverer = gst_discoverer_new(20 * GST_SECOND, nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, zyr_test::file_uri(path).c_str(), nullptr);
    g_object_unref(discoverer);
    if (!info) return facts;
    facts.duration = gst_discoverer_info_get_duration(info);
    auto type_of = [](GstDiscovererStreamInfo* s) {
        GstCaps* caps = gst_discoverer_stream_info_get_caps(s);
        std::string name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        gst_caps_unref(caps);
        return name;
    };
    facts.container = type_of(gst_discoverer_info_get_stream_info(info));
    GList* videos = gst_discoverer_info_get_video_streams(info);
    for (GList* l = videos; l; l = l->next) {
        facts.video_types.push_back(type_of(GST_DISCOVERER_STREAM_INFO(l->data)));
        facts.width = int(gst_discoverer_video_info_get_width(GST_DISCOVERER_VIDEO_INFO(l->data)));
        facts.height = int(gst_discoverer_video_info_get_height(GST_DISCOVERER_VIDEO_INFO(l->data)));
    }
    gst_discoverer_stream_info_list_free(videos);
    GList* audios = gst_discoverer_info_get_audio_streams(info);
    for (GList* l = audios; l; l = l->next) facts.audio_types.push_back(type_of(GST_DISCOVERER_STREAM_INFO(l->data)));
    gst_discoverer_stream_info_list_free(audios);
    gst_discoverer_info_unref(info);
    return facts;
}

// Columns of the frame that clearly differ from the canvas region whose top
// left corner is (x0, y0).
int columns_differing(const Frame& frame, int x0, int y0) {
    int differing = 0;
    for (int x = 0; x < frame.width; ++x) {
        long sum = 0;
        for (int y = 0; y < frame.height; ++y) {
            const Rgb got = frame.at(x, y);
            const Rgb want = canvas_colour(x0 + x, y0 + y);
            sum += std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b);
        }
        if (sum / frame.height > 90) ++differing;
    }
    return differing;
}

class Render : public testing::Test {
protected:
    void SetUp() override {
        zyr_test::register_nvh265enc_standin();
        std::filesystem::create_directories(run_dir);
    }

    render::RenderPayload payload(edit::service::EditorAssets assets, double start, double end) {
        return render::RenderPayload{std::move(assets), destination, start, end, run_dir};
    }

    // A red 160x120 camera and a microphone, `frames` pictures at 10 a second.
    static ZyrRecording red_recording(int frames) {
        ZyrRecording recording;
        recording.video = {ZyrVideoStream{160, 120, 0xffff0000, "", ""}};
        recording.audio = {ZyrAudioStream{"mic"}};
        recording.frames = frames;
        return recording;
    }

    // The assets of a red recording of `frames` pictures, cropped to its whole picture.
    auto red_recording_assets(const std::string& name, int frames) {
        const ZyrRecording recording = red_recording(frames);
        EXPECT_TRUE(zyr_test::make_zyr_recording(media / name, recording).ok());
        return prepare_assets({describe(media / name, recording)}, Rectangle({0, 0}, {160, 120}));
    }

    zyr_test::TempDir media;
    std::filesystem::path run_dir = media / "run";
    std::filesystem::path destination = media / "converted.mkv";
};

TEST_F(Render, ACutAcrossTwoRecordingsBecomesOneCroppedH265AndOpusFile) {
    auto chain = zyr_test::zyr_chain(two_cameras(20), 2);
    auto paths = zyr_test::make_zyr_chain(media / "", chain);
    ASSERT_TRUE(paths.ok()) << paths.error().full();
    auto assets = prepare_assets({describe((*paths)[0], chain[0]), describe((*paths)[1], chain[1])},
                                 Rectangle({80, 0}, {240, 120}));
    ASSERT_TRUE(assets.ok()) << assets.error().full();
    ASSERT_TRUE(assets->tempdir);
    const auto tempdir = assets->tempdir->path();

    // 1 s in the first file to 1 s in the second: the same time in two files is a
    // stretch of 2 s. It replaces an older file.
    zyr_test::write_file(destination, "an older clip");
    std::atomic<bool> cancel{false};
    const RenderRun run = run_render(payload(std::move(*assets), 1.0, 1.0), cancel);
    ASSERT_TRUE(std::holds_alternative<render::Done>(run.outcome)) << error_of(run.outcome);

    const OutputFacts out = discover(destination);
    EXPECT_EQ(out.container, "video/x-matroska");
    EXPECT_EQ(out.video_types, std::vector<std::string>{"video/x-h265"});
    EXPECT_EQ(out.audio_types, std::vector<std::string>{"audio/x-opus"});
    EXPECT_EQ(std::pair(out.width, out.height), std::pair(160, 120));
    EXPECT_NEAR(double(out.duration), 2.0 * GST_SECOND, double(GST_SECOND) / 30);
    EXPECT_NE(read_all(destination).find(render::kWritingApp), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(tempdir)) << "the extracted files go with the render";
    EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});

    const std::string project = read_all(run_dir / "render.xges");
    for (const char* part : {"video/x-matroska", "video/x-h265", "audio/x-opus", "editor_preset",
                             "ZYR Player encoding profile", "width=(int)160", "height=(int)120"})
        EXPECT_NE(project.find(part), std::string::npos) << part;

    // GStreamer keeps an element's presets in the data home, one file per element type.
    std::string presets;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(g_get_user_data_dir()) /
                                                             "gstreamer-1.0" / "presets"))
        presets += read_all(e.path());
    EXPECT_NE(presets.find("[editor_preset]"), std::string::npos) << presets;
    EXPECT_NE(presets.find("qp-const=30"), std::string::npos) << presets;

    const Frame frame = zyr_test::first_frame(destination);
    ASSERT_EQ(std::pair(frame.width, frame.height), std::pair(160, 120));
    EXPECT_LE(columns_differing(frame, 80, 0), 3) << "the picture is the crop of the canvas";
    EXPECT_GE(columns_differing(frame, 100, 0), 17) << "and not a region 20 px beside it";
}

TEST_F(Render, ErrorsEndTheRenderAndLeaveTheDestinationAsItWas) {
    ZyrRecording recording;
    recording.video = {ZyrVideoStream{64, 48, 0xffff0000, "", ""}};
    recording.audio = {ZyrAudioStream{"mic"}};
    recording.frames = 10;
    struct Case {
        const char* name;
        double start, end;
        Rectangle crop;
        bool delete_source;
        bool into_source;
        const char* message_start;
    };
    const Case cases[] = {
        {"equal points in one file", 0.5, 0.5, Rectangle({0, 0}, {64, 48}), false, false,
         "Start and end time must be different"},
        {"a crop too small to encode", 0.0, 0.5, Rectangle({0, 0}, {1, 1}), false, false,
         "The crop area of 0 x 0 pixels is too small"},
        {"a source deleted after its asset loaded", 0.0, 0.5, Rectangle({0, 0}, {64, 48}), true, false,
         "The rendered clip is not saved"},
        {"the source itself as destination", 0.0, 0.5, Rectangle({0, 0}, {64, 48}), false, true,
         "Cannot render into '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own for every case: GES keeps a file's asset for the process.
        const auto source = media / (std::to_string(&c - cases) + ".mkv");
        ASSERT_TRUE(zyr_test::make_zyr_recording(source, recording).ok());
        auto assets = prepare_assets({describe(source, recording)}, Rectangle({0, 0}, {64, 48}));
        ASSERT_TRUE(assets.ok()) << assets.error().full();
        assets->crop_rect = c.crop;
        if (c.delete_source) std::filesystem::remove(source);
        const std::string source_bytes = c.delete_source ? "" : read_all(source);
        zyr_test::write_file(destination, "an older clip");

        std::atomic<bool> cancel{false};
        auto p = payload(std::move(*assets), c.start, c.end);
        if (c.into_source) p.destination = source;
        const RenderRun run = run_render(std::move(p), cancel);
        ASSERT_TRUE(std::holds_alternative<render::Error>(run.outcome));
        EXPECT_TRUE(error_of(run.outcome).starts_with(c.message_start)) << error_of(run.outcome);
        EXPECT_EQ(read_all(destination), "an older clip");
        if (!c.delete_source) {
            EXPECT_EQ(read_all(source), source_bytes);
        }
        EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});
    }
}

TEST_F(Render, APipelineThatCannotPlaySaysWhyUnderItsContext) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("fakesrc", nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    g_object_set(sink, "location", (media / "missing" / "out.mkv").c_str(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    ASSERT_TRUE(gst_element_link(source, sink));
    ASSERT_EQ(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const platform::Error failure = render::state_change_error(pipeline, GST_STATE_PLAYING);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    EXPECT_EQ(failure.message(), "Cannot set pipeline state to Playing");
    ASSERT_EQ(failure.chain().size(), 2u) << failure.full();
    EXPECT_TRUE(failure.chain()[1].starts_with("Error form filesink: Could not open file")) << failure.full();
}

TEST_F(Render, ACancelledRenderEndsAsDoneAndLeavesTheDestinationAsItWas) {
    ZyrRecording recording;
    recording.video = {ZyrVideoStream{640, 360, 0xffff0000, "", ""}};
    recording.frames = 300;
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "long.mkv", recording).ok());
    const auto entry = describe(media / "long.mkv", recording);

    {
        SCOPED_TRACE("cancelled before the pipeline runs");
        auto assets = prepare_assets({entry}, Rectangle({0, 0}, {640, 360}));
        ASSERT_TRUE(assets.ok()) << assets.error().full();
        std::atomic<bool> cancel{true};
        const RenderRun run = run_render(payload(std::move(*assets), 0.0, 30.0), cancel);
        EXPECT_TRUE(std::holds_alternative<render::Done>(run.outcome)) << error_of(run.outcome);
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
    {
        SCOPED_TRACE("cancelled while the pipeline writes the file");
        // The render must not be over before the cancel can come, however fast the machine.
        struct Paced {
            Paced() { zyr_test::pace_nvh265enc_standin(std::chrono::milliseconds(10)); }
            ~Paced() { zyr_test::pace_nvh265enc_standin(std::chrono::microseconds(0)); }
        } paced;
        auto assets = prepare_assets({entry}, Rectangle({0, 0}, {640, 360}));
        ASSERT_TRUE(assets.ok()) << assets.error().full();
        zyr_test::write_file(destination, "an older clip");
        std::atomic<bool> cancel{false};
        std::atomic<bool> ended{false};
        std::atomic<bool> writing{false};
        render::Outcome outcome = render::Error{platform::Error("not ended")};
        std::thread thread([&, p = payload(std::move(*assets), 0.0, 30.0)]() mutable {
            outcome = render::render(std::move(p), cancel, [&](render::Progress progress) {
                if (std::holds_alternative<render::RenderingProgress>(progress)) writing = true;
            });
            ended = true;
        });
        EXPECT_TRUE(zyr_test::run_until([&] { return writing.load() || ended.load(); }, 60));
        EXPECT_FALSE(ended.load()) << "the render must still run when it is cancelled";
        cancel = true;
        thread.join();
        EXPECT_TRUE(std::holds_alternative<render::Done>(outcome)) << error_of(outcome);
        EXPECT_EQ(read_all(destination), "an older clip") << "a file cut short claims the whole length";
        EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});
    }
}

// The render's limit on a position that stands still, and a stand-in encoder
// that hangs after some pictures or works at a given pace, for one test.
struct EncoderConditions {
    EncoderConditions(const char* stall_limit_ms, int stall_after, std::chrono::milliseconds pace) {
        setenv("ZYR_RENDER_STALL_TIMEOUT_MS", stall_limit_ms, 1);
        zyr_test::stall_nvh265enc_standin(stall_after);
        zyr_test::pace_nvh265enc_standin(pace);
    }
    ~EncoderConditions() {
        unsetenv("ZYR_RENDER_STALL_TIMEOUT_MS");
        zyr_test::stall_nvh265enc_standin(-1);
        zyr_test::pace_nvh265enc_standin(std::chrono::microseconds(0));
    }
};

// Runs the render on a thread of its own; a render that has not ended after
// `seconds` is cancelled, and the outcome says so.
render::Outcome render_within(render::RenderPayload payload, int seconds) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> ended{false};
    render::Outcome outcome = render::Error{platform::Error("not ended")};
    std::thread thread([&] {
        outcome = render::render(std::move(payload), cancel, [](render::Progress) {});
        ended = true;
    });
    const bool in_time = zyr_test::run_until([&] { return ended.load(); }, seconds);
    cancel = true;
    thread.join();
    if (!in_time)
        return render::Error{platform::Error("the render was still waiting after " + std::to_string(seconds) + " s")};
    return outcome;
}

// An encoder that hangs leaves the bus silent for good: no error, no end. The
// render gives up once its position has stood still for the limit.
TEST_F(Render, ARenderThatStopsMakingProgressFailsAndLeavesTheDestinationAsItWas) {
    auto assets = red_recording_assets("hangs.mkv", 50);
    ASSERT_TRUE(assets.ok()) << assets.error().full();
    zyr_test::write_file(destination, "an older clip");

    EncoderConditions hangs("1000", 10, std::chrono::milliseconds(0));
    const render::Outcome outcome = render_within(payload(std::move(*assets), 0.0, 5.0), 30);
    ASSERT_TRUE(std::holds_alternative<render::Error>(outcome));
    EXPECT_EQ(error_of(outcome), "Rendering stopped making progress: the position has not moved for 1 s");
    EXPECT_EQ(read_all(destination), "an older clip");
    EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});
}

// The limit is on standing still, not on the length of the render.
TEST_F(Render, ASlowRenderWhosePositionMovesRunsPastTheLimit) {
    auto assets = red_recording_assets("slow.mkv", 100);
    ASSERT_TRUE(assets.ok()) << assets.error().full();

    // 95 pictures at 60 ms each: a render of nearly 6 s under a limit of 4 s,
    // which leaves the start of the pipeline time to show a position first.
    EncoderConditions slow("4000", -1, std::chrono::milliseconds(60));
    const render::Outcome outcome = render_within(payload(std::move(*assets), 0.0, 9.5), 120);
    ASSERT_TRUE(std::holds_alternative<render::Done>(outcome)) << error_of(outcome);
    EXPECT_NEAR(double(discover(destination).duration), 9.5 * GST_SECOND, double(GST_SECOND) / 5);
}

// A streaming thread that never returns (hung hardware, a GStreamer deadlock)
// holds the pipeline's stop for good. The render still ends, by the stall
// limit or by a cancel, within the stop's bound: the pipeline is left behind,
// the failure reported, the destination kept.
TEST_F(Render, ARenderWhoseStreamingThreadNeverReturnsStillEnds) {
    struct Case {
        const char* name;
        bool cancel;
        const char* error;  // "" for Done
    };
    const Case cases[] = {
        {"the stall limit", false, "Rendering stopped making progress: the position has not moved for 3 s"},
        {"a cancel", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto assets = red_recording_assets(std::string("held_") + std::to_string(&c - cases) + ".mkv", 50);
        ASSERT_TRUE(assets.ok()) << assets.error().full();
        zyr_test::write_file(destination, "an older clip");

        // From the first picture on, and with a limit that a loaded machine's slow
        // start does not reach first: the render must end while the thread is held.
        EncoderConditions limit("3000", -1, std::chrono::milliseconds(0));
        zyr_test::hold_nvh265enc_standin(0);
        std::atomic<bool> cancel{false};
        std::atomic<bool> ended{false};
        render::Outcome outcome = render::Error{platform::Error("not ended")};
        std::thread thread([&, p = payload(std::move(*assets), 0.0, 5.0)]() mutable {
            outcome = render::render(std::move(p), cancel, [](render::Progress) {});
            ended = true;
        });
        if (c.cancel) {
            EXPECT_TRUE(zyr_test::run_until([&] { return zyr_test::nvh265enc_standin_held() > 0; }, 30));
            cancel = true;
        }
        const bool in_time = zyr_test::run_until([&] { return ended.load(); }, 30);
        const int held = zyr_test::nvh265enc_standin_held();
        // Lets the held thread go, so that this test ends however the render did.
        zyr_test::hold_nvh265enc_standin(-1);
        // A thread let go counts as held until it runs again: the next case counts its own.
        EXPECT_TRUE(zyr_test::run_until([] { return zyr_test::nvh265enc_standin_held() == 0; }, 30));
        thread.join();
        ASSERT_TRUE(in_time) << "the render waited for its pipeline to stop";
        EXPECT_GT(held, 0) << "the encoder's thread was not held: the pipeline's stop never had to be given up";
        EXPECT_EQ(error_of(outcome), c.error);
        EXPECT_EQ(read_all(destination), "an older clip");
        EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});
    }
}

// A pipeline that does not stop is left behind with the file it writes: its
// sink may write through the output's descriptor whenever the held thread goes
// on, so the descriptor stays open and no file opened later gets its number.
// The render gives up a stop at its end; the guard gives one up as it goes
// after a render that failed before its bus loop (PLAYING refused).
TEST_F(Render, APipelineLeftBehindKeepsTheDescriptorItWritesThrough) {
    for (const bool stopped_by_the_render : {true, false}) {
        SCOPED_TRACE(stopped_by_the_render ? "stopped by the render" : "stopped by the guard as it goes");
        auto output = edit::service::OutputFile::create(media / "left_behind.mkv", {});
        ASSERT_TRUE(output.ok()) << output.error().full();
        const int fd = std::stoi(output->uri().substr(std::string("fd://").size()));
        struct stat written {};
        ASSERT_EQ(::fstat(fd, &written), 0);

        zyr_test::hold_nvh265enc_standin(0);
        auto pipeline = platform::gobj::Ref<GstElement>::ref_sink(gst_parse_launch(
            ("videotestsrc ! video/x-raw,format=I420,width=64,height=48 ! nvh265enc ! fdsink fd=" + std::to_string(fd))
                .c_str(),
            nullptr));
        ASSERT_TRUE(pipeline);
        {
            edit::service::PipelineGuard guard({}, {}, {}, std::nullopt, std::move(*output));
            guard.set_pipeline(pipeline);
            ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
            ASSERT_TRUE(zyr_test::run_until([] { return zyr_test::nvh265enc_standin_held() > 0; }, 30));
            if (stopped_by_the_render) {
                EXPECT_EQ(guard.stop(), edit::service::StopResult::Hung);
            }
        }
        struct stat kept {};
        EXPECT_EQ(::fstat(fd, &kept), 0) << "the descriptor was closed under the pipeline";
        EXPECT_EQ(std::pair(kept.st_dev, kept.st_ino), std::pair(written.st_dev, written.st_ino));
        EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});
        // The thread goes on, and the pipeline, left behind, ends its stop before
        // the next case holds threads again (this one's among them otherwise).
        zyr_test::hold_nvh265enc_standin(-1);
        EXPECT_TRUE(zyr_test::run_until(
            [&] {
                GstState state = GST_STATE_VOID_PENDING;
                gst_element_get_state(pipeline.get(), &state, nullptr, 0);
                return state == GST_STATE_NULL && zyr_test::nvh265enc_standin_held() == 0;
            },
            30));
    }
}

// A source that loses its second half after the job looked at it: the render
// fails rather than put a clip that is partly silence in place.
TEST_F(Render, ASourceCutShortUnderTheRenderFailsAndLeavesTheDestinationAsItWas) {
    auto assets = red_recording_assets("cut.mkv", 100);
    ASSERT_TRUE(assets.ok()) << assets.error().full();
    zyr_test::write_file(destination, "an older clip");
    std::filesystem::resize_file(media / "cut.mkv", std::filesystem::file_size(media / "cut.mkv") / 2);

    std::atomic<bool> cancel{false};
    const RenderRun run = run_render(payload(std::move(*assets), 0.0, 9.5), cancel);
    ASSERT_TRUE(std::holds_alternative<render::Error>(run.outcome)) << "rendered in full from half a file";
    const std::string error = error_of(run.outcome);
    EXPECT_TRUE(error.starts_with("The rendered clip is not saved")) << error;
    EXPECT_NE(error.find("'" + (media / "cut.mkv").string() + "' changed: its size went from "), std::string::npos)
        << error;
    EXPECT_EQ(read_all(destination), "an older clip");
    EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});
}

// Recordings end their streams apart. Each clip takes the file's length and a
// stream whose own data ends earlier ends there: the file rendered whole, from
// the editor's default points, is the file as it is.
TEST_F(Render, AFileWhoseStreamsEndApartRendersWhole) {
    struct Case {
        const char* name;
        int video_frames;   // 30 a second
        int audio_buffers;  // 441 samples, 10 ms each; none: no audio
        int audio_start_ms = 0;
    };
    const Case cases[] = {
        {"audio a second short of the video", 120, 300},
        {"audio a tenth short of the video", 120, 390},
        {"audio a second past the video", 90, 400},
        {"audio two seconds short of the video", 120, 200},
        {"video two seconds short of the audio", 60, 400},
        {"audio starting half a second late", 120, 350, 500},
        {"video only", 120, 0},
    };
    // As discovery lists the file's streams; its length is the file's own.
    const ZyrRecording shape = red_recording(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string launch = "matroskamux name=mux ! filesink location={out} videotestsrc num-buffers=" +
                             std::to_string(c.video_frames) +
                             " ! video/x-raw,format=I420,width=160,height=120,framerate=30/1"
                             " ! x264enc speed-preset=ultrafast ! h264parse ! mux.";
        if (c.audio_buffers > 0)
            launch += " audiotestsrc num-buffers=" + std::to_string(c.audio_buffers) +
                      " timestamp-offset=" + std::to_string(std::int64_t(c.audio_start_ms) * GST_MSECOND) +
                      " samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! mux.";
        const auto source = zyr_test::media::generated("apart_" + std::to_string(&c - cases) + ".mkv", launch);
        const auto entry = describe(source, shape);
        ASSERT_TRUE(entry.duration);
        auto assets = prepare_assets({entry}, Rectangle({0, 0}, {160, 120}));
        ASSERT_TRUE(assets.ok()) << assets.error().full();
        zyr_test::write_file(destination, "an older clip");

        std::atomic<bool> cancel{false};
        const RenderRun run = run_render(payload(std::move(*assets), 0.0, *entry.duration), cancel);
        ASSERT_TRUE(std::holds_alternative<render::Done>(run.outcome)) << error_of(run.outcome);
        const OutputFacts out = discover(destination);
        EXPECT_EQ(out.video_types, std::vector<std::string>{"video/x-h265"});
        EXPECT_EQ(out.audio_types,
                  c.audio_buffers > 0 ? std::vector<std::string>{"audio/x-opus"} : std::vector<std::string>{});
        EXPECT_NEAR(double(out.duration), 4.0 * GST_SECOND, double(GST_SECOND) / 10);
        EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});
    }
}

// GES fills what a source no longer holds with silence and a held picture and
// still reaches the stretch's end, so a recording that changes after the job
// looked at it is found by the file itself, wherever it sits in the stretch.
TEST_F(Render, ARecordingChangedUnderTheRenderFailsItWhereverItSits) {
    struct Case {
        const char* name;
        std::size_t changed;  // which file of the three
        void (*change)(const std::filesystem::path&);
    };
    const auto cut_to_half = [](const std::filesystem::path& f) {
        std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
    };
    const auto emptied = [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 0); };
    // A copy of the same bytes renamed over it, as a tool that rewrites a file does.
    const auto replaced = [](const std::filesystem::path& f) {
        const auto copy = f.string() + ".new";
        std::filesystem::copy_file(f, copy);
        std::filesystem::rename(copy, f);
    };
    const Case cases[] = {
        {"the middle cut to half", 1, cut_to_half},
        {"the middle emptied", 1, emptied},
        {"the middle replaced", 1, replaced},
        {"the first cut to half", 0, cut_to_half},
    };
    // A changed file may also leave the pipeline standing still; the failure
    // names the file all the same, and this limit keeps such a case short.
    EncoderConditions limit("10000", -1, std::chrono::milliseconds(0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of their own for every case: GES keeps a file's asset for the process.
        const auto chain = zyr_test::zyr_chain(red_recording(30), 3);
        auto paths = zyr_test::make_zyr_chain(media / "", chain, "changed_" + std::to_string(&c - cases));
        ASSERT_TRUE(paths.ok()) << paths.error().full();
        std::vector<edit::edit_list::EditListEntry> entries;
        for (std::size_t i = 0; i < chain.size(); ++i) entries.push_back(describe((*paths)[i], chain[i]));
        auto assets = prepare_assets(entries, Rectangle({0, 0}, {160, 120}));
        ASSERT_TRUE(assets.ok()) << assets.error().full();
        zyr_test::write_file(destination, "an older clip");
        const std::filesystem::path changed = (*paths)[c.changed];
        c.change(changed);

        std::atomic<bool> cancel{false};
        const RenderRun run = run_render(payload(std::move(*assets), 0.0, 3.0), cancel);
        ASSERT_TRUE(std::holds_alternative<render::Error>(run.outcome)) << "rendered over a changed recording";
        const std::string error = error_of(run.outcome);
        EXPECT_NE(error.find("'" + changed.string() + "' changed"), std::string::npos) << error;
        EXPECT_TRUE(read_all(destination) == "an older clip") << "the destination was replaced";
        EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});
    }
}

// Both phases of the editor service, as prepare_assets runs them, with
// `on_file` called on the extraction thread when each file's turn comes (from 1).
platform::Result<edit::service::EditorAssets> prepare_assets_with(
    const std::vector<edit::edit_list::EditListEntry>& entries, const Rectangle& crop,
    std::function<void(unsigned)> on_file) {
    edit::service::EditorService service(entries, crop);
    std::atomic<bool> extracted{false};
    std::optional<platform::Status> extraction;
    service.start_extraction([&](unsigned k, unsigned) { on_file(k); },
                             [&](platform::Status status) {
                                 extraction = std::move(status);
                                 extracted = true;
                             });
    if (!zyr_test::run_until([&] { return extracted.load(); }, 120)) return platform::Error("extraction did not end");
    if (!extraction->ok()) return std::move(*extraction).error();
    std::optional<platform::Result<edit::service::EditorAssets>> assets;
    service.query_assets([](unsigned, unsigned) {},
                         [&](platform::Result<edit::service::EditorAssets> result) { assets = std::move(result); });
    if (!zyr_test::run_until([&] { return assets.has_value(); }, 120))
        return platform::Error("asset loading did not end");
    return std::move(*assets);
}

// Keeps `keep` of the file's bytes (its header, which states the whole
// length, included), as an interrupted copy does.
void keep_part(const std::filesystem::path& file, double keep) {
    std::filesystem::resize_file(file, std::uintmax_t(double(std::filesystem::file_size(file)) * keep));
}

// Cuts a Matroska file in the middle of its last cluster: its data then ends
// a fraction of a second before the length its header states.
void cut_within_last_cluster(const std::filesystem::path& file) {
    const std::string bytes = read_all(file);
    const std::size_t cluster = bytes.rfind(std::string("\x1f\x43\xb6\x75", 4));
    ASSERT_NE(cluster, std::string::npos);
    std::size_t after = bytes.find(std::string("\x1c\x53\xbb\x6b", 4), cluster);  // the index that follows
    if (after == std::string::npos) after = bytes.size();
    std::filesystem::resize_file(file, cluster + (after - cluster) / 2);
}

// A source whose data ends before the stretch the render takes from it, cut
// before the program looked at it, after, or while the job reads the files,
// fails the render naming it; the destination stays as it was. GES would fill
// the missing part with a held picture and silence and call the clip complete.
TEST_F(Render, ASourceThatEndsBeforeItsStretchFailsTheRenderNamingIt) {
    enum class When { BeforeOpened, AfterOpened, DuringExtraction };
    struct Case {
        const char* name;
        ZyrRecording each;
        std::size_t files;    // chained
        std::size_t changed;  // which of them
        When when;
        double keep;       // of its bytes; 0 empties it
        const char* says;  // besides the file's path
    };
    const Case cases[] = {
        {"one 6 s file cut to half before it was opened", red_recording(60), 1, 0, When::BeforeOpened, 0.5,
         "holds data up to 0:00:0"},
        {"one 6 s file cut to a third after it was opened", red_recording(60), 1, 0, When::AfterOpened, 1.0 / 3,
         "holds data up to 0:00:0"},
        {"the middle of three cut to half after it was opened", red_recording(30), 3, 1, When::AfterOpened, 0.5,
         "holds data up to 0:00:0"},
        {"two cameras, copied out, cut to half after it was opened", two_cameras(60), 1, 0, When::AfterOpened, 0.5,
         "holds data up to 0:00:0"},
        {"the first of two cut to half during extraction", red_recording(30), 2, 0, When::DuringExtraction, 0.5,
         "changed: its size went from"},
        {"the last of two cut to a third during extraction", red_recording(30), 2, 1, When::DuringExtraction, 1.0 / 3,
         "changed: its size went from"},
        {"the first of two emptied after it was opened", red_recording(30), 2, 0, When::AfterOpened, 0,
         "Stream contains no data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of their own for every case: GES keeps a file's asset for the process.
        const auto chain = zyr_test::zyr_chain(c.each, c.files);
        auto paths = zyr_test::make_zyr_chain(media / "", chain, "short_" + std::to_string(&c - cases));
        ASSERT_TRUE(paths.ok()) << paths.error().full();
        const std::filesystem::path changed = (*paths)[c.changed];
        if (c.when == When::BeforeOpened) keep_part(changed, c.keep);
        std::vector<edit::edit_list::EditListEntry> entries;
        for (std::size_t i = 0; i < chain.size(); ++i) entries.push_back(describe((*paths)[i], chain[i]));
        if (c.when == When::AfterOpened) keep_part(changed, c.keep);
        zyr_test::write_file(destination, "an older clip");

        auto assets = prepare_assets_with(entries, Rectangle({0, 0}, {160, 120}), [&](unsigned file) {
            if (c.when == When::DuringExtraction && file == 1) keep_part(changed, c.keep);
        });
        std::string error;
        if (!assets.ok()) {
            error = assets.error().full();
        } else {
            // From the start of the first file to the end of the last, as the editor sets its points.
            std::atomic<bool> cancel{false};
            const RenderRun run = run_render(payload(std::move(*assets), 0.0, *entries.back().duration), cancel);
            if (!std::holds_alternative<render::Error>(run.outcome)) {
                ADD_FAILURE() << "rendered a clip of " << double(discover(destination).duration) / GST_SECOND << " s";
                continue;
            }
            error = error_of(run.outcome);
        }
        EXPECT_NE(error.find("'" + changed.string() + "'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(read_all(destination), "an older clip");
        EXPECT_EQ(hidden_files(media.path()), std::vector<std::string>{});
    }
}

// A stretch may run past its file's data by the last frame and a container's
// rounding: a file whose data ends a fraction of a second before its stated
// length renders whole.
TEST_F(Render, AStretchPastTheDataByLessThanHalfASecondStillRenders) {
    const ZyrRecording recording = red_recording(60);
    ASSERT_TRUE(zyr_test::make_zyr_recording(media / "nearly.mkv", recording).ok());
    cut_within_last_cluster(media / "nearly.mkv");
    const auto entry = describe(media / "nearly.mkv", recording);
    ASSERT_TRUE(entry.duration);
    EXPECT_NEAR(*entry.duration, 6.0, 0.05) << "the header states the whole length";
    auto assets = prepare_assets({entry}, Rectangle({0, 0}, {160, 120}));
    ASSERT_TRUE(assets.ok()) << assets.error().full();

    std::atomic<bool> cancel{false};
    const RenderRun run = run_render(payload(std::move(*assets), 0.0, *entry.duration), cancel);
    ASSERT_TRUE(std::holds_alternative<render::Done>(run.outcome)) << error_of(run.outcome);
    EXPECT_NEAR(double(discover(destination).duration), 6.0 * GST_SECOND, double(GST_SECOND) / 10);
}

// A source whose bytes were overwritten in place, its size and time kept, is
// found by the elements that read it: their error names the file, which
// their own text ("Could not determine type of stream.") does not.
TEST_F(Render, AnErrorOfAnElementThatReadsASourceNamesTheFile) {
    auto assets = red_recording_assets("overwritten.mkv", 30);
    ASSERT_TRUE(assets.ok()) << assets.error().full();
    const auto source = media / "overwritten.mkv";
    struct stat before {};
    ASSERT_EQ(::stat(source.c_str(), &before), 0);
    zyr_test::write_file(source, std::string(std::filesystem::file_size(source), '\0'));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    zyr_test::write_file(destination, "an older clip");

    EncoderConditions limit("10000", -1, std::chrono::milliseconds(0));
    const render::Outcome outcome = render_within(payload(std::move(*assets), 0.0, 3.0), 60);
    ASSERT_TRUE(std::holds_alternative<render::Error>(outcome)) << "rendered from a file of zeros";
    const auto& error = std::get<render::Error>(outcome).error;
    EXPECT_EQ(error.message(), "Cannot read '" + source.string() + "'") << error.full();
    EXPECT_EQ(read_all(destination), "an older clip");
}
}  // namespace

int main(int argc, char** argv) {
    zyr_test::editor::init_process(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
