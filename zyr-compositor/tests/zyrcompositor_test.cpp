// The element zyrcompositor, driven pad by pad through GstHarness.
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/tag/tag.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zyr-compositor/src/plugin.h"

namespace {

// Four bytes with no padding, laid out in RGBA memory order. push_frame copies the struct as one
// pixel, and pull_frame reads bytes back in the same order.
struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

// This lets gtest print a mismatching colour as readable numbers.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
    // Pixels are stored row by row with no padding, because pull_frame drops the stride. For
    // example, (5, 2) in an 8-wide frame is index 21.
    Rgba at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// One stream's entry in a stream collection: id and extended comments.
struct StreamTags {
    std::string id;
    std::vector<std::string> comments;
};

GstTagList* stream_tags(const std::vector<std::string>& comments) {
    GstTagList* tags = gst_tag_list_new_empty();
    gst_tag_list_set_scope(tags, GST_TAG_SCOPE_STREAM);
    for (const auto& c : comments)
        gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_EXTENDED_COMMENT, c.c_str(), nullptr);
    return tags;
}

// Every stream is declared as 4x4 raw video, whatever its comments say. The event holds its own
// reference to the collection, so the local one is dropped after the event is built.
GstEvent* collection_event(const std::vector<StreamTags>& streams) {
    GstStreamCollection* collection = gst_stream_collection_new("upstream");
    for (const auto& s : streams) {
        GstCaps* caps = gst_caps_from_string("video/x-raw,width=4,height=4");
        GstStream* stream = gst_stream_new(s.id.c_str(), caps, GST_STREAM_TYPE_VIDEO, GST_STREAM_FLAG_NONE);
        gst_caps_unref(caps);
        GstTagList* tags = stream_tags(s.comments);
        gst_stream_set_tags(stream, tags);
        gst_tag_list_unref(tags);
        // The collection takes ownership of the new stream.
        gst_stream_collection_add_stream(collection, stream);
    }
    GstEvent* event = gst_event_new_stream_collection(collection);
    gst_object_unref(collection);
    return event;
}

// Without `group`, the event carries no group id at all, which the output-group cases rely on.
GstEvent* stream_start(const std::string& stream_id, std::optional<guint> group = std::nullopt) {
    GstEvent* start = gst_event_new_stream_start(stream_id.c_str());
    if (group) gst_event_set_group_id(start, *group);
    return start;
}

// Registration is process-wide, so it runs once. An ASSERT inside the lambda returns only from the
// lambda.
void register_plugin_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto status = zyr_compositor::plugin_register_static();
        ASSERT_TRUE(status.ok()) << status.error().joined();
    });
}

// A zyrcompositor with harnessed sink pads; the first harness also takes the output.
class Compositor {
public:
    // An element outside a pipeline has no bus, so it is given a private one. warnings() later
    // drains it, and each test sees only its own messages.
    Compositor() {
        register_plugin_once();
        element_ = gst_element_factory_make("zyrcompositor", nullptr);
        bus_ = gst_bus_new();
        gst_element_set_bus(element_, bus_);
    }
    ~Compositor() {
        // Harnesses are torn down newest first, so the one that also holds the output goes last.
        for (auto it = inputs_.rbegin(); it != inputs_.rend(); ++it) gst_harness_teardown(*it);
        gst_element_set_bus(element_, nullptr);
        gst_object_unref(bus_);
        gst_object_unref(element_);
    }

    GstElement* element() const { return element_; }

    // Requests a sink pad and starts a 4x4 RGBA stream with this id (and group) on it.
    std::size_t add_input(const std::string& stream_id, std::optional<guint> group = std::nullopt) {
        // Only the first harness links the element's src pad and becomes the output. Later
        // harnesses attach just a sink pad, because the src pad is already taken.
        GstHarness* h = gst_harness_new_with_element(element_, "sink_%u", inputs_.empty() ? "src" : nullptr);
        // Non-live: the compositor waits for a frame on every pad instead of a deadline.
        gst_harness_set_live(h, FALSE);
        // Only the output format is fixed here, to RGBA. The canvas size comes from the element.
        if (inputs_.empty()) gst_harness_set_sink_caps_str(h, "video/x-raw,format=RGBA");
        inputs_.push_back(h);
        start_stream(inputs_.size() - 1, stream_id, group);
        return inputs_.size() - 1;
    }

