#include "src/application/editor/edit_list.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/tag/tag.h>

#include <charconv>
#include <cmath>
#include <functional>

#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "platform/log/log.h"

namespace zyr_player::application::editor::edit_list {

namespace {

constexpr const char* kTarget = "zyr_player::ui::editor::model";

using platform::Error;
using platform::Result;
using platform::display::number;
using platform::gobj::Owned;
using platform::gobj::OwnedString;
using platform::gobj::Ref;

std::string debug_optional(const std::optional<std::string>& value) {
    return value ? "Some(" + platform::display::quoted(*value) + ")" : "None";
}

std::string debug_optional(const std::optional<double>& value) {
    return value ? "Some(" + number(*value) + ")" : "None";
}

std::string debug_point(const Point& p) { return "Point { x: " + number(p.x) + ", y: " + number(p.y) + " }"; }

std::string debug_rectangle(const Rectangle& r) {
    return "Rectangle { min: " + debug_point(r.min) + ", max: " + debug_point(r.max) + " }";
}

template <class T, class F>
std::string debug_list(const std::vector<T>& items, F item) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += item(items[i]);
    }
    return out + "]";
}

// One decimal number, the whole piece; empty pieces and words such as "inf"
// are not numbers of a canvas.
std::optional<double> parse_number(std::string_view piece) {
    double value = 0.0;
    const char* end = piece.data() + piece.size();
    auto [ptr, ec] = std::from_chars(piece.data(), end, value);
    if (piece.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::string debug_string(const FileEditPoint& point) {
    return "FileEditPoint { index: " + point.index.debug_string() + ", time: " + number(point.time) + " }";
}

std::string debug_string(const VideoStreamInfo& stream) {
    return "VideoStreamInfo { stream_number: " + std::to_string(stream.stream_number) +
           ", stream_id: " + debug_optional(stream.stream_id) +
           ", geometry: " + (stream.geometry ? "Some(" + debug_rectangle(*stream.geometry) + ")" : "None") +
           ", source_id: " + debug_optional(stream.source_id) + " }";
}

std::string debug_string(const AudioStreamInfo& stream) {
    return "AudioStreamInfo { stream_number: " + std::to_string(stream.stream_number) +
           ", stream_id: " + debug_optional(stream.stream_id) + ", source_id: " + debug_optional(stream.source_id) +
           " }";
}

std::string debug_string(const EditListEntry& entry) {
    return "EditListEntry { uri: " + platform::display::quoted(entry.uri) +
           ", duration: " + debug_optional(entry.duration) +
           ", recorder_machine_id: " + debug_optional(entry.recorder_machine_id) +
           ", current_uuid: " + debug_optional(entry.current_uuid) +
           ", previous_uuid: " + debug_optional(entry.previous_uuid) +
           ", next_uuid: " + debug_optional(entry.next_uuid) +
           ", geometry: " + debug_list(entry.geometry, debug_rectangle) +
           ", video_streams: " + debug_list(entry.video_streams, [](const auto& s) { return debug_string(s); }) +
           ", audio_streams: " + debug_list(entry.audio_streams, [](const auto& s) { return debug_string(s); }) +
           " }";
}

std::string debug_string(const EditList& list) {
    return "EditList { start_time: " + number(list.start_time) + ", end_time: " + number(list.end_time) +
           ", files: " + debug_list(list.files, [](const auto& f) { return debug_string(f); }) + " }";
}

platform::Result<Rectangle> parse_geometry(std::string_view value) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == 'x' || value[i] == '+') {
            pieces.push_back(value.substr(from, i - from));
            from = i + 1;
        }
    }
    if (pieces.size() != 4) return platform::Error("Invalid GEOMETRY tag");
    double n[4];
    for (int i = 0; i < 4; ++i) {
        auto parsed = parse_number(pieces[i]);
        if (!parsed) return platform::Error("Invalid GEOMETRY tag");
        n[i] = *parsed;
    }
    const double width = n[0], height = n[1], x = n[2], y = n[3];
    ZLOG_TRACE(kTarget, "Create rect from: x=" + number(x) + " y=" + number(y) + " w=" + number(width) +
                            " h=" + number(height));
    return Rectangle({x, y}, {x + width, y + height});
}

