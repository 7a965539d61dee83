#include "zyr-compositor/src/zyrcompositor/imp.h"

#include <gst/video/video.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "zyr-compositor/src/zyrcompositor/imp/source_collection.h"

GST_DEBUG_CATEGORY_STATIC(zyr_compositor_debug);
#define GST_CAT_DEFAULT zyr_compositor_debug

namespace {

namespace sc = zyr_compositor::zyrcompositor::imp::source_collection;
using platform::gobj::Owned;
using platform::gobj::OwnedString;
using platform::gobj::Ref;

constexpr const char* kSinkTemplate = "sink_%u";

enum { PROP_0, PROP_SOFTWARE_RENDERING };

// The collection last seen on a sink pad. The reference keeps the pad's address from being
// reused by a pad requested later while the entry waits for the next reset.
struct PadCollection {
    Ref<GstPad> pad;
    sc::SourceCollection collection;
    std::uint64_t update = 0;  // when it arrived, see State::updates
};

struct TaggedStream {
    sc::SourceStream stream;
    std::uint64_t update = 0;
};

struct State {
    Ref<GstElement> compositor;
    std::map<GstPad*, PadCollection> collections;
    // Placement read from stream-scoped tags, by stream id: the play library's playbin sends no
    // stream collection to the combiner, only each stream's tags.
    std::map<std::string, TaggedStream> tagged_streams;
    // Streams whose tags were already reported as unparsable; a stream repeats its tags.
    std::set<std::string> tag_failures;
    // Counts stored collections and tag sets: where both name a stream, the newer one places it
    // (a collection may arrive before the stream's tags are complete, or move a tagged stream).
    std::uint64_t updates = 0;
    // The group of the stream started last on an input, and the group the output's stream-start
    // carries, once the output started. The child's own stream-start belongs to no group,
    // while every other stream of the file belongs to the demuxer's: playbin's stream
    // synchroniser then waits, after an audio track switch and a flushing seek, for a video
    // stream of that group that never comes, and playback stands still.
    std::optional<guint> input_group;
    bool output_started = false;
    std::optional<guint> output_group;
};

struct Settings {
    bool software_rendering = false;
};

// Why the element cannot work, found while it was built; set before any other thread sees it.
struct Fault {
    GstCoreError code;
    std::string text;
};

struct ZyrCompositor {
    GstPad* srcpad = nullptr;  // owned by the element once added
    std::optional<Fault> fault;
    std::mutex state_mutex;
    State state;
    std::mutex settings_mutex;
    Settings settings;
};

GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink_%u", GST_PAD_SINK, GST_PAD_REQUEST, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE(GST_VIDEO_FORMATS_ALL)));
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE(GST_VIDEO_FORMATS_ALL)));

}  // namespace

struct _GstZyrCompositor {
    GstBin parent;
    ZyrCompositor* imp;
};

struct _GstZyrCompositorPadSink {
    GstGhostPad parent;
};

G_DEFINE_TYPE(GstZyrCompositorPadSink, gst_zyr_compositor_pad_sink, GST_TYPE_GHOST_PAD)

static void gst_zyr_compositor_pad_sink_class_init(GstZyrCompositorPadSinkClass*) {}
static void gst_zyr_compositor_pad_sink_init(GstZyrCompositorPadSink*) {}

G_DEFINE_TYPE(GstZyrCompositor, gst_zyr_compositor, GST_TYPE_BIN)