    // Stream-start, caps and then segment is the order GStreamer requires before buffers may flow
    // on a pad. Each stream is 4x4 RGBA at 10 frames per second.
    void start_stream(std::size_t i, const std::string& stream_id, std::optional<guint> group = std::nullopt) {
        push_event(i, stream_start(stream_id, group));
        push_event(i,
                   gst_event_new_caps(gst_caps_from_string("video/x-raw,format=RGBA,width=4,height=4,framerate=10/1")));
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        push_event(i, gst_event_new_segment(&segment));
    }

    // An ASSERT in a void helper only leaves the helper. A refused event is recorded as a failure,
    // but the test itself goes on.
    void push_event(std::size_t i, GstEvent* event) { ASSERT_TRUE(gst_harness_push_event(inputs_[i], event)); }

    // Each frame is 4 * 4 pixels * 4 bytes = 64 bytes. A duration of GST_SECOND / 10 matches the
    // 10/1 rate, so the next frame's pts is GST_SECOND / 10.
    void push_frame(std::size_t i, Rgba colour, GstClockTime pts) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 4 * 4 * 4, nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        for (std::size_t p = 0; p < 16; ++p) std::memcpy(map.data + p * 4, &colour, 4);
        gst_buffer_unmap(buffer, &map);
        GST_BUFFER_PTS(buffer) = pts;
        GST_BUFFER_DURATION(buffer) = GST_SECOND / 10;
        ASSERT_EQ(gst_harness_push(inputs_[i], buffer), GST_FLOW_OK);
    }

    Frame pull_frame() {
        Frame frame;
        // This waits for the next output buffer. A null result gives an empty Frame, which the
        // size checks then reject.
        GstBuffer* buffer = gst_harness_pull(inputs_[0]);
        if (!buffer) return frame;
        // The canvas size comes from the caps negotiated on the harness's sink pad, not from the
        // buffer.
        GstCaps* caps = gst_pad_get_current_caps(inputs_[0]->sinkpad);
        GstVideoInfo info;
        gst_video_info_from_caps(&info, caps);
        gst_caps_unref(caps);
        GstVideoFrame video;
        // Mapping through GstVideoFrame gives the plane stride, which can exceed width * 4. Rows
        // are copied pixel by pixel so that padding is left behind.
        gst_video_frame_map(&video, &info, buffer, GST_MAP_READ);
        frame.width = GST_VIDEO_INFO_WIDTH(&info);
        frame.height = GST_VIDEO_INFO_HEIGHT(&info);
        const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const std::uint8_t* p = data + y * stride + x * 4;
                frame.pixels.push_back({p[0], p[1], p[2], p[3]});
            }
        gst_video_frame_unmap(&video);
        gst_buffer_unref(buffer);
        return frame;
    }

    // The position the child compositor holds for input i.
    std::pair<int, int> position(std::size_t i) const {
        GstPad* target = target_of(i);
        int x = 0, y = 0;
        g_object_get(target, "xpos", &x, "ypos", &y, nullptr);
        gst_object_unref(target);
        return {x, y};
    }
    // Tests zero the child's position before a stream start, so that a later reading shows what
    // that start placed.
    void set_position(std::size_t i, int x, int y) const {
        GstPad* target = target_of(i);
        g_object_set(target, "xpos", x, "ypos", y, nullptr);
        gst_object_unref(target);
    }

    // Pops every queued warning and error without waiting. The caller owns the returned messages
    // and must unref them.
    std::vector<GstMessage*> warnings() {
        std::vector<GstMessage*> out;
        while (GstMessage* m = gst_bus_pop_filtered(bus_, GstMessageType(GST_MESSAGE_WARNING | GST_MESSAGE_ERROR)))
            out.push_back(m);
        return out;
    }

    // Returns the element's pad linked to harness i, with a reference the caller must drop.
    GstPad* element_pad(std::size_t i) const { return gst_pad_get_peer(inputs_[i]->srcpad); }

    // The group of each stream-start that reached the output so far, in order (none: no group).
    std::vector<std::optional<guint>> output_stream_starts() {
        std::vector<std::optional<guint>> groups;
        while (GstEvent* event = gst_harness_try_pull_event(inputs_[0])) {
            if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
                guint group = 0;
                groups.push_back(gst_event_parse_group_id(event, &group) ? std::optional(group) : std::nullopt);
            }
            gst_event_unref(event);
        }
        return groups;
    }

private:
    // The element's sink pad is a ghost pad. Its target is the child compositor's sink pad,
    // returned with a reference the caller must drop.
    GstPad* target_of(std::size_t i) const {
        GstPad* pad = element_pad(i);
        GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
        gst_object_unref(pad);
        return target;
    }

    GstElement* element_ = nullptr;
    GstBus* bus_ = nullptr;
    std::vector<GstHarness*> inputs_;
};