namespace {

constexpr const char* kGeometry = "GEOMETRY";
constexpr const char* kSourceId = "SOURCE_ID";
constexpr std::string_view kContainerKeys[] = {"RECORDER_MACHINE_ID", "CURRENT_UUID", "PREVIOUS_UUID", "NEXT_UUID"};

// The field of an entry that a container key fills.
std::optional<std::string>& container_field(EditListEntry& entry, std::string_view key) {
    if (key == "RECORDER_MACHINE_ID") return entry.recorder_machine_id;
    if (key == "CURRENT_UUID") return entry.current_uuid;
    if (key == "PREVIOUS_UUID") return entry.previous_uuid;
    return entry.next_uuid;
}

bool is_container_key(std::string_view key) {
    for (auto k : kContainerKeys)
        if (k == key) return true;
    return false;
}

// Calls `visit(key, value)` for every "KEY=value" entry of the list's extended
// comments, in order, and stops early when it returns false. Entries without a
// key carry nothing of ours and are skipped.
void for_each_extended_comment(const GstTagList* tags,
                               const std::function<bool(std::string_view, std::string_view)>& visit) {
    if (!tags) return;
    const guint n = gst_tag_list_get_tag_size(tags, GST_TAG_EXTENDED_COMMENT);
    for (guint i = 0; i < n; ++i) {
        const GValue* value = gst_tag_list_get_value_index(tags, GST_TAG_EXTENDED_COMMENT, i);
        if (!value || !G_VALUE_HOLDS_STRING(value) || !g_value_get_string(value)) continue;
        gchar* key = nullptr;
        gchar* text = nullptr;
        if (!gst_tag_parse_extended_comment(g_value_get_string(value), &key, nullptr, &text, TRUE)) continue;
        OwnedString owned_key(key);
        OwnedString owned_text(text);
        if (!visit(key, text ? text : "")) return;
    }
}

// The first "SOURCE_ID" of a stream's tags from media discovery.
std::optional<std::string> read_source_id(const GstTagList* tags) {
    std::optional<std::string> found;
    for_each_extended_comment(tags, [&](std::string_view key, std::string_view value) {
        if (key != kSourceId) return true;
        found = std::string(value);
        return false;
    });
    return found;
}

std::optional<std::string> read_video_source_id(GstDiscovererVideoInfo* stream) {
    return read_source_id(gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(stream)));
}

std::optional<std::string> read_audio_source_id(GstDiscovererAudioInfo* stream) {
    return read_source_id(gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(stream)));
}

// The last "GEOMETRY" of a video stream's tags from media discovery; any
// malformed one fails, as a canvas half read would misplace the stream.
Result<std::optional<Rectangle>> read_geometry(GstDiscovererVideoInfo* stream) {
    std::optional<Rectangle> found;
    std::optional<Error> failed;
    for_each_extended_comment(gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(stream)),
                              [&](std::string_view key, std::string_view value) {
                                  if (key != kGeometry) return true;
                                  auto rect = parse_geometry(value);
                                  if (!rect) {
                                      failed = std::move(rect).error();
                                      return false;
                                  }
                                  found = *rect;
                                  return true;
                              });
    if (failed) return std::move(*failed);
    return found;
}

std::optional<std::string> optional_text(const gchar* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

std::string debug_optional_id(const std::optional<std::string>& id) { return debug_optional(id); }

using StreamList = Owned<GList, gst_discoverer_stream_info_list_free>;

// The local path of a file URI, when it is one and its path is text we can
// hand to filesrc as a property string.
std::optional<std::string> local_path(const std::string& uri) {
    OwnedString path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    if (!path || !g_utf8_validate(path.get(), -1, nullptr)) return std::nullopt;
    return std::string(path.get());
}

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
    Ref<GstPad> queue_pad = Ref<GstPad>::take(gst_element_get_static_pad(queue, "sink"));
    if (gst_pad_link(pad, queue_pad.get()) != GST_PAD_LINK_OK)
        platform::fatal("Cannot link a parsed stream to its detection queue");
    if (!gst_element_sync_state_with_parent(queue) || !gst_element_sync_state_with_parent(sink))
        platform::fatal("Cannot bring a detection sink to the state of its pipeline");
}