namespace {

const char* transition_name(GstStateChange transition) {
    switch (transition) {
        case GST_STATE_CHANGE_NULL_TO_READY: return "NullToReady";
        case GST_STATE_CHANGE_READY_TO_PAUSED: return "ReadyToPaused";
        case GST_STATE_CHANGE_PAUSED_TO_PLAYING: return "PausedToPlaying";
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED: return "PlayingToPaused";
        case GST_STATE_CHANGE_PAUSED_TO_READY: return "PausedToReady";
        case GST_STATE_CHANGE_READY_TO_NULL: return "ReadyToNull";
        case GST_STATE_CHANGE_NULL_TO_NULL: return "NullToNull";
        case GST_STATE_CHANGE_READY_TO_READY: return "ReadyToReady";
        case GST_STATE_CHANGE_PAUSED_TO_PAUSED: return "PausedToPaused";
        case GST_STATE_CHANGE_PLAYING_TO_PLAYING: return "PlayingToPlaying";
    }
    return "Unknown";
}

// Reports a collection or tag set that cannot be parsed. A warning, not an error: the play
// library stops playback on any error, while the stream only loses its new placement.
void report_parse_failure(GstZyrCompositor* self, const platform::Error& error) {
    bool software_rendering = false;
    {
        std::lock_guard lock(self->imp->settings_mutex);
        software_rendering = self->imp->settings.software_rendering;
    }
    // Posted without any lock held: bus sync handlers may call back into the element.
    const std::string text = error.joined();
    GST_WARNING_OBJECT(self, "%s", text.c_str());
    GstStructure* details =
        gst_structure_new("details", "software-rendering", G_TYPE_BOOLEAN, gboolean(software_rendering), nullptr);
    gst_element_message_full_with_details(GST_ELEMENT(self), GST_MESSAGE_WARNING, GST_LIBRARY_ERROR,
                                          GST_LIBRARY_ERROR_INIT, nullptr, g_strdup(text.c_str()), __FILE__,
                                          GST_FUNCTION, __LINE__, details);
}

void dump_stream_collection(GstZyrCompositor* self, GstStreamCollection* collection) {
    if (gst_debug_category_get_threshold(GST_CAT_DEFAULT) < GST_LEVEL_INFO) return;
    const std::string rule(68, '-');
    GST_INFO_OBJECT(self, "%s", rule.c_str());
    const guint n = gst_stream_collection_get_size(collection);
    for (guint i = 0; i < n; ++i) {
        GstStream* stream = gst_stream_collection_get_stream(collection, i);
        const char* id = gst_stream_get_stream_id(stream);
        Owned<GstCaps, gst_caps_unref> caps(gst_stream_get_caps(stream));
        Owned<GstTagList, gst_tag_list_unref> tags(gst_stream_get_tags(stream));
        OwnedString caps_text(caps ? gst_caps_to_string(caps.get()) : nullptr);
        OwnedString tags_text(tags ? gst_tag_list_to_string(tags.get()) : nullptr);
        GST_INFO_OBJECT(self, "  Stream %u type %s flags 0x%x", i,
                        gst_stream_type_get_name(gst_stream_get_stream_type(stream)),
                        unsigned(gst_stream_get_stream_flags(stream)));
        GST_INFO_OBJECT(self, "    ID: %s", id ? id : "NO_ID");
        GST_INFO_OBJECT(self, "    CAPS: %s", caps_text ? caps_text.get() : "NONE");
        GST_INFO_OBJECT(self, "    TAGS: %s", tags_text ? tags_text.get() : "NONE");
    }
    GST_INFO_OBJECT(self, "%s", rule.c_str());
}

// Where the pad's stream goes: by the newer of the pad's collection and the stream's own tags.
std::optional<sc::Geometry> placement(const State& state, GstPad* pad, const std::string& stream_id) {
    const sc::SourceStream* found = nullptr;
    std::uint64_t found_update = 0;
    if (auto entry = state.collections.find(pad); entry != state.collections.end()) {
        found = entry->second.collection.find_stream(stream_id);
        found_update = entry->second.update;
    }
    if (auto tagged = state.tagged_streams.find(stream_id);
        tagged != state.tagged_streams.end() && (!found || tagged->second.update > found_update))
        found = &tagged->second.stream;
    return found ? found->geometry : std::nullopt;
}

void config_pad(GstZyrCompositor* self, GstPad* pad, const std::string& stream_id) {
    Ref<GstPad> target = Ref<GstPad>::take(gst_ghost_pad_get_target(GST_GHOST_PAD(pad)));
    if (!target) return;
    std::optional<sc::Geometry> geometry;
    {
        std::lock_guard lock(self->imp->state_mutex);
        geometry = placement(self->imp->state, pad, stream_id);
    }
    if (!geometry) return;
    GST_DEBUG_OBJECT(self, "Set Compositor sink %s to xpos=%d and ypos=%d", GST_OBJECT_NAME(target.get()), geometry->x,
                     geometry->y);
    g_object_set(target.get(), "xpos", gint(geometry->x), "ypos", gint(geometry->y), nullptr);
}

std::optional<std::string> pad_stream_id(GstPad* pad) {
    OwnedString id(gst_pad_get_stream_id(pad));
    if (!id) return std::nullopt;
    return std::string(id.get());
}

void take_stream_collection(GstZyrCompositor* self, GstPad* pad, GstEvent* event) {
    GST_DEBUG_OBJECT(self, "Got stream collection event");
    GstStreamCollection* raw = nullptr;
    gst_event_parse_stream_collection(event, &raw);
    Ref<GstStreamCollection> collection = Ref<GstStreamCollection>::take(raw);
    if (!collection) return;
    dump_stream_collection(self, collection.get());

    std::optional<platform::Error> failure;
    {
        std::lock_guard lock(self->imp->state_mutex);
        auto parsed = sc::SourceCollection::from_stream_collection(collection.get());
        if (parsed) {
            State& state = self->imp->state;
            state.collections.insert_or_assign(
                pad, PadCollection{Ref<GstPad>::ref(pad), std::move(parsed).value(), ++state.updates});
        } else {
            failure = std::move(parsed).error();
        }
    }
    if (failure) report_parse_failure(self, *failure);

    // The collection follows the stream's start, so the pad already carries this stream's id.
    if (auto id = pad_stream_id(pad)) config_pad(self, pad, *id);
}

void take_stream_tags(GstZyrCompositor* self, GstPad* pad, GstEvent* event) {
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    if (!tags || gst_tag_list_get_scope(tags) != GST_TAG_SCOPE_STREAM) return;
    auto id = pad_stream_id(pad);
    if (!id) return;

    auto source_id = sc::extended_comment_value(tags, sc::kSourceIdTag);
    auto geometry = sc::extended_comment_value(tags, sc::kGeometryTag);
    // Codec and bitrate updates carry neither key and must not undo a placement.
    if (source_id && geometry && !*source_id && !*geometry) return;

    Owned<GstCaps, gst_caps_unref> caps(gst_pad_get_current_caps(pad));
    auto parsed = sc::parse_stream_parts(id->c_str(), GST_STREAM_TYPE_VIDEO, tags, caps.get());
    bool first_failure = false;
    {
        std::lock_guard lock(self->imp->state_mutex);
        State& state = self->imp->state;
        if (parsed)
            state.tagged_streams.insert_or_assign(*id, TaggedStream{parsed->stream, ++state.updates});
        else
            first_failure = self->imp->state.tag_failures.insert(*id).second;
    }
    if (!parsed) {
        if (first_failure) report_parse_failure(self, parsed.error());
        return;
    }
    config_pad(self, pad, *id);
}

gboolean sink_event(GstPad* pad, GstObject* parent, GstEvent* event) {
    if (parent && GST_IS_ZYR_COMPOSITOR(parent)) {
        auto* self = GST_ZYR_COMPOSITOR(parent);
        switch (GST_EVENT_TYPE(event)) {
            case GST_EVENT_STREAM_COLLECTION: take_stream_collection(self, pad, event); break;
            case GST_EVENT_STREAM_START: {
                // The pad still holds the previous stream's start until this event is stored.
                const gchar* id = nullptr;
                gst_event_parse_stream_start(event, &id);
                if (guint group = 0; gst_event_parse_group_id(event, &group)) {
                    std::lock_guard lock(self->imp->state_mutex);
                    self->imp->state.input_group = group;
                }
                if (id) config_pad(self, pad, id);
                break;
            }
            case GST_EVENT_TAG: take_stream_tags(self, pad, event); break;
            default: break;
        }
    }
    return gst_pad_event_default(pad, parent, event);
}

void reset(GstZyrCompositor* self) {
    std::lock_guard lock(self->imp->state_mutex);
    GST_INFO_OBJECT(self, "Reset");
    self->imp->state.collections.clear();
    self->imp->state.tagged_streams.clear();
    self->imp->state.tag_failures.clear();
    self->imp->state.input_group.reset();
    self->imp->state.output_started = false;
    self->imp->state.output_group.reset();
}

// The output's side, called from the child's streaming thread through the source pad's inner
// pad, so the stream-start it sends is ordered with the child's data.
GstZyrCompositor* output_owner(GstPad* internal) {
    return static_cast<GstZyrCompositor*>(gst_pad_get_element_private(internal));
}

// Before the output's next data: a stream-start of the inputs' new group, when they moved to one
// after the output started.
void follow_input_group(GstZyrCompositor* self) {
    guint group = 0;
    {
        std::lock_guard lock(self->imp->state_mutex);
        State& state = self->imp->state;
        if (!state.output_started || !state.input_group || state.output_group == state.input_group) return;
        group = *state.input_group;
        state.output_group = group;
    }
    GstPad* srcpad = self->imp->srcpad;
    GstEvent* previous = gst_pad_get_sticky_event(srcpad, GST_EVENT_STREAM_START, 0);
    if (!previous) return;
    GstEvent* start = gst_event_copy(previous);
    gst_event_unref(previous);
    gst_event_set_group_id(start, group);
    GST_DEBUG_OBJECT(self, "Inputs moved to group %u", group);
    gst_pad_push_event(srcpad, start);
}

gboolean output_event(GstPad* internal, GstObject* parent, GstEvent* event) {
    GstZyrCompositor* self = output_owner(internal);
    if (GST_EVENT_TYPE(event) == GST_EVENT_GAP) follow_input_group(self);
    if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
        std::optional<guint> group;
        {
            std::lock_guard lock(self->imp->state_mutex);
            group = self->imp->state.input_group;
            self->imp->state.output_started = true;
            self->imp->state.output_group = group;
        }
        if (group) {
            event = gst_event_make_writable(event);
            gst_event_set_group_id(event, *group);
        }
    }
    return gst_pad_event_default(internal, parent, event);
}

