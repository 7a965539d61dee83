/*
 * Builds the render's GES timeline from a loaded project by extracting the project's timeline and
 * adding the tracks, then appending each file's streams as clips that start where the timeline
 * currently ends. Video streams reuse the previous file's layer when their geometry is equal and
 * the two files are linked by their uuids. Audio streams reuse the previous file's layer when
 * their source id is equal. Each clip is cut down to its one stream with keep_only, and video
 * clips are positioned relative to the crop with place_video.
 */
#include "src/application/editor/service/timeline.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/gobj/ref.h"
#include "src/application/editor/service/data_end.h"

namespace zyr_player::application::editor::service::timeline {

using platform::Error;
using platform::Result;
using platform::Status;
using platform::gobj::OwnedString;
using platform::gobj::Ref;

namespace {

// A layer that a video stream of the next file may take over by equal geometry; a candidate is
// erased when taken, so it serves one stream at most.
struct VideoCandidate {
    Rectangle geometry;
    GESLayer* layer;  // owned by the timeline
};
// Like VideoCandidate, but matched by source id; only streams that have a source id become
// candidates.
struct AudioCandidate {
    std::string source_id;
    GESLayer* layer;
};

// audio stays null when no file has audio streams, and build_timeline checks it before adding
// audio clips.
struct Tracks {
    GESTrack* audio = nullptr;  // owned by the timeline
    GESTrack* video = nullptr;
};

// A null id gives nullopt, and neither caller lets nullopt match: keep_only only compares against
// an engaged stream id, and place_video skips streams without one.
std::optional<std::string> extractable_id(GESTrackElement* element) {
    OwnedString id(ges_extractable_get_id(GES_EXTRACTABLE(element)));
    return id ? std::optional<std::string>(id.get()) : std::nullopt;
}

// The clip's track elements of one media type, whether in a track or not.
std::vector<Ref<GESTrackElement>> elements_of(GESClip* clip, GESTrackType type) {
    std::vector<Ref<GESTrackElement>> out;
    // FALSE asks for the direct children only; the list and its references are released at the
    // end, after the matching elements have been put into Refs.
    GList* children = ges_container_get_children(GES_CONTAINER(clip), FALSE);
    for (GList* l = children; l; l = l->next) {
        if (!GES_IS_TRACK_ELEMENT(l->data)) continue;
        auto* element = GES_TRACK_ELEMENT(l->data);
        if (ges_track_element_get_track_type(element) == type) out.push_back(Ref<GESTrackElement>::ref(element));
    }
    g_list_free_full(children, gst_object_unref);
    return out;
}

// The GValue is unset before the result is checked, so a failed set does not keep it alive.
Status set_int_child_property(GESTrackElement* element, const char* name, std::int32_t v) {
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_INT);
    g_value_set_int(&value, v);
    const bool set = ges_timeline_element_set_child_property(GES_TIMELINE_ELEMENT(element), name, &value);
    g_value_unset(&value);
    if (!set) return Error("Failed to set child property");
    return {};
}

// Shows exactly the stream `stream_id` of the clip in `track`, also when the
// clip's asset holds the file's other streams of that type.
Status keep_only(GESClip* clip, GESTrack* track, GESTrackType type, const std::optional<std::string>& stream_id) {
    // Every element of this type is first taken out of the track and then only the matching one is
    // put back; without the removal, a clip from an asset holding several streams would show all
    // of them. With no stream id, the clip ends with none of its elements of this type in the
    // track.
    const auto elements = elements_of(clip, type);
    for (const auto& element : elements)
        if (ges_track_element_get_track(element.get()) == track && !ges_track_remove_element(track, element.get()))
            return Error("Failed to remove element");
    if (!stream_id) return {};
    for (const auto& element : elements)
        if (extractable_id(element.get()) == stream_id && !ges_track_add_element(track, element.get()))
            return Error("Failed to add element");
    return {};
}

// Each video element is matched to the file's stream with the same id, and the first match
// decides. Example: geometry (100,50)-(740,410) with crop min (100,20) gives posx 0, posy 30,
// width 640, height 360. Elements without a matching stream keep their placement.
Status place_video(GESClip* clip, const EditorFile& file, const Rectangle& crop) {
    for (const auto& element : elements_of(clip, GES_TRACK_TYPE_VIDEO)) {
        const auto id = extractable_id(element.get());
        for (const auto& stream : file.video_streams) {
            if (!stream.stream_id || stream.stream_id != id) continue;
            const Rectangle r({stream.geometry.min.x - crop.min.x, stream.geometry.min.y - crop.min.y},
                              {stream.geometry.max.x - crop.min.x, stream.geometry.max.y - crop.min.y});
            // to_i32 rounds each value and saturates it to 32 bits before it is set.
            for (auto [name, v] :
                 {std::pair{"posx", r.min.x}, {"posy", r.min.y}, {"width", r.width()}, {"height", r.height()}})
                if (auto s = set_int_child_property(element.get(), name, to_i32(v)); !s) return s;
            break;
        }
    }
    return {};
}

Result<Tracks> add_tracks(GESTimeline* timeline, const Rectangle& crop, const std::vector<EditorFile>& files) {
    Tracks tracks;
    bool any_audio = false;
    for (const auto& file : files) any_audio = any_audio || !file.audio_streams.empty();
    if (any_audio) {
        GESTrack* audio = GES_TRACK(ges_audio_track_new());
        if (!ges_timeline_add_track(timeline, audio)) return Error("Failed to add track");
        tracks.audio = audio;
    }
    GESTrack* video = GES_TRACK(ges_video_track_new());
    // The caps restrict the video track to the crop's size in whole pixels at 30/1 frames a
    // second; the local caps reference is dropped once it has been applied.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, to_i32(crop.width()), "height", G_TYPE_INT,
                                        to_i32(crop.height()), "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
    ges_track_update_restriction_caps(video, caps);
    gst_caps_unref(caps);
    if (!ges_timeline_add_track(timeline, video)) return Error("Failed to add track");
    tracks.video = video;
    return tracks;
}

// Either link is enough: this file names the previous file's current uuid as its previous, or the
// previous file named this one as its next. An absent uuid on the previous side never counts as a
// link.
bool continues(const EditorFile& file, const std::optional<std::string>& previous_current,
               const std::optional<std::string>& previous_next) {
    if (previous_current && previous_current == file.previous_uuid) return true;
    return previous_next && previous_next == file.current_uuid;
}

}  // namespace