// The stream id carried by the first pad of the element that posted a message.
std::optional<std::string> message_stream_id(GstMessage* message) {
    if (!GST_IS_ELEMENT(GST_MESSAGE_SRC(message))) return std::nullopt;
    GstElement* element = GST_ELEMENT(GST_MESSAGE_SRC(message));
    Ref<GstPad> pad;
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
        if (key == kGeometry) {
            for (auto& video : entry.video_streams) {
                if (video.stream_id != stream_id) continue;
                if (!video.geometry) {
                    auto rect = parse_geometry(value);
                    if (!rect) {
                        failed = std::move(rect).error();
                        return false;
                    }
                    video.geometry = *rect;
                }
                break;
            }
        } else if (key == kSourceId) {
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

// Tags that media discovery did not report (it reads only as far as it must)
// are read from the file itself: a pipeline that parses the file up to the
// point where every stream could play, then stops.
platform::Status detect(EditListEntry& entry, const std::string& path) {
    Ref<GstElement> pipeline = Ref<GstElement>::ref_sink(gst_pipeline_new(nullptr));
    GstElement* source = make_element("filesrc");
    GstElement* parse = make_element("parsebin");
    g_object_set(source, "location", path.c_str(), nullptr);
    if (!gst_bin_add(GST_BIN(pipeline.get()), source) || !gst_bin_add(GST_BIN(pipeline.get()), parse))
        platform::fatal("Cannot add filesrc and parsebin to the detection pipeline");
    if (!gst_element_link(source, parse)) platform::fatal("Cannot link filesrc to parsebin");
    GstElement* bin = pipeline.get();
    platform::gobj::SignalConnection pad_added = platform::gobj::connect(
        parse, "pad-added", [bin](GstElement*, GstPad* pad) { attach_sink(bin, pad); });

    auto stop = [&]() -> platform::Status {
        if (gst_element_set_state(bin, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            return Error("Element failed to change its state");
        return {};
    };
    if (gst_element_set_state(bin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        (void)stop();
        return Error("Element failed to change its state");
    }
    ZLOG_TRACE(kTarget, "Detect: start");

    Ref<GstBus> bus = Ref<GstBus>::take(gst_element_get_bus(bin));
    const auto types = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_TAG | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS);
    for (;;) {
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
        if (type == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message.get(), &error, nullptr);
            ZLOG_INFO(kTarget, std::string("Detect error: ") + (error ? error->message : ""));
            if (error) g_error_free(error);
            break;
        }
        if (type == GST_MESSAGE_ASYNC_DONE) {
            ZLOG_TRACE(kTarget, "Detect: async done");
            break;
        }
        auto stream_id = message_stream_id(message.get());
        if (!stream_id) continue;
        GstTagList* raw_tags = nullptr;
        gst_message_parse_tag(message.get(), &raw_tags);
        Owned<GstTagList, gst_tag_list_unref> tags(raw_tags);
        if (auto applied = apply_detected_tags(entry, *stream_id, tags.get()); !applied) {
            (void)stop();
            return applied;
        }
    }
    return stop();
}

// One playlist entry as a file of the edit.
Result<EditListEntry> describe(const zyr_player_components::ui::playlist::PlaylistEntryData& data) {
    if (data.error) return Error(*data.error).context("Cannot start editing");
    GstDiscovererInfo* info = data.media_info.get();
    if (!info) return Error("Missing media information, please wait for the background job to update the playlist");
    StreamList videos(gst_discoverer_info_get_video_streams(info));
    if (!videos) return Error("No video stream in file");

    EditListEntry entry;
    entry.uri = data.uri;
    entry.duration = data.duration;

    Ref<GstDiscovererStreamInfo> top = Ref<GstDiscovererStreamInfo>::take(gst_discoverer_info_get_stream_info(info));
    if (top && GST_IS_DISCOVERER_CONTAINER_INFO(top.get())) {
        for_each_extended_comment(gst_discoverer_container_info_get_tags(GST_DISCOVERER_CONTAINER_INFO(top.get())),
                                  [&](std::string_view key, std::string_view value) {
                                      if (!is_container_key(key)) return true;
                                      auto& field = container_field(entry, key);
                                      if (!field) field = std::string(value);
                                      return true;
                                  });
    }

    StreamList audios(gst_discoverer_info_get_audio_streams(info));
    for (GList* l = audios.get(); l; l = l->next) {
        auto* stream = GST_DISCOVERER_AUDIO_INFO(l->data);
        auto* base = GST_DISCOVERER_STREAM_INFO(stream);
        entry.audio_streams.push_back({gst_discoverer_stream_info_get_stream_number(base),
                                       optional_text(gst_discoverer_stream_info_get_stream_id(base)),
                                       read_audio_source_id(stream)});
    }
    for (GList* l = videos.get(); l; l = l->next) {
        auto* stream = GST_DISCOVERER_VIDEO_INFO(l->data);
        auto* base = GST_DISCOVERER_STREAM_INFO(stream);
        auto geometry = read_geometry(stream);
        if (!geometry) return std::move(geometry).error();
        entry.video_streams.push_back({gst_discoverer_stream_info_get_stream_number(base),
                                       optional_text(gst_discoverer_stream_info_get_stream_id(base)), *geometry,
                                       read_video_source_id(stream)});
    }

    if (auto path = local_path(entry.uri)) {
        if (auto detected = detect(entry, *path); !detected) return std::move(detected).error();
    }

    // A stream the recorder did not place covers the canvas from its corner.
    for (auto& video : entry.video_streams) {
        if (video.geometry) continue;
        GstDiscovererVideoInfo* match = nullptr;
        for (GList* l = videos.get(); l && !match; l = l->next)
            if (optional_text(gst_discoverer_stream_info_get_stream_id(GST_DISCOVERER_STREAM_INFO(l->data))) ==
                video.stream_id)
                match = GST_DISCOVERER_VIDEO_INFO(l->data);
        if (!match) return Error("Cannot find geometry for stream " + debug_optional_id(video.stream_id));
        video.geometry = Rectangle({0, 0}, {double(gst_discoverer_video_info_get_width(match)),
                                            double(gst_discoverer_video_info_get_height(match))});
        ZLOG_TRACE(kTarget,
                   "Setting unknown geometry to x and y to 0 for stream " + debug_optional_id(video.stream_id));
    }
    for (const auto& video : entry.video_streams) entry.geometry.push_back(*video.geometry);
    return entry;
}

Rectangle canvas(const EditListEntry& entry) {
    Rectangle all = entry.geometry.front();
    for (const auto& r : entry.geometry) all = bounding(all, r);
    return all;
}

const std::string& quote_free(const std::optional<std::string>& value) {
    static const std::string none;
    return value ? *value : none;
}

// Files recorded one after the other name each other, and a cut across them
// is cropped once, so they must share one canvas.
platform::Status check_contiguous(const std::vector<EditListEntry>& files) {
    const std::string prefix = "The files are not contiguous: ";
    for (const auto& file : files)
        if (!file.current_uuid) return Error(prefix + "file '" + file.uri + "' has no current UUID");
    for (std::size_t i = 1; i < files.size(); ++i) {
        const EditListEntry& earlier = files[i - 1];
        const EditListEntry& file = files[i];
        if (!file.previous_uuid) return Error(prefix + "'" + file.uri + "' no previous UUID");
        if (earlier.current_uuid != file.previous_uuid)
            return Error(prefix + "current UUID '" + quote_free(earlier.current_uuid) + "' of file '" + earlier.uri +
                         "' does not match previous UUID '" + quote_free(file.previous_uuid) + "' of file '" +
                         file.uri + "'");
        if (earlier.next_uuid && earlier.next_uuid != file.current_uuid)
            return Error(prefix + "next UUID '" + *earlier.next_uuid + "' of file '" + earlier.uri +
                         "' does not match current UUID '" + quote_free(file.current_uuid) + "' of file '" +
                         file.uri + "'");
    }
    for (std::size_t i = 1; i < files.size(); ++i)
        if (!(canvas(files[i - 1]) == canvas(files[i])))
            return Error(prefix + "the geometry is different between files '" + files[i - 1].uri + "' and '" +
                         files[i].uri + "'");
    return {};
}

}  // namespace

Result<EditList> create_edit_list(const PlaylistEntryIndex& start, const PlaylistEntryIndex& end,
                                  const PlaylistEntries& playlist, double start_time, double end_time) {
    EditList list{start_time, end_time, {}};
    // A point whose entry left the playlist takes nothing with it.
    const bool points_in_list = !start.is_removed() && !end.is_removed();
    for (std::size_t p = 0; points_in_list && p < playlist.size(); ++p) {
        const std::size_t position = playlist.index(p).current_index();
        if (position < start.current_index() || position > end.current_index()) continue;
        auto file = describe(playlist.get(p).data());
        if (!file) return std::move(file).error();
        list.files.push_back(std::move(*file));
    }
    if (list.files.size() >= 2) {
        if (auto contiguous = check_contiguous(list.files); !contiguous) return std::move(contiguous).error();
    }
    return list;
}

}  // namespace zyr_player::application::editor::edit_list
