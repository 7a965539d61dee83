/*
 * Runs a filesrc to parsebin pipeline on a local file to collect tag messages that discovery did
 * not report, and writes their values into an EditListEntry. detect builds the pipeline and hooks
 * parsebin's pad-added to attach_sink, which gives each parsed stream a queue and a fakesink. It
 * then pauses the pipeline and pops error, tag, async-done and EOS messages from the bus on the
 * calling thread. message_stream_id matches each tag message to a stream, and apply_detected_tags
 * fills only fields that are still empty. The loop ends at async-done, EOS, an error or 2 s of
 * silence, and the pipeline is set to NULL before detect returns.
 */
#include "src/application/editor/edit_list_detection.h"

#include <gst/gst.h>

#include "platform/fatal/fatal.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "platform/log/log.h"
#include "src/application/editor/edit_list_tags.h"

namespace zyr_player::application::editor::edit_list_detection {

namespace {

constexpr const char* kTarget = "zyr_player::ui::editor::model";

using edit_list::EditListEntry;
using edit_list::parse_geometry;
using edit_list_tags::container_field;
using edit_list_tags::for_each_extended_comment;
using edit_list_tags::is_container_key;
using edit_list_tags::kGeometry;
using edit_list_tags::kSourceId;
using platform::Error;
using platform::gobj::Owned;
using platform::gobj::OwnedString;
using platform::gobj::Ref;

std::optional<std::string> optional_text(const gchar* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// A missing element factory is fatal rather than an error result.
GstElement* make_element(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) platform::fatal(std::string("Cannot create the GStreamer element '") + factory + "'");
    return element;
}

// Runs on a streaming thread of parsebin: every stream it finds gets a queue
// (without one parsebin deadlocks while the sinks preroll) and a sink, so the
// stream's tags reach the bus.
void attach_sink(GstElement* pipeline, GstPad* pad) {
    GstElement* queue = make_element("queue");
    GstElement* sink = make_element("fakesink");
    if (!gst_bin_add(GST_BIN(pipeline), queue) || !gst_bin_add(GST_BIN(pipeline), sink))
        platform::fatal("Cannot add a detection sink to the pipeline");
    if (!gst_element_link(queue, sink)) platform::fatal("Cannot link the detection queue to its sink");
    // The static pad comes back with a new reference, which take adopts so it is released at scope
    // end.
    Ref<GstPad> queue_pad = Ref<GstPad>::take(gst_element_get_static_pad(queue, "sink"));
    if (gst_pad_link(pad, queue_pad.get()) != GST_PAD_LINK_OK)
        platform::fatal("Cannot link a parsed stream to its detection queue");
    // Elements added to a pipeline that is already changing state start in NULL. Syncing brings
    // them up to it so they can preroll and the pause can complete.
    if (!gst_element_sync_state_with_parent(queue) || !gst_element_sync_state_with_parent(sink))
        platform::fatal("Cannot bring a detection sink to the state of its pipeline");
}

// The stream id carried by the first pad of the element that posted a message.
std::optional<std::string> message_stream_id(GstMessage* message) {
    // A message posted by anything other than an element has no pads to read an id from.
    if (!GST_IS_ELEMENT(GST_MESSAGE_SRC(message))) return std::nullopt;
    GstElement* element = GST_ELEMENT(GST_MESSAGE_SRC(message));
    Ref<GstPad> pad;
    // The pad list is read under the element's lock, and the pad is referenced before unlocking so
    // it stays valid afterwards.
    GST_OBJECT_LOCK(element);
    if (element->pads) pad = Ref<GstPad>::ref(GST_PAD(element->pads->data));
    GST_OBJECT_UNLOCK(element);
    if (!pad) return std::nullopt;
    OwnedString id(gst_pad_get_stream_id(pad.get()));
    return optional_text(id.get());
}

// Fills what discovery left out from one tag message of the detection pipeline.
platform::Status apply_detected_tags(EditListEntry& entry, const std::string& stream_id, const GstTagList* tags) {
    std::optional<Error> failed;
    for_each_extended_comment(tags, [&](std::string_view key, std::string_view value) {
        // Only the first video stream with this id is considered, and a geometry it already has is
        // kept.
        if (key == kGeometry) {
            for (auto& video : entry.video_streams) {
                if (video.stream_id != stream_id) continue;
                if (!video.geometry) {
                    auto rect = parse_geometry(value);
                    if (!rect) {
                        // A malformed GEOMETRY stops the walk and becomes detect's error.
                        failed = std::move(rect).error();
                        return false;
                    }
                    video.geometry = *rect;
                }
                break;
            }
        } else if (key == kSourceId) {
            // Audio streams are searched before video ones, so an id shared by both would fill the
            // audio stream.
            std::optional<std::string>* target = nullptr;
            for (auto& audio : entry.audio_streams)
                if (!target && audio.stream_id == stream_id) target = &audio.source_id;
            for (auto& video : entry.video_streams)
                if (!target && video.stream_id == stream_id) target = &video.source_id;
            if (target && !*target) {
                *target = std::string(value);
                ZLOG_TRACE(kTarget, std::string(key) + ": " + std::string(value));
            }
        } else if (is_container_key(key)) {
            auto& field = container_field(entry, key);
            if (!field) {
                field = std::string(value);
                ZLOG_TRACE(kTarget, std::string(key) + ": " + std::string(value));
            }
        }
        return true;
    });
    if (failed) return std::move(*failed);
    return {};
}

}  // namespace

platform::Status detect(EditListEntry& entry, const std::string& path) {
    // ref_sink takes ownership of the new pipeline's floating reference.
    Ref<GstElement> pipeline = Ref<GstElement>::ref_sink(gst_pipeline_new(nullptr));
    GstElement* source = make_element("filesrc");
    GstElement* parse = make_element("parsebin");
    g_object_set(source, "location", path.c_str(), nullptr);
    if (!gst_bin_add(GST_BIN(pipeline.get()), source) || !gst_bin_add(GST_BIN(pipeline.get()), parse))
        platform::fatal("Cannot add filesrc and parsebin to the detection pipeline");
    if (!gst_element_link(source, parse)) platform::fatal("Cannot link filesrc to parsebin");
    GstElement* bin = pipeline.get();
    platform::gobj::SignalConnection pad_added =
        platform::gobj::connect(parse, "pad-added", [bin](GstElement*, GstPad* pad) { attach_sink(bin, pad); });

    // Every way out passes through NULL: a pipeline dropped while PAUSED would
    // keep its streaming threads and the file open.
    auto stop = [&]() -> platform::Status {
        if (gst_element_set_state(bin, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            return Error("Element failed to change its state");
        return {};
    };
    // A failed pause still goes through stop, so partly started elements reach NULL.
    if (gst_element_set_state(bin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        (void)stop();
        return Error("Element failed to change its state");
    }
    ZLOG_TRACE(kTarget, "Detect: start");

    Ref<GstBus> bus = Ref<GstBus>::take(gst_element_get_bus(bin));
    // Only these four types are popped from the bus; all other messages stay queued and are never
    // read.
    const auto types = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_TAG | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS);
    for (;;) {
        // A null message means 2 s passed with none of the filtered types.
        Owned<GstMessage, gst_message_unref> message(gst_bus_timed_pop_filtered(bus.get(), 2 * GST_SECOND, types));
        if (!message) {
            ZLOG_TRACE(kTarget, "Detect: timeout");
            break;
        }
        const GstMessageType type = GST_MESSAGE_TYPE(message.get());
        if (type == GST_MESSAGE_EOS) {
            ZLOG_TRACE(kTarget, "Detect: EOS");
            break;
        }
        // A pipeline error ends the loop but is only logged. detect then returns stop's status, so
        // the file keeps whatever was read.
        if (type == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message.get(), &error, nullptr);
            ZLOG_INFO(kTarget, std::string("Detect error: ") + (error ? error->message : ""));
            if (error) g_error_free(error);
            break;
        }
        // Async-done means the pipeline reached PAUSED, the point the header describes as every
        // stream being able to play.
        if (type == GST_MESSAGE_ASYNC_DONE) {
            ZLOG_TRACE(kTarget, "Detect: async done");
            break;
        }
        // Tags from an element with no pad or stream id cannot be matched to a stream and are
        // dropped.
        auto stream_id = message_stream_id(message.get());
        if (!stream_id) continue;
        GstTagList* raw_tags = nullptr;
        gst_message_parse_tag(message.get(), &raw_tags);
        // gst_message_parse_tag hands out a reference, which this wrapper releases.
        Owned<GstTagList, gst_tag_list_unref> tags(raw_tags);
        // Only a malformed tag value makes detect fail; the pipeline is stopped before the error
        // is returned.
        if (auto applied = apply_detected_tags(entry, *stream_id, tags.get()); !applied) {
            (void)stop();
            return applied;
        }
    }
    return stop();
}

}  // namespace zyr_player::application::editor::edit_list_detection
