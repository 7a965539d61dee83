// The sink in real pipelines: solid-colour test video through the sink, the
// picture read back by snapshotting the paintable.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <ostream>
#include <string>

#include "platform/gobj/ref.h"
#include "platform/paintable_sink/paintable_sink.h"
#include "platform/paintable_sink/video_paintable.h"
#include "tests/support/gtk_init.h"
#include "tests/support/paintable_render.h"

namespace {

using platform::gobj::Ref;

// The solid colour of the test video (ARGB): red 0x33, green 0x66, blue 0xcc.
constexpr guint32 kColour = 0xff3366cc;

// A colour read back from a rendered surface, each channel 0 to 255.
struct Rgb {
    int r, g, b;
};

// Reports a parse error as a test failure. ref_sink takes over the pipeline's floating reference,
// so the returned Ref owns it.
Ref<GstElement> parse(const std::string& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) ADD_FAILURE() << description << ": " << error->message;
    g_clear_error(&error);
    return Ref<GstElement>::ref_sink(pipeline);
}

// The description must name the sink "sink". Both gst_bin_get_by_name and g_object_get hand out a
// new reference, which take adopts without adding another.
Ref<GdkPaintable> paintable_of(GstElement* pipeline) {
    Ref<GstElement> sink = Ref<GstElement>::take(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
    GdkPaintable* paintable = nullptr;
    g_object_get(sink.get(), "paintable", &paintable, nullptr);
    return Ref<GdkPaintable>::take(paintable);
}

// Dispatches every pending source of the default main context without blocking, so frames already
// handed to the main thread reach the paintable before the test reads it.
void iterate_main_context() {
    while (g_main_context_iteration(nullptr, FALSE)) {}
}

// Plays to the end while GTK's main context keeps running, as in the program.
GstMessageType play_to_end(GstElement* pipeline) {
    Ref<GstBus> bus = Ref<GstBus>::take(gst_element_get_bus(pipeline));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // After thirty seconds the loop gives up and returns GST_MESSAGE_UNKNOWN, so a stalled
    // pipeline fails the caller's assertion instead of hanging the test.
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    GstMessageType type = GST_MESSAGE_UNKNOWN;
    while (type == GST_MESSAGE_UNKNOWN && g_get_monotonic_time() < deadline) {
        // The main context runs between 10 ms bus polls because the paintable takes its frames on
        // the main thread; polling the bus alone would leave them queued.
        iterate_main_context();
        if (GstMessage* m = gst_bus_timed_pop_filtered(bus.get(), 10 * GST_MSECOND,
                                                       GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            type = GST_MESSAGE_TYPE(m);
            gst_message_unref(m);
        }
    }
    // One last pass delivers the frame handed over just before EOS.
    iterate_main_context();
    return type;
}

using zyr_test::render_paintable_to_surface;

// Expects a 32-bit-per-pixel surface. The word is read in native order, as cairo stores ARGB32, so
// red is bits 16 to 23 and blue the low byte.
Rgb pixel(cairo_surface_t* surface, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const auto argb = *reinterpret_cast<const std::uint32_t*>(row + 4 * x);
    return {int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff)};
}

// YUV keeps a colour only to a few steps.
::testing::AssertionResult near(Rgb actual, Rgb expected, int tolerance = 2) {
    // Each channel may differ from the expected one by at most `tolerance`, and the failure
    // message shows both colours.
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ")";
}

// A format and coded size with its pixel aspect ratio, and the display size the paintable must
// report for them.
struct RoundTrip {
    const char* format;
    int width, height, par_n, par_d;
    int display_width, display_height;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.format << " " << c.width << "x" << c.height << " par " << c.par_n << "/" << c.par_d;
}

class SinkRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SinkRoundTrip, ShowsTheFrameAtItsDisplaySize) {
    const RoundTrip& c = GetParam();
    // Three frames of the solid colour in exactly this format, size and pixel aspect ratio, then
    // EOS.
    auto pipeline = parse("videotestsrc num-buffers=3 pattern=solid-color foreground-color=" + std::to_string(kColour) +
                          " ! video/x-raw,format=" + c.format + ",width=" + std::to_string(c.width) +
                          ",height=" + std::to_string(c.height) + ",pixel-aspect-ratio=" + std::to_string(c.par_n) +
                          "/" + std::to_string(c.par_d) + " ! gtk4paintablesink name=sink");
    auto paintable = paintable_of(pipeline.get());
    ASSERT_EQ(play_to_end(pipeline.get()), GST_MESSAGE_EOS);