GstFlowReturn output_chain(GstPad* internal, GstObject* parent, GstBuffer* buffer) {
    follow_input_group(output_owner(internal));
    return gst_proxy_pad_chain_default(internal, parent, buffer);
}

GstFlowReturn output_chain_list(GstPad* internal, GstObject* parent, GstBufferList* list) {
    follow_input_group(output_owner(internal));
    return gst_proxy_pad_chain_list_default(internal, parent, list);
}

}  // namespace

static void gst_zyr_compositor_init(GstZyrCompositor* self) {
    self->imp = new ZyrCompositor();
    // Without its child the element still comes into being: creation has no way to report, while
    // the first state change posts the error on the bus, where the application looks for it.
    if (GstElement* child = gst_element_factory_make("compositor", "compositor")) {
        gst_util_set_object_arg(G_OBJECT(child), "background", "black");
        self->imp->state.compositor = Ref<GstElement>::ref_sink(child);
    } else {
        self->imp->fault =
            Fault{GST_CORE_ERROR_MISSING_PLUGIN, "Missing element 'compositor' - check your GStreamer installation."};
    }

    GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "src");
    self->imp->srcpad = gst_ghost_pad_new_no_target_from_template("src", templ);
    GST_OBJECT_FLAG_SET(self->imp->srcpad, GST_PAD_FLAG_PROXY_CAPS);
    Ref<GstPad> internal = Ref<GstPad>::take(GST_PAD(gst_proxy_pad_get_internal(GST_PROXY_PAD(self->imp->srcpad))));
    gst_pad_set_element_private(internal.get(), self);
    gst_pad_set_event_function(internal.get(), output_event);
    gst_pad_set_chain_function(internal.get(), output_chain);
    gst_pad_set_chain_list_function(internal.get(), output_chain_list);
}

