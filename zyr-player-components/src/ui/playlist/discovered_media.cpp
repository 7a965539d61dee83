/*
 * Copies only the stream numbers, stream ids, picture sizes and extended comments out of a
 * GStreamer discovery result into plain values. The stream-info reference and stream lists it
 * obtains are freed when they leave scope, so the copy holds nothing of the result. from_info
 * reads the top stream's container tags, then walks the video and the audio stream lists in their
 * given order.
 */
#include "zyr-player-components/src/ui/playlist/discovered_media.h"

#include "platform/gobj/ref.h"

namespace zyr_player_components::ui::playlist {

namespace {

using StreamList = platform::gobj::Owned<GList, gst_discoverer_stream_info_list_free>;

std::vector<std::string> extended_comments(const GstTagList* tags) {
    std::vector<std::string> comments;
    if (!tags) return comments;
    // Values that are not strings, and null strings, are skipped, so the list can be shorter than
    // the tag's size.
    const guint n = gst_tag_list_get_tag_size(tags, GST_TAG_EXTENDED_COMMENT);
    for (guint i = 0; i < n; ++i) {
        const GValue* value = gst_tag_list_get_value_index(tags, GST_TAG_EXTENDED_COMMENT, i);
        if (value && G_VALUE_HOLDS_STRING(value) && g_value_get_string(value))
            comments.emplace_back(g_value_get_string(value));
    }
    return comments;
}

DiscoveredStream stream(GstDiscovererStreamInfo* info) {
    const gchar* id = gst_discoverer_stream_info_get_stream_id(info);
    // A stream without an id gets nullopt rather than an empty string.
    return {gst_discoverer_stream_info_get_stream_number(info), id ? std::optional<std::string>(id) : std::nullopt,
            extended_comments(gst_discoverer_stream_info_get_tags(info))};
}

}  // namespace

DiscoveredMedia DiscoveredMedia::from_info(GstDiscovererInfo* info) {
    DiscoveredMedia media;
    // The top stream info comes back as a new reference, which take adopts; a result without
    // streams gives an empty Ref and no container comments.
    auto top = platform::gobj::Ref<GstDiscovererStreamInfo>::take(gst_discoverer_info_get_stream_info(info));
    if (top && GST_IS_DISCOVERER_CONTAINER_INFO(top.get()))
        media.container_comments =
            extended_comments(gst_discoverer_container_info_get_tags(GST_DISCOVERER_CONTAINER_INFO(top.get())));
    // The list and its items are freed when StreamList leaves scope, after the loop has copied
    // what it needs.
    StreamList videos(gst_discoverer_info_get_video_streams(info));
    for (GList* l = videos.get(); l; l = l->next) {
        auto* video = GST_DISCOVERER_VIDEO_INFO(l->data);
        media.video_streams.push_back({stream(GST_DISCOVERER_STREAM_INFO(video)),
                                       gst_discoverer_video_info_get_width(video),
                                       gst_discoverer_video_info_get_height(video)});
    }
    StreamList audios(gst_discoverer_info_get_audio_streams(info));
    for (GList* l = audios.get(); l; l = l->next)
        media.audio_streams.push_back(stream(GST_DISCOVERER_STREAM_INFO(l->data)));
    return media;
}

}  // namespace zyr_player_components::ui::playlist