    // The intrinsic size is the display size, not the coded one. For example, 31 x 20 at 2/1 must
    // report 62 x 20.
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(paintable.get()), c.display_width);
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(paintable.get()), c.display_height);

    // Rendered at the display size, the top-left and the bottom-right pixels must both carry the
    // colour, which catches a frame that is drawn too small, shifted or with broken row padding.
    cairo_surface_t* surface = render_paintable_to_surface(paintable.get(), c.display_width, c.display_height);
    ASSERT_NE(surface, nullptr) << "no frame was shown";
    EXPECT_TRUE(near(pixel(surface, 0, 0), {0x33, 0x66, 0xcc}));
    EXPECT_TRUE(near(pixel(surface, c.display_width - 1, c.display_height - 1), {0x33, 0x66, 0xcc}));
    cairo_surface_destroy(surface);

    // A still of the current picture keeps the display size.
    Ref<GdkPaintable> still = Ref<GdkPaintable>::take(gdk_paintable_get_current_image(paintable.get()));
    // The still taken from the paintable must report the same display size as the paintable
    // itself.
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(still.get()), c.display_width);
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(still.get()), c.display_height);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

// RGB rows of an odd width are padded to four bytes; a pixel aspect ratio of
// 2/1 doubles the shown width.
INSTANTIATE_TEST_SUITE_P(
    Formats, SinkRoundTrip,
    ::testing::Values(RoundTrip{"RGBA", 64, 48, 1, 1, 64, 48}, RoundTrip{"BGRA", 33, 21, 1, 1, 33, 21},
                      RoundTrip{"RGB", 33, 21, 1, 1, 33, 21}, RoundTrip{"BGR", 35, 17, 1, 1, 35, 17},
                      RoundTrip{"ARGB", 20, 10, 1, 1, 20, 10}, RoundTrip{"RGB", 31, 20, 2, 1, 62, 20},
                      RoundTrip{"RGBA", 40, 30, 2, 1, 80, 30}, RoundTrip{"RGBA64_LE", 17, 9, 1, 1, 17, 9}),
    [](const auto& info) {
        // Gives names such as RGB_31x20_par2_1, so each case can be told apart when one fails.
        return std::string(info.param.format) + "_" + std::to_string(info.param.width) + "x" +
               std::to_string(info.param.height) + "_par" + std::to_string(info.param.par_n) + "_" +
               std::to_string(info.param.par_d);
    });

// The texture the paintable holds now, null when no frame was shown.
GdkTexture* texture_of(GdkPaintable* paintable) {
    return platform::paintable_sink::video_paintable_texture(ZYR_VIDEO_PAINTABLE(paintable));
}

struct Scaling {
    const char* name;
    const char* format;
    int width, height;
    int shown_width, shown_height;  // 0: the view never said
    // The size the texture handed to GTK must have after the conversion.
    int texture_width, texture_height;
};

void PrintTo(const Scaling& c, std::ostream* os) { *os << c.name; }

class SinkScaling : public ::testing::TestWithParam<Scaling> {};

// The frame reaches GTK at the size the view shows it at, never larger than
// the source, and keeps its colour; the paintable keeps the stream's size.
TEST_P(SinkScaling, ConvertsToTheShownSize) {
    const Scaling& c = GetParam();
    auto pipeline = parse("videotestsrc num-buffers=2 pattern=solid-color foreground-color=" + std::to_string(kColour) +
                          " ! video/x-raw,format=" + c.format + ",width=" + std::to_string(c.width) +
                          ",height=" + std::to_string(c.height) + " ! gtk4paintablesink name=sink");
    auto paintable = paintable_of(pipeline.get());
    // Set before playing, so the first frame is already converted for this box. The last argument
    // is the display scale, one device pixel per view pixel here.
    platform::paintable_sink::video_paintable_set_shown_size(ZYR_VIDEO_PAINTABLE(paintable.get()), c.shown_width,
                                                             c.shown_height, 1);
    ASSERT_EQ(play_to_end(pipeline.get()), GST_MESSAGE_EOS);

    GdkTexture* texture = texture_of(paintable.get());
    ASSERT_NE(texture, nullptr) << "no frame was shown";
    EXPECT_EQ(gdk_texture_get_width(texture), c.texture_width);
    EXPECT_EQ(gdk_texture_get_height(texture), c.texture_height);
    // The intrinsic size stays the stream's own (square pixels here), whatever size the texture
    // has.
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(paintable.get()), c.width);
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(paintable.get()), c.height);

    cairo_surface_t* surface = render_paintable_to_surface(paintable.get(), c.texture_width, c.texture_height);
    ASSERT_NE(surface, nullptr);
    // A wider tolerance than the default allows for the extra rounding of scaling. Both the centre
    // and the last pixel are checked, so a texture that is only partly filled fails.
    EXPECT_TRUE(near(pixel(surface, c.texture_width / 2, c.texture_height / 2), {0x33, 0x66, 0xcc}, 4));
    EXPECT_TRUE(near(pixel(surface, c.texture_width - 1, c.texture_height - 1), {0x33, 0x66, 0xcc}, 4));
    cairo_surface_destroy(surface);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