static void gst_zyr_compositor_constructed(GObject* object) {
    G_OBJECT_CLASS(gst_zyr_compositor_parent_class)->constructed(object);
    auto* self = GST_ZYR_COMPOSITOR(object);
    ZyrCompositor* imp = self->imp;
    if (GstElement* child = imp->state.compositor.get()) {
        Ref<GstPad> child_src = Ref<GstPad>::take(gst_element_get_static_pad(child, "src"));
        if (!gst_bin_add(GST_BIN(self), child))
            imp->fault = Fault{GST_CORE_ERROR_FAILED, "Failed to add element 'compositor'"};
        else if (!child_src || !gst_ghost_pad_set_target(GST_GHOST_PAD(imp->srcpad), child_src.get()))
            imp->fault = Fault{GST_CORE_ERROR_PAD, "Failed to set target"};
    }
    // The always pad exists even on a broken element, as its template promises.
    if (!gst_element_add_pad(GST_ELEMENT(self), imp->srcpad)) {
        imp->srcpad = nullptr;  // add_pad consumed its floating reference
        if (!imp->fault) imp->fault = Fault{GST_CORE_ERROR_PAD, "Failed to add pad"};
    }
}

// Posts the element's construction fault as an error; true when there was one.
static bool report_fault(GstZyrCompositor* self) {
    const std::optional<Fault>& fault = self->imp->fault;
    if (!fault) return false;
    gst_element_message_full(GST_ELEMENT(self), GST_MESSAGE_ERROR, GST_CORE_ERROR, fault->code,
                             g_strdup(fault->text.c_str()), nullptr, __FILE__, GST_FUNCTION, __LINE__);
    return true;
}