// Two 4x4 inputs side by side make an 8x4 canvas. Columns 0 to 3 must show `left` and columns 4 to
// 7 must show `right`.
void expect_halves(const Frame& frame, Rgba left, Rgba right) {
    ASSERT_EQ(frame.width, 8);
    ASSERT_EQ(frame.height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(frame.at(x, y), x < 4 ? left : right) << "at " << x << "," << y;
}

TEST(Registration, FactoryCarriesTheElementsMetadata) {
    register_plugin_once();
    GstElementFactory* factory = gst_element_factory_find("zyrcompositor");
    ASSERT_NE(factory, nullptr);
    // Rank NONE keeps autoplugging from picking the element on its own.
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), unsigned(GST_RANK_NONE));
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME), "ZYR Compositor Bin");
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS),
                 "ZYR/Bin/Filter/Editor/Video/Compositor");
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_DESCRIPTION),
                 "Composite video streams of ZYR media files into a single stream");
    std::vector<std::string> templates;
    for (const GList* l = gst_element_factory_get_static_pad_templates(factory); l; l = l->next) {
        auto* t = static_cast<GstStaticPadTemplate*>(l->data);
        templates.push_back(t->name_template);
    }
    EXPECT_EQ(templates, (std::vector<std::string>{"sink_%u", "src"}));

    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "zyrcompositor");
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(gst_plugin_get_description(plugin), "GStreamer compositor plugin for the ZYR Player");
    EXPECT_STREQ(gst_plugin_get_version(plugin), "3.2.0-8ac4d70");
    EXPECT_STREQ(gst_plugin_get_license(plugin), "unknown");
    gst_object_unref(plugin);
    gst_object_unref(factory);
}

TEST(Registration, ElementWrapsACompositorWithProxyPads) {
    Compositor c;
    GstElement* child = gst_bin_get_by_name(GST_BIN(c.element()), "compositor");
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(child)), "compositor");
    // -1 marks the value as not yet read. The enum value of the nick "black" is looked up through
    // the property's own enum type, so no number is hard-coded.
    gint background = -1;
    g_object_get(child, "background", &background, nullptr);
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(child), "background");
    auto* values = static_cast<GEnumClass*>(g_type_class_ref(G_PARAM_SPEC_VALUE_TYPE(spec)));
    EXPECT_EQ(background, g_enum_get_value_by_nick(values, "black")->value);
    g_type_class_unref(values);
    gst_object_unref(child);

    GstPad* src = gst_element_get_static_pad(c.element(), "src");
    ASSERT_NE(src, nullptr);
    // PROXY_CAPS makes the pad answer caps queries with the child's caps, so negotiation sees the
    // child's formats.
    EXPECT_TRUE(GST_OBJECT_FLAG_IS_SET(src, GST_PAD_FLAG_PROXY_CAPS));
    gst_object_unref(src);

    c.add_input("s0");
    GstPad* sink = c.element_pad(0);
    // The pad class is looked up by its registered type name.
    EXPECT_EQ(G_OBJECT_TYPE(sink), g_type_from_name("GstZyrCompositorPadSink"));
    EXPECT_STREQ(GST_OBJECT_NAME(sink), "sink_0");
    EXPECT_TRUE(GST_OBJECT_FLAG_IS_SET(sink, GST_PAD_FLAG_PROXY_CAPS));
    gst_object_unref(sink);
}

// Takes an element factory out of the registry for one scope, as on a system without its plugin.
class MissingFactory {
public:
    // The reference from the lookup is kept after removal, so the destructor can put the same
    // feature back. If the factory is not found, nothing is removed and removed() is false.
    explicit MissingFactory(const char* name) : feature_(gst_registry_lookup_feature(gst_registry_get(), name)) {
        if (feature_) gst_registry_remove_feature(gst_registry_get(), feature_);
    }
    ~MissingFactory() {
        if (!feature_) return;
        gst_registry_add_feature(gst_registry_get(), feature_);
        gst_object_unref(feature_);
    }
    bool removed() const { return feature_ != nullptr; }

private:
    GstPluginFeature* feature_;
};

// Exactly one message is expected per failing call, and warnings() drains the bus, so each failure
// is checked on its own.
void expect_one_missing_compositor_error(Compositor& c) {
    auto messages = c.warnings();
    ASSERT_EQ(messages.size(), 1u);
    GstMessage* m = messages[0];
    ASSERT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_ERROR);
    EXPECT_EQ(GST_MESSAGE_SRC(m), GST_OBJECT(c.element()));
    GError* error = nullptr;
    gst_message_parse_error(m, &error, nullptr);
    EXPECT_EQ(error->domain, GST_CORE_ERROR);
    EXPECT_EQ(error->code, GST_CORE_ERROR_MISSING_PLUGIN);
    EXPECT_STREQ(error->message, "Missing element 'compositor' - check your GStreamer installation.");
    g_error_free(error);
    gst_message_unref(m);
}