// Worked cases: 320 x 240 fitted into 100 x 100 scales by 100 / 320 to 100 x 75. A 640 x 480 box
// keeps 320 x 240 because nothing is enlarged. An unknown size falls back to the 4K box, which a
// 64 x 48 source fits as it is.
INSTANTIATE_TEST_SUITE_P(Table, SinkScaling,
                         ::testing::Values(Scaling{"I420Halved", "I420", 320, 240, 160, 120, 160, 120},
                                           Scaling{"NV12IntoASquare", "NV12", 320, 240, 100, 100, 100, 75},
                                           Scaling{"I420NeverAboveTheSource", "I420", 320, 240, 640, 480, 320, 240},
                                           Scaling{"I420ShownSizeUnknown", "I420", 64, 48, 0, 0, 64, 48},
                                           Scaling{"BGRAHalved", "BGRA", 64, 48, 32, 24, 32, 24},
                                           Scaling{"RGBAtItsOwnSize", "RGB", 33, 21, 33, 21, 33, 21}),
                         [](const auto& info) { return std::string(info.param.name); });

// Zooming or enlarging the window while paused gives the picture the new size
// without waiting for the next frame.
TEST(Sink, PausedPictureIsConvertedAgainAtANewShownSize) {
    // No num-buffers, and the pipeline is only paused: the prerolled frame stays the sink's last
    // sample, which is what a new shown size makes it convert again.
    auto pipeline = parse("videotestsrc pattern=solid-color foreground-color=" + std::to_string(kColour) +
                          " ! video/x-raw,format=I420,width=320,height=240 ! gtk4paintablesink name=sink");
    auto paintable = paintable_of(pipeline.get());
    auto* video = ZYR_VIDEO_PAINTABLE(paintable.get());
    platform::paintable_sink::video_paintable_set_shown_size(video, 80, 60, 1);
    ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    // Waits up to twenty seconds for preroll, so the first frame has arrived before the texture is
    // polled.
    ASSERT_EQ(gst_element_get_state(pipeline.get(), nullptr, nullptr, 20 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);

    // Polls about every millisecond for up to twenty seconds, running the main context each time
    // so a frame pushed by the sink's worker can be taken in.
    auto texture_width_becomes = [&](int width) {
        const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (g_get_monotonic_time() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            if (GdkTexture* t = texture_of(paintable.get()); t && gdk_texture_get_width(t) == width) return true;
            g_usleep(1000);
        }
        return false;
    };
    // The prerolled 320 x 240 frame, fitted into 80 x 60.
    EXPECT_TRUE(texture_width_becomes(80));
    platform::paintable_sink::video_paintable_set_shown_size(video, 240, 180, 1);
    // No new frame arrives while paused, so only converting the last sample again can bring the
    // texture to 240 wide.
    EXPECT_TRUE(texture_width_becomes(240));
    // A display scale of two asks for twice the pixels (here: the source's).
    platform::paintable_sink::video_paintable_set_shown_size(video, 200, 150, 2);
    // 200 x 150 at scale two is 400 x 300 device pixels, which exceeds the source and is therefore
    // capped at 320.
    EXPECT_TRUE(texture_width_becomes(320));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

// A texture at its drawn size lands on whole pixels: one-pixel red and green
// checkers stay pure where a half-pixel offset would blend them.
TEST(Sink, TextureAtItsDrawnSizeIsNotFiltered) {
    // With no shown size set, the 32 x 24 Y444 frame fits the fallback box unscaled and is only
    // converted to RGB, so each checker stays a single texture pixel.
    auto pipeline = parse(
        "videotestsrc num-buffers=1 pattern=checkers-1"
        " ! video/x-raw,format=Y444,width=32,height=24 ! gtk4paintablesink name=sink");
    auto paintable = paintable_of(pipeline.get());
    ASSERT_EQ(play_to_end(pipeline.get()), GST_MESSAGE_EOS);
    // 33 wide: the fitted picture is 32 x 24 at x = 0.5.
    cairo_surface_t* surface = render_paintable_to_surface(paintable.get(), 33, 24);
    ASSERT_NE(surface, nullptr);
    int blended = 0;
    // Only the interior is checked, four pixels in from the edges. A green channel strictly
    // between 40 and 215 marks a pixel that mixed red and green.
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 28; ++x) {
            const Rgb p = pixel(surface, x, y);
            if (p.g > 40 && p.g < 215) ++blended;
        }
    EXPECT_EQ(blended, 0);
    cairo_surface_destroy(surface);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

// Drawn into 160 x 30, the 40 x 30 picture keeps scale one and is centred at x = 60 to 100. That
// puts x = 2 and x = 157 in the black bars and x = 80 inside the picture.
TEST(Sink, KeepsTheAspectRatioWithBlackBars) {
    auto pipeline = parse("videotestsrc num-buffers=1 pattern=solid-color foreground-color=" + std::to_string(kColour) +
                          " ! video/x-raw,format=BGRA,width=40,height=30 ! gtk4paintablesink name=sink");
    auto paintable = paintable_of(pipeline.get());
    ASSERT_EQ(play_to_end(pipeline.get()), GST_MESSAGE_EOS);

    cairo_surface_t* surface = render_paintable_to_surface(paintable.get(), 160, 30);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(near(pixel(surface, 2, 15), {0, 0, 0}));
    EXPECT_TRUE(near(pixel(surface, 80, 15), {0x33, 0x66, 0xcc}));
    EXPECT_TRUE(near(pixel(surface, 157, 15), {0, 0, 0}));
    cairo_surface_destroy(surface);

    // Without force-aspect-ratio the picture is stretched over the whole 160 x 30, so the pixel
    // that was in a bar now has the colour.
    g_object_set(paintable.get(), "force-aspect-ratio", FALSE, nullptr);
    surface = render_paintable_to_surface(paintable.get(), 160, 30);
    EXPECT_TRUE(near(pixel(surface, 2, 15), {0x33, 0x66, 0xcc}));
    cairo_surface_destroy(surface);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

// A sink that never saw a stream already has a paintable: its intrinsic width is 0, the two
// properties read back as set and gl-context stays null.
TEST(Sink, PaintableHasThePlayersPropertiesAndNoGlContext) {
    Ref<GstElement> sink = Ref<GstElement>::ref_sink(gst_element_factory_make("gtk4paintablesink", nullptr));
    ASSERT_TRUE(sink);
    GdkPaintable* paintable = nullptr;
    g_object_get(sink.get(), "paintable", &paintable, nullptr);
    ASSERT_NE(paintable, nullptr);
    g_object_set(paintable, "force-aspect-ratio", TRUE, "use-scaling-filter", TRUE, nullptr);
    gboolean force = FALSE, filter = FALSE;
    GdkGLContext* context = nullptr;
    g_object_get(paintable, "force-aspect-ratio", &force, "use-scaling-filter", &filter, "gl-context", &context,
                 nullptr);
    EXPECT_TRUE(force);
    EXPECT_TRUE(filter);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(paintable), 0);
    g_object_unref(paintable);
}

// The play library reads the new video dimensions when the sink pad's caps
// change; by then the paintable must already have its new size.
TEST(Sink, DisplaySizeIsKnownWhenThePadsCapsChange) {
    // 50 x 20 at 2/1 displays as 100 x 20. The handler reads the paintable's size on whichever
    // thread sets the pad's caps, hence the atomics. A value of -1 means the handler never ran.
    auto pipeline = parse(
        "videotestsrc num-buffers=1 ! video/x-raw,format=RGBA,width=50,height=20,pixel-aspect-ratio=2/1"
        " ! gtk4paintablesink name=sink");
    Ref<GstElement> sink = Ref<GstElement>::take(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    auto paintable = paintable_of(pipeline.get());
    Ref<GstPad> pad = Ref<GstPad>::take(gst_element_get_static_pad(sink.get(), "sink"));
    struct Seen {
        GdkPaintable* paintable;
        std::atomic<int> width{-1}, height{-1};
    } seen{paintable.get()};
    g_signal_connect(pad.get(), "notify::caps", G_CALLBACK(+[](GstPad*, GParamSpec*, Seen* s) {
                         s->width = gdk_paintable_get_intrinsic_width(s->paintable);
                         s->height = gdk_paintable_get_intrinsic_height(s->paintable);
                     }),
                     &seen);
    ASSERT_EQ(play_to_end(pipeline.get()), GST_MESSAGE_EOS);
    // The handler ran once the caps were set and already saw the display size, not the coded 50 x
    // 20.
    EXPECT_EQ(seen.width.load(), 100);
    EXPECT_EQ(seen.height.load(), 20);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

// Two seconds of synchronised video while the main context is never iterated:
// the streaming thread must not wait for it.
TEST(Sink, BlockedMainLoopDoesNotStallThePipeline) {
    // Sixty frames at 30/1 with sync=true take two seconds of clock time. The bus is read without
    // iterating the main context, so a sink that waited for the main thread would produce no EOS
    // within the thirty seconds.
    auto pipeline =
        parse("videotestsrc num-buffers=60 pattern=solid-color foreground-color=" + std::to_string(kColour) +
              " ! video/x-raw,format=RGBA,width=64,height=48,framerate=30/1"
              " ! gtk4paintablesink name=sink sync=true");
    auto paintable = paintable_of(pipeline.get());
    Ref<GstBus> bus = Ref<GstBus>::take(gst_element_get_bus(pipeline.get()));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus.get(), 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(m, nullptr) << "the pipeline stalled";
    EXPECT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_EOS);
    gst_message_unref(m);

    // The newest frame is still waiting for the main loop.
    iterate_main_context();
    // After the one main-context pass, the paintable shows the colour of the newest frame.
    cairo_surface_t* surface = render_paintable_to_surface(paintable.get(), 64, 48);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(near(pixel(surface, 10, 10), {0x33, 0x66, 0xcc}));
    cairo_surface_destroy(surface);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

TEST(Sink, StopWithAFrameQueuedReturnsAndDropsIt) {
    // A live source never ends, so frames are still being handed over when the pipeline is
    // stopped.
    auto pipeline = parse(
        "videotestsrc is-live=true ! video/x-raw,format=RGBA,width=64,height=48,framerate=30/1"
        " ! gtk4paintablesink name=sink");
    Ref<GstElement> sink = Ref<GstElement>::take(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    auto paintable = paintable_of(pipeline.get());
    Ref<GstPad> pad = Ref<GstPad>::take(gst_element_get_static_pad(sink.get(), "sink"));
    std::promise<void> frames_passed;
    std::atomic<int> count{0};
    struct Probe {
        std::atomic<int>* count;
        std::promise<void>* done;
    } probe{&count, &frames_passed};
    // Counts buffers reaching the sink pad. The promise is fulfilled exactly once, when the count
    // passes five, so the stop happens mid-stream.
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        +[](GstPad*, GstPadProbeInfo*, gpointer data) {
            auto* p = static_cast<Probe*>(data);
            if (++*p->count == 5) p->done->set_value();
            return GST_PAD_PROBE_OK;
        },
        &probe, nullptr);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    ASSERT_EQ(frames_passed.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // Stopping runs on another thread, so a deadlock shows up as a timeout instead of a hung test.
    auto stopped =
        std::async(std::launch::async, [&] { return gst_element_set_state(pipeline.get(), GST_STATE_NULL); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "stop deadlocked";
    EXPECT_EQ(stopped.get(), GST_STATE_CHANGE_SUCCESS);

    // The queued frame was dropped with the stop; the dispatches already on
    // their way find nothing and let the paintable go.
    GWeakRef weak;
    // Once the test drops its own references and the main context runs the dispatches still
    // pending, nothing may hold the paintable, and the weak reference must read null.
    g_weak_ref_init(&weak, paintable.get());
    pipeline.reset();
    sink.reset();
    pad.reset();
    paintable.reset();
    iterate_main_context();
    EXPECT_EQ(g_weak_ref_get(&weak), nullptr);
    g_weak_ref_clear(&weak);
}

TEST(Sink, FactoryStaysAfterARegistryUpdate) {
    // A second call returns the first call's result; the statically registered factory must still
    // be found after the registry is rescanned.
    ASSERT_TRUE(platform::paintable_sink::register_static().ok());
    ASSERT_TRUE(gst_update_registry());
    GstElementFactory* factory = gst_element_factory_find("gtk4paintablesink");
    ASSERT_NE(factory, nullptr);
    gst_object_unref(factory);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Google Test takes its own flags first, then GStreamer and GTK start. The sink is registered
    // before any test builds a pipeline that names it.
    gst_init(&argc, &argv);
    zyr_test::init_gtk();
    if (!platform::paintable_sink::register_static().ok()) return 1;
    return RUN_ALL_TESTS();
}