static void gst_zyr_compositor_finalize(GObject* object) {
    delete GST_ZYR_COMPOSITOR(object)->imp;
    G_OBJECT_CLASS(gst_zyr_compositor_parent_class)->finalize(object);
}

static void gst_zyr_compositor_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = GST_ZYR_COMPOSITOR(object);
    switch (id) {
        case PROP_SOFTWARE_RENDERING: {
            std::lock_guard lock(self->imp->settings_mutex);
            self->imp->settings.software_rendering = g_value_get_boolean(value);
            break;
        }
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void gst_zyr_compositor_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = GST_ZYR_COMPOSITOR(object);
    switch (id) {
        case PROP_SOFTWARE_RENDERING: {
            std::lock_guard lock(self->imp->settings_mutex);
            g_value_set_boolean(value, self->imp->settings.software_rendering);
            break;
        }
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static GstPad* gst_zyr_compositor_request_new_pad(GstElement* element, GstPadTemplate* templ, const gchar*,
                                                  const GstCaps*) {
    auto* self = GST_ZYR_COMPOSITOR(element);
    if (g_strcmp0(GST_PAD_TEMPLATE_NAME_TEMPLATE(templ), kSinkTemplate) != 0) {
        GST_DEBUG_OBJECT(self, "Requested new pad is not video");
        return nullptr;
    }
    if (report_fault(self)) return nullptr;
    Ref<GstElement> child;
    Ref<GstPad> target;
    {
        std::lock_guard lock(self->imp->state_mutex);
        child = self->imp->state.compositor;
        target = Ref<GstPad>::take(gst_element_request_pad_simple(child.get(), kSinkTemplate));
    }
    if (!target) {
        GST_ELEMENT_ERROR(self, CORE, PAD, (nullptr), ("Failed to request pad from element 'compositor'"));
        return nullptr;
    }

    GstPadTemplate* own = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(element), kSinkTemplate);
    auto pad = Ref<GstPad>::ref_sink(
        GST_PAD(g_object_new(GST_TYPE_ZYR_COMPOSITOR_PAD_SINK, "name", GST_OBJECT_NAME(target.get()), "direction",
                             GST_PAD_SINK, "template", own, nullptr)));
    const char* failure = nullptr;
    bool added = false;
    if (!gst_ghost_pad_set_target(GST_GHOST_PAD(pad.get()), target.get())) {
        failure = "Failed to set target";
    } else {
        gst_pad_set_chain_function(pad.get(), gst_proxy_pad_chain_default);
        gst_pad_set_event_function(pad.get(), sink_event);
        GST_OBJECT_FLAG_SET(pad.get(), GST_PAD_FLAG_PROXY_CAPS);
        // Added and activated without the state lock: activation takes the pad's stream lock.
        added = gst_element_add_pad(element, pad.get());
        if (!added)
            failure = "Failed to add pad";
        else if (!gst_pad_set_active(pad.get(), TRUE))
            failure = "Failed to activate pad";
    }
    if (failure) {
        if (added) gst_element_remove_pad(element, pad.get());
        gst_element_release_request_pad(child.get(), target.get());
        GST_ELEMENT_ERROR(self, CORE, PAD, (nullptr), ("%s", failure));
        return nullptr;
    }
    return pad.get();  // held by the element from here on
}

static void gst_zyr_compositor_release_pad(GstElement* element, GstPad* pad) {
    auto* self = GST_ZYR_COMPOSITOR(element);
    GST_DEBUG_OBJECT(self, "Release pad %s", GST_OBJECT_NAME(pad));
    Ref<GstElement> child;
    {
        std::lock_guard lock(self->imp->state_mutex);
        child = self->imp->state.compositor;
    }
    // No lock is held from here on: a streaming thread inside sink_event holds this pad's stream
    // lock and may be waiting for the state lock, while deactivation waits for the stream lock.
    Ref<GstPad> target = Ref<GstPad>::take(gst_ghost_pad_get_target(GST_GHOST_PAD(pad)));
    if (target && child) gst_element_release_request_pad(child.get(), target.get());
    // The pad is gone for the caller either way; a failure here harms nothing that plays.
    if (!gst_pad_set_active(pad, FALSE)) GST_ELEMENT_WARNING(self, CORE, PAD, (nullptr), ("Failed to activate pad"));
    if (!gst_element_remove_pad(element, pad))
        GST_ELEMENT_WARNING(self, CORE, PAD, (nullptr), ("Failed to remove pad"));
}

static GstStateChangeReturn gst_zyr_compositor_change_state(GstElement* element, GstStateChange transition) {
    auto* self = GST_ZYR_COMPOSITOR(element);
    GST_DEBUG_OBJECT(self, "Changing state %s", transition_name(transition));
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && report_fault(self)) return GST_STATE_CHANGE_FAILURE;
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) reset(self);
    return GST_ELEMENT_CLASS(gst_zyr_compositor_parent_class)->change_state(element, transition);
}