TEST(MissingChild, StateChangeAndPadRequestFailWithAnElementError) {
    register_plugin_once();
    MissingFactory missing("compositor");
    ASSERT_TRUE(missing.removed());
    Compositor c;
    ASSERT_NE(c.element(), nullptr);

    // Without the child's factory, the state change fails and posts a missing-plugin error whose
    // source is the element itself, not a child.
    EXPECT_EQ(gst_element_set_state(c.element(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    expect_one_missing_compositor_error(c);
    // The pad request fails as well and posts its own error of the same kind.
    EXPECT_EQ(gst_element_request_pad_simple(c.element(), "sink_%u"), nullptr);
    expect_one_missing_compositor_error(c);
    // Still an element with the pads its templates promise, for whoever inspects it.
    GstPad* src = gst_element_get_static_pad(c.element(), "src");
    EXPECT_NE(src, nullptr);
    if (src) gst_object_unref(src);
}

// Debug records of the element's own category, as "LEVEL text".
class ElementLog {
public:
    ElementLog() {
        // DEBUG is enabled only for the element's category, so other categories stay at their
        // usual level.
        gst_debug_set_threshold_for_name("zyrcompositor", GST_LEVEL_DEBUG);
        // Only captured, not printed as well.
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(&ElementLog::record, this, nullptr);
    }
    ~ElementLog() {
        // Undoes the constructor in reverse order: stop capturing, restore the default printer,
        // then drop the threshold.
        gst_debug_remove_log_function(&ElementLog::record);
        gst_debug_add_log_function(gst_debug_log_default, nullptr, nullptr);
        gst_debug_unset_threshold_for_name("zyrcompositor");
    }
    // Returns a copy taken under the lock, because record can run on streaming threads at the same
    // time.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    static void record(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint, GObject*,
                       GstDebugMessage* message, gpointer self) {
        // Called from any thread that logs. Records from other categories are dropped here, since
        // the threshold change does not stop them from arriving.
        if (g_strcmp0(gst_debug_category_get_name(category), "zyrcompositor") != 0) return;
        auto* log = static_cast<ElementLog*>(self);
        std::lock_guard lock(log->mutex_);
        std::string name = gst_debug_level_get_name(level);  // padded with blanks
        // Trims the trailing blanks, so "DEBUG " becomes "DEBUG". An all-blank name would give
        // npos + 1 = 0 and be erased whole.
        name.erase(name.find_last_not_of(' ') + 1);
        log->lines_.push_back(name + " " + gst_debug_message_get(message));
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(Registration, OtherTemplatesGiveNoPad) {
    Compositor c;
    ElementLog log;
    GstCaps* caps = gst_caps_from_string("video/x-raw");
    GstPadTemplate* other = gst_pad_template_new("other_%u", GST_PAD_SINK, GST_PAD_REQUEST, caps);
    gst_caps_unref(caps);
    // Straight to the element: gst_element_request_pad() refuses foreign templates before asking it.
    EXPECT_EQ(GST_ELEMENT_GET_CLASS(c.element())->request_new_pad(c.element(), other, nullptr, nullptr), nullptr);
    gst_object_unref(other);
    auto lines = log.lines();
    // The refusal leaves only this DEBUG line as a trace.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DEBUG Requested new pad is not video"), lines.end());
}

TEST(Log, CollectionsPlacementsAndResetsAreRecorded) {
    Compositor c;
    ElementLog log;
    c.add_input("s0");
    c.push_event(0, collection_event({{"s0", {"GEOMETRY=4x4+4+2"}}}));
    ASSERT_EQ(gst_element_set_state(c.element(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    const std::string rule(68, '-');
    // The element was already PLAYING, so moving to READY logs two steps before the reset line.
    // The collection dump is framed by 68-dash rules.
    const std::vector<std::string> expected = {
        "DEBUG Got stream collection event",
        "INFO " + rule,
        "INFO   Stream 0 type video flags 0x0",
        "INFO     ID: s0",
        "INFO     CAPS: video/x-raw, width=(int)4, height=(int)4",
        "INFO     TAGS: taglist, extended-comment=(string)\"GEOMETRY\\=4x4+4+2\";",
        "INFO " + rule,
        "DEBUG Set Compositor sink sink_0 to xpos=4 and ypos=2",
        "DEBUG Changing state PlayingToPaused",
        "DEBUG Changing state PausedToReady",
        "INFO Reset",
    };
    auto lines = log.lines();
    // The comparison starts at the collection line, so earlier lines logged while the pad was set
    // up are skipped.
    auto from = std::find(lines.begin(), lines.end(), expected.front());
    ASSERT_NE(from, lines.end());
    // The slice is clipped at the end of the log, so a short log fails as a mismatch instead of
    // being read past its end.
    EXPECT_EQ(std::vector<std::string>(from, std::min(from + expected.size(), lines.end())), expected);
}

TEST(Software, PropertyIsABooleanChangeableUpToReady) {
    Compositor c;
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(c.element()), "software-rendering");
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(G_PARAM_SPEC_VALUE_TYPE(spec), G_TYPE_BOOLEAN);
    // GST_PARAM_MUTABLE_READY marks the property as changeable in READY or below.
    const GParamFlags wanted = GParamFlags(G_PARAM_READABLE | G_PARAM_WRITABLE | GST_PARAM_MUTABLE_READY);
    EXPECT_EQ(spec->flags & wanted, wanted);
    EXPECT_STREQ(g_param_spec_get_blurb(spec), "Use the glvideomixer if enabled otherwise the software compositor");

    gboolean value = TRUE;
    g_object_get(c.element(), "software-rendering", &value, nullptr);
    EXPECT_FALSE(value);
    // The element is still in NULL here, so the change is allowed.
    g_object_set(c.element(), "software-rendering", TRUE, nullptr);
    g_object_get(c.element(), "software-rendering", &value, nullptr);
    EXPECT_TRUE(value);
}

TEST(Placement, StreamsSideBySideMakeOneFrameOfTheJointSize) {
    Compositor c;
    c.add_input("s0");
    c.add_input("s1");
    GstEvent* collection =
        collection_event({{"s0", {"SOURCE_ID=1", "GEOMETRY=4x4+0+0"}}, {"s1", {"SOURCE_ID=1", "GEOMETRY=4x4+4+0"}}});
    // The same event goes to both pads. Each push consumes one reference, so the first push gets
    // an extra one.
    c.push_event(0, gst_event_ref(collection));
    c.push_event(1, collection);
    c.push_frame(0, kRed, 0);
    c.push_frame(1, kBlue, 0);
    expect_halves(c.pull_frame(), kRed, kBlue);
    EXPECT_TRUE(c.warnings().empty());
}

TEST(Placement, SecondCollectionMovesTheStreams) {
    Compositor c;
    c.add_input("s0");
    c.add_input("s1");
    c.push_event(0, collection_event({{"s0", {"GEOMETRY=4x4+0+0"}}, {"s1", {"GEOMETRY=4x4+4+0"}}}));
    c.push_event(1, collection_event({{"s0", {"GEOMETRY=4x4+0+0"}}, {"s1", {"GEOMETRY=4x4+4+0"}}}));
    c.push_frame(0, kRed, 0);
    c.push_frame(1, kBlue, 0);
    expect_halves(c.pull_frame(), kRed, kBlue);

    // The second collection swaps the x positions of the two streams, so red now fills the right
    // half.
    c.push_event(0, collection_event({{"s0", {"GEOMETRY=4x4+4+0"}}, {"s1", {"GEOMETRY=4x4+0+0"}}}));
    c.push_event(1, collection_event({{"s0", {"GEOMETRY=4x4+4+0"}}, {"s1", {"GEOMETRY=4x4+0+0"}}}));
    // This pair is timestamped one frame duration later, so it forms the second output frame.
    c.push_frame(0, kRed, GST_SECOND / 10);
    c.push_frame(1, kBlue, GST_SECOND / 10);
    expect_halves(c.pull_frame(), kBlue, kRed);
}

TEST(Placement, CollectionWithoutThePadsStreamLeavesTheBackground) {
    Compositor c;
    c.add_input("s0");
    c.add_input("s1");
    // Only pad 1 gets a collection, and it names only s1. Pad 0 keeps the child's default (0, 0),
    // and its red frame still fills the left half.
    c.push_event(1, collection_event({{"s1", {"GEOMETRY=4x4+4+0"}}}));
    c.push_frame(0, kRed, 0);
    c.push_frame(1, kBlue, 0);
    expect_halves(c.pull_frame(), kRed, kBlue);
    EXPECT_EQ(c.position(0), (std::pair{0, 0}));
}

// The output's stream-starts for two inputs started in a group, then perhaps started once more
// (as a track switch restarts a stream in its group, and the next file starts a new group).
struct GroupCase {
    const char* name;
    std::optional<guint> first;
    bool restart;
    std::optional<guint> second;
    std::vector<std::optional<guint>> expected;
};

void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.name; }

class OutputGroup : public testing::TestWithParam<GroupCase> {};

TEST_P(OutputGroup, FollowsTheInputs) {
    const auto& p = GetParam();
    Compositor c;
    // Both inputs start with group `first`. With no placement, both sit at the origin and the
    // output is a single 4x4 frame.
    c.add_input("a", p.first);
    c.add_input("b", p.first);
    c.push_frame(0, kRed, 0);
    c.push_frame(1, kBlue, 0);
    ASSERT_EQ(c.pull_frame().width, 4);
    if (p.restart) {
        // Same caps: a caps event would make the child renegotiate and hold the next frame back.
        c.push_event(0, stream_start("a2", p.second));
        c.push_event(1, stream_start("b2", p.second));
        c.push_frame(0, kRed, GST_SECOND / 10);
        c.push_frame(1, kBlue, GST_SECOND / 10);
        ASSERT_EQ(c.pull_frame().width, 4);
    }
    EXPECT_EQ(c.output_stream_starts(), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputGroup,
    testing::Values(GroupCase{"CarriesTheInputsGroup", 7, false, std::nullopt, {7}},
                    GroupCase{"InputsWithoutGroupGiveNone", std::nullopt, false, std::nullopt, {std::nullopt}},
                    GroupCase{"StreamsRestartedInTheGroupStartNothing", 7, true, 7, {7}},
                    GroupCase{"InputsInANewGroupStartItAtTheOutput", 7, true, 8, {7, 8}},
                    GroupCase{"InputsRestartedWithoutGroupKeepTheLastOne", 7, true, std::nullopt, {7}}),
    [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// Stream starts on a pad, each checked against the position the child compositor then holds.
struct StreamStartCase {
    const char* name;
    bool collection;            // the pad has a collection naming s0 at +4+2 and s1 at +8+6
    bool reset;                 // the element went PAUSED -> READY -> PLAYING in between
    const char* second_stream;  // a later stream start on the same pad, or nullptr
    std::pair<int, int> expected;
};

void PrintTo(const StreamStartCase& c, std::ostream* out) { *out << c.name; }

class StreamStart : public testing::TestWithParam<StreamStartCase> {};

TEST_P(StreamStart, PlacesTheStartedStream) {
    const auto& p = GetParam();
    // Each start is preceded by zeroing the position, so the expected value is what that start
    // alone put there.
    Compositor c;
    c.add_input("s0");
    if (p.collection)
        c.push_event(
            0, collection_event({{"s0", {"GEOMETRY=4x4+4+2"}}, {"s1", {"GEOMETRY=4x4+8+6"}}, {"s2", {"SOURCE_ID=2"}}}));
    if (p.reset) {
        ASSERT_EQ(gst_element_set_state(c.element(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
        ASSERT_EQ(gst_element_set_state(c.element(), GST_STATE_PLAYING), GST_STATE_CHANGE_SUCCESS);
    }
    c.set_position(0, 0, 0);
    c.start_stream(0, "s0");
    if (p.second_stream) {
        c.set_position(0, 0, 0);
        c.start_stream(0, p.second_stream);
    }
    EXPECT_EQ(c.position(0), p.expected);
}

// After PAUSED to READY, the stored collection is forgotten and s0 stays at (0, 0). s2 has a
// SOURCE_ID but no GEOMETRY and is left unmoved. s9 is absent from the collection.
INSTANTIATE_TEST_SUITE_P(Cases, StreamStart,
                         testing::Values(StreamStartCase{"WithCollection", true, false, nullptr, {4, 2}},
                                         StreamStartCase{"WithoutCollection", false, false, nullptr, {0, 0}},
                                         StreamStartCase{"AfterPausedToReady", true, true, nullptr, {0, 0}},
                                         StreamStartCase{"NextStreamUsesItsOwnId", true, false, "s1", {8, 6}},
                                         StreamStartCase{"StreamWithoutGeometryIsNotMoved", true, false, "s2", {0, 0}},
                                         StreamStartCase{"StreamOutsideTheCollection", true, false, "s9", {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed placement parse posts one warning from the element, in the LIBRARY/INIT domain. Its
// debug text is the parse error, and a "details" structure records the software-rendering setting.
void expect_one_parse_warning(Compositor& c, bool software_rendering, const std::string& debug_text) {
    auto messages = c.warnings();
    ASSERT_EQ(messages.size(), 1u);
    GstMessage* m = messages[0];
    EXPECT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_WARNING);
    EXPECT_EQ(GST_MESSAGE_SRC(m), GST_OBJECT(c.element()));
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_warning(m, &error, &debug);
    EXPECT_EQ(error->domain, GST_LIBRARY_ERROR);
    EXPECT_EQ(error->code, GST_LIBRARY_ERROR_INIT);
    // GStreamer puts the source location in front of the text.
    EXPECT_TRUE(g_str_has_suffix(debug, (":\n" + debug_text).c_str())) << debug;
    const GstStructure* details = nullptr;
    gst_message_parse_warning_details(m, &details);
    ASSERT_NE(details, nullptr);
    EXPECT_STREQ(gst_structure_get_name(details), "details");
    // The value starts as the opposite of the expected one, so a field that is missing cannot pass
    // by accident.
    gboolean value = !software_rendering;
    ASSERT_TRUE(gst_structure_get_boolean(details, "software-rendering", &value));
    EXPECT_EQ(bool(value), software_rendering);
    g_error_free(error);
    g_free(debug);
    for (GstMessage* message : messages) gst_message_unref(message);
}

TEST(ParseFailure, PostsOneWarningAndKeepsTheOldPlacement) {
    for (bool software_rendering : {false, true}) {
        SCOPED_TRACE(software_rendering);
        Compositor c;
        if (software_rendering) g_object_set(c.element(), "software-rendering", TRUE, nullptr);
        c.add_input("s0");
        c.push_event(0, collection_event({{"s0", {"GEOMETRY=4x4+4+2"}}}));
        ASSERT_EQ(c.position(0), (std::pair{4, 2}));
        // "4x4-4+2" lacks the "+" before -4, so the parse fails. The position already set on the
        // child stays at (4, 2).
        c.push_event(0, collection_event({{"s0", {"GEOMETRY=4x4-4+2"}}}));
        expect_one_parse_warning(c, software_rendering, "Invalid GEOMETRY");
        // A new stream start restores the last good placement, not the rejected one.
        c.start_stream(0, "s0");
        EXPECT_EQ(c.position(0), (std::pair{4, 2}));
    }
}

TEST(StreamTags, PlaceTheStreamWithoutACollection) {
    Compositor c;
    c.add_input("s0");
    c.add_input("s1");
    // As the play library's playbin sends them: the codec first, the recording's tags later.
    GstTagList* codec = gst_tag_list_new(GST_TAG_VIDEO_CODEC, "H.264", nullptr);
    gst_tag_list_set_scope(codec, GST_TAG_SCOPE_STREAM);
    // gst_event_new_tag takes ownership of its list. Pad 1 gets a copy, and the original is pushed
    // on pad 0 later.
    c.push_event(1, gst_event_new_tag(gst_tag_list_copy(codec)));
    c.push_event(0, gst_event_new_tag(stream_tags({"SOURCE_ID=1", "GEOMETRY=4x4+4+0"})));
    c.push_event(1, gst_event_new_tag(stream_tags({"SOURCE_ID=1", "GEOMETRY=4x4+0+0"})));
    // Later tags without placement keys leave the placement alone.
    c.push_event(0, gst_event_new_tag(codec));
    // Global tags are the container's, not the stream's.
    GstTagList* global = gst_tag_list_new(GST_TAG_EXTENDED_COMMENT, "GEOMETRY=4x4+100+100", nullptr);
    gst_tag_list_set_scope(global, GST_TAG_SCOPE_GLOBAL);
    c.push_event(0, gst_event_new_tag(global));

    // s0 is at x = 4 and s1 at x = 0, so blue ends up on the left.
    EXPECT_EQ(c.position(0), (std::pair{4, 0}));
    c.push_frame(0, kRed, 0);
    c.push_frame(1, kBlue, 0);
    expect_halves(c.pull_frame(), kBlue, kRed);
    EXPECT_TRUE(c.warnings().empty());
}

TEST(StreamTags, NewerOfCollectionAndTagsWins) {
    Compositor c;
    c.add_input("s0");
    // A collection posted before the stream's tags were read, then the tags, then a collection that moves it.
    c.push_event(0, collection_event({{"s0", {}}}));
    ASSERT_EQ(c.position(0), (std::pair{0, 0}));
    c.push_event(0, gst_event_new_tag(stream_tags({"SOURCE_ID=1", "GEOMETRY=4x4+4+0"})));
    EXPECT_EQ(c.position(0), (std::pair{4, 0}));
    c.push_event(0, collection_event({{"s0", {"GEOMETRY=4x4+8+0"}}}));
    EXPECT_EQ(c.position(0), (std::pair{8, 0}));
    c.set_position(0, 0, 0);
    c.start_stream(0, "s0");
    // The newer collection, not the older tags, decides what a stream start restores.
    EXPECT_EQ(c.position(0), (std::pair{8, 0}));
}

TEST(StreamTags, BadTagsWarnOncePerStream) {
    Compositor c;
    c.add_input("s0");
    // SOURCE_ID is bad, so the whole parse fails despite a valid GEOMETRY. The identical tags are
    // then sent twice.
    c.push_event(0, gst_event_new_tag(stream_tags({"SOURCE_ID=-1", "GEOMETRY=4x4+4+0"})));
    c.push_event(0, gst_event_new_tag(stream_tags({"SOURCE_ID=-1", "GEOMETRY=4x4+4+0"})));
    expect_one_parse_warning(c, false, "Cannot parse tag SOURCE_ID with value -1: invalid digit found in string");
    // The failed tags never moved the pad, so it stays at the default (0, 0).
    EXPECT_EQ(c.position(0), (std::pair{0, 0}));
}

TEST(StreamTags, ForgottenAfterPausedToReady) {
    Compositor c;
    c.add_input("s0");
    c.push_event(0, gst_event_new_tag(stream_tags({"GEOMETRY=4x4+4+0"})));
    ASSERT_EQ(c.position(0), (std::pair{4, 0}));
    // Tags seen before PAUSED to READY are dropped by the reset, so a fresh start of s0 is not
    // placed.
    ASSERT_EQ(gst_element_set_state(c.element(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    ASSERT_EQ(gst_element_set_state(c.element(), GST_STATE_PLAYING), GST_STATE_CHANGE_SUCCESS);
    c.set_position(0, 0, 0);
    c.start_stream(0, "s0");
    EXPECT_EQ(c.position(0), (std::pair{0, 0}));
}

// Aborts the test program when a scope takes too long: a deadlock must fail fast, not at CTest's timeout.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              // The predicate form covers spurious wakeups, as well as a signal sent before the
              // wait begins.
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "Deadlock: the scope did not finish in time\n");
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            // done_ is set under the lock before notifying, so the waiting thread sees it
            // whichever runs first. join then waits for that thread to end.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    // Declared last, so the mutex, the condition variable and done_ are constructed before the
    // thread starts using them.
    std::thread thread_;
};

TEST(Pads, ReleasedWhileTheirStreamSendsTags) {
    Compositor c;
    c.add_input("s0");
    // Two hundred rounds follow. Each requests a pad, links a bare src pad to it and pushes tags
    // from another thread while the pad is released. A hang becomes an abort within 30 s.
    Watchdog watchdog(std::chrono::seconds(30));
    // A stream that keeps sending tags on a second pad while that pad is released.
    for (int round = 0; round < 200; ++round) {
        GstPad* pad = gst_element_request_pad_simple(c.element(), "sink_%u");
        ASSERT_NE(pad, nullptr);
        GstPad* peer = gst_pad_new("feeder", GST_PAD_SRC);
        gst_pad_set_active(peer, TRUE);
        ASSERT_EQ(gst_pad_link(peer, pad), GST_PAD_LINK_OK);
        // A stream-start goes first, so the tags follow it in the event order GStreamer requires.
        gst_pad_push_event(peer, gst_event_new_stream_start("feed"));
        std::thread feeder([peer] {
            for (int i = 0; i < 200; ++i)
                gst_pad_push_event(peer, gst_event_new_tag(stream_tags({"GEOMETRY=4x4+4+0"})));
        });
        // The pad is released while the feeder may still be pushing. Pushes made after the release
        // go to a pad the element no longer holds.
        gst_element_release_request_pad(c.element(), pad);
        feeder.join();
        // The test's own references from the request and from gst_pad_new are dropped only once
        // the feeder has stopped.
        gst_object_unref(pad);
        gst_object_unref(peer);
    }
    c.push_event(0, gst_event_new_tag(stream_tags({"GEOMETRY=4x4+4+0"})));
    // The element still places a stream after all the releases.
    EXPECT_EQ(c.position(0), (std::pair{4, 0}));
}

}  // namespace

int main(int argc, char** argv) {
    // gst_init must run before any test makes caps, events or elements. It also strips GStreamer's
    // own options from argv before gtest parses the rest.
    gst_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