// The limit checks happen on the rounded double, so values beyond the range, including infinities,
// are never cast out of range. Example: 3e9 gives INT32_MAX.
std::int32_t to_i32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (r >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

Result<Ref<GESTimeline>> build_timeline(GESProject* project, GstClockTime start, GstClockTime end,
                                        const Rectangle& crop, const std::vector<EditorFile>& files) {
    GError* error = nullptr;
    // The project asset extracts to its timeline object. ref_sink takes over a floating reference,
    // and the typed Ref at 187 keeps the timeline alive after `object` goes.
    GESExtractable* extracted = ges_asset_extract(GES_ASSET(project), &error);
    if (!extracted) return platform::gobj::error_from(error);
    auto object = Ref<GObject>::ref_sink(G_OBJECT(extracted));
    if (!GES_IS_TIMELINE(object.get())) return Error("The project holds no timeline");
    auto timeline = Ref<GESTimeline>::ref(GES_TIMELINE(object.get()));

    // The tracks exist before any clip is added, so each new clip's elements can be placed in
    // them.
    auto tracks = add_tracks(timeline.get(), crop, files);
    if (!tracks) return std::move(tracks).error();

    std::optional<std::string> previous_current;
    std::optional<std::string> previous_next;
    std::vector<VideoCandidate> video_candidates;
    std::vector<AudioCandidate> audio_candidates;

    for (std::size_t i = 0; i < files.size(); ++i) {
        const EditorFile& file = files[i];
        const auto context = "Cannot append file '" + file.uri + "'";
        // Each file starts at the timeline's current end, that is, after the longest clip appended
        // so far.
        const GstClockTime at = ges_timeline_get_duration(timeline.get());
        // Only the first file is cut at `start`; later files play from their beginning.
        const GstClockTime inpoint = i == 0 ? start : 0;
        // Example: an inpoint of 2 s and a file_end of 10 s give a duration of 8 s, while a
        // file_end of 1 s is rejected. An invalid file_end gives GST_CLOCK_TIME_NONE, which
        // ges_layer_add_asset takes as the asset's own duration.
        const GstClockTime file_end = stretch_end(files, i, end);
        if (GST_CLOCK_TIME_IS_VALID(file_end) && file_end < inpoint)
            return Error("The cut ends before it starts in this file").context(context);
        const GstClockTime duration = GST_CLOCK_TIME_IS_VALID(file_end) ? file_end - inpoint : GST_CLOCK_TIME_NONE;

        // A break in the uuid chain drops the video candidates, so equal geometry in an unrelated
        // file opens a new layer; audio candidates are not dropped here.
        if (!continues(file, previous_current, previous_next)) video_candidates.clear();
        previous_current = file.current_uuid;
        previous_next = file.next_uuid;

        std::vector<VideoCandidate> next_video;
        for (const auto& stream : file.video_streams) {
            if (!stream.stream_asset || !stream.stream_asset->asset) continue;
            GESLayer* layer = nullptr;
            // The first candidate with equal geometry is taken and erased, so two streams of one
            // file with the same geometry get separate layers.
            for (auto c = video_candidates.begin(); c != video_candidates.end(); ++c) {
                if (c->geometry == stream.geometry) {
                    layer = c->layer;
                    video_candidates.erase(c);
                    break;
                }
            }
            if (!layer) layer = ges_timeline_append_layer(timeline.get());
            GESClip* clip = ges_layer_add_asset(layer, GES_ASSET(stream.stream_asset->asset.get()), at, inpoint,
                                                duration, GES_TRACK_TYPE_VIDEO);
            if (!clip) return Error("Failed to add asset").context(context);
            if (auto s = place_video(clip, file, crop); !s) return std::move(s).error().context(context);
            if (auto s = keep_only(clip, tracks->video, GES_TRACK_TYPE_VIDEO, stream.stream_id); !s)
                return std::move(s).error().context(context);
            // Every placed video stream offers its layer to the next file, whether the layer is
            // new or reused.
            next_video.push_back({stream.geometry, layer});
        }

        std::vector<AudioCandidate> next_audio;
        // Without an audio track, the audio streams of every file are skipped.
        if (tracks->audio) {
            for (const auto& stream : file.audio_streams) {
                if (!stream.stream_asset || !stream.stream_asset->asset) continue;
                GESLayer* layer = nullptr;
                if (stream.source_id) {
                    for (auto c = audio_candidates.begin(); c != audio_candidates.end(); ++c) {
                        if (c->source_id == *stream.source_id) {
                            layer = c->layer;
                            audio_candidates.erase(c);
                            break;
                        }
                    }
                }
                if (!layer) layer = ges_timeline_append_layer(timeline.get());
                GESClip* clip = ges_layer_add_asset(layer, GES_ASSET(stream.stream_asset->asset.get()), at, inpoint,
                                                    duration, GES_TRACK_TYPE_AUDIO);
                if (!clip) return Error("Failed to add asset").context(context);
                if (auto s = keep_only(clip, tracks->audio, GES_TRACK_TYPE_AUDIO, stream.stream_id); !s)
                    return std::move(s).error().context(context);
                if (stream.source_id) next_audio.push_back({*stream.source_id, layer});
            }
        }
        // Candidates this file did not take are dropped, so a layer carries a stream only between
        // adjacent files.
        video_candidates = std::move(next_video);
        audio_candidates = std::move(next_audio);
    }
    return timeline;
}

}  // namespace zyr_player::application::editor::service::timeline