static void gst_zyr_compositor_class_init(GstZyrCompositorClass* klass) {
    zyr_compositor::zyrcompositor::imp::init_debug_category();
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);

    object_class->constructed = gst_zyr_compositor_constructed;
    object_class->finalize = gst_zyr_compositor_finalize;
    object_class->set_property = gst_zyr_compositor_set_property;
    object_class->get_property = gst_zyr_compositor_get_property;

    g_object_class_install_property(
        object_class, PROP_SOFTWARE_RENDERING,
        g_param_spec_boolean("software-rendering", "Software Rendering",
                             "Use the glvideomixer if enabled otherwise the software compositor", FALSE,
                             GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));

    gst_element_class_set_static_metadata(element_class, "ZYR Compositor Bin", "ZYR/Bin/Filter/Editor/Video/Compositor",
                                          "Composite video streams of ZYR media files into a single stream",
                                          "Velmora <zyr-player@velmora.com>");
    gst_element_class_add_static_pad_template_with_gtype(element_class, &sink_template,
                                                         GST_TYPE_ZYR_COMPOSITOR_PAD_SINK);
    gst_element_class_add_static_pad_template_with_gtype(element_class, &src_template, GST_TYPE_GHOST_PAD);

    element_class->request_new_pad = gst_zyr_compositor_request_new_pad;
    element_class->release_pad = gst_zyr_compositor_release_pad;
    element_class->change_state = gst_zyr_compositor_change_state;
}

namespace zyr_compositor::zyrcompositor::imp {

void init_debug_category() {
    if (!zyr_compositor_debug)
        GST_DEBUG_CATEGORY_INIT(zyr_compositor_debug, "zyrcompositor", 0, "ZYR video stream compositor");
}

}  // namespace zyr_compositor::zyrcompositor::imp
