// The render's timeline over real assets, without encoding: where each file's
// clips start, which part of the file they take, which layer carries them and
// how the video is placed on the cropped canvas.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "src/application/editor/service.h"
#include "src/application/editor/service/timeline.h"
#include "tests/editor_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_chain.h"
#include "tests/support/zyr_recording.h"

namespace {

namespace edit = zyr_player::application::editor;
namespace service = zyr_player::application::editor::service;
using edit::Rectangle;
using platform::gobj::Ref;
using zyr_test::ZyrAudioStream;
using zyr_test::ZyrRecording;
using zyr_test::ZyrVideoStream;

// The job's file with every stream's asset loaded, as the service delivers it.
service::EditorFile loaded(const std::filesystem::path& path, const ZyrRecording& recording) {
    // The described recording becomes the service's file model. A single asset, requested
    // synchronously from the file's URI, is then given to every video and audio stream.
    service::EditorFile file = service::editor_file_from(zyr_test::editor::describe(path, recording));
    GError* error = nullptr;
    auto asset = Ref<GESUriClipAsset>::take(ges_uri_clip_asset_request_sync(file.uri.c_str(), &error));
    // A failed request is recorded as a test failure, but the file is still returned, with null
    // assets.
    EXPECT_TRUE(asset) << (error ? error->message : "");
    g_clear_error(&error);
    for (auto& s : file.video_streams) s.stream_asset->asset = asset;
    for (auto& s : file.audio_streams) s.stream_asset->asset = asset;
    return file;
}

// (start, inpoint, duration) in seconds.
using Placement = std::tuple<double, double, double>;

// One clip of a built timeline, flattened so tests can compare clips with ==.
struct Clip {
    int layer;  // 0 is the top layer
    GESTrackType type;
    Placement placement;
    std::string source_uri;
};

// Walks every layer and clip and converts timeline nanoseconds to seconds. The lists and the
// references in them are released after the walk, so the returned clips hold no GES objects.
std::vector<Clip> clips_of(GESTimeline* timeline) {
    std::vector<Clip> out;
    GList* layers = ges_timeline_get_layers(timeline);
    for (GList* l = layers; l; l = l->next) {
        GList* clips = ges_layer_get_clips(GES_LAYER(l->data));
        for (GList* c = clips; c; c = c->next) {
            auto* element = GES_TIMELINE_ELEMENT(c->data);
            // The layer's priority serves as its number, so 0 is the top layer.
            out.push_back({int(ges_layer_get_priority(GES_LAYER(l->data))),
                           ges_clip_get_supported_formats(GES_CLIP(c->data)),
                           {double(GES_TIMELINE_ELEMENT_START(element)) / GST_SECOND,
                            double(GES_TIMELINE_ELEMENT_INPOINT(element)) / GST_SECOND,
                            double(GES_TIMELINE_ELEMENT_DURATION(element)) / GST_SECOND},
                           ges_uri_clip_get_uri(GES_URI_CLIP(c->data))});
        }
        g_list_free_full(clips, gst_object_unref);
    }
    g_list_free_full(layers, gst_object_unref);
    return out;
}

std::vector<Placement> video_placements(GESTimeline* timeline) {
    std::vector<Placement> out;
    for (const auto& c : clips_of(timeline))
        if (c.type == GES_TRACK_TYPE_VIDEO) out.push_back(c.placement);
    // Sorting by start time lets a case list its expected placements in time order, whatever the
    // layer order.
    std::sort(out.begin(), out.end());
    return out;
}

GESTrack* track_of(GESTimeline* timeline, GESTrackType type) {
    GESTrack* found = nullptr;
    GList* tracks = ges_timeline_get_tracks(timeline);
    for (GList* l = tracks; l; l = l->next)
        if (GES_TRACK(l->data)->type == type) found = GES_TRACK(l->data);
    g_list_free_full(tracks, gst_object_unref);
    return found;
}

Ref<GESTimeline> build(GstClockTime start, GstClockTime end, const Rectangle& crop,
                       const std::vector<service::EditorFile>& files) {
    auto project = Ref<GESProject>::take(ges_project_new(nullptr));
    auto timeline = service::timeline::build_timeline(project.get(), start, end, crop, files);
    // A failed build is recorded as a test failure and yields an empty Ref, which callers then
    // check with ASSERT_TRUE.
    EXPECT_TRUE(timeline.ok()) << (timeline.ok() ? "" : timeline.error().full());
    return timeline.ok() ? *timeline : Ref<GESTimeline>();
}

ZyrRecording camera(int seconds) {
    ZyrRecording r;
    r.video = {ZyrVideoStream{64, 48, 0xffff0000, "64x48+0+0", "cam"}};
    r.audio = {ZyrAudioStream{"mic"}};
    // At the default 10 fps, camera(10) gives 100 frames.
    r.frames = seconds * r.fps;
    return r;
}

class Timeline : public testing::Test {
protected:
    zyr_test::TempDir media;
};

TEST_F(Timeline, ClipsFollowEachOtherFromTheStartInTheFirstFileToTheEndInTheLast) {
    auto chain = zyr_test::zyr_chain(camera(10), 3);
    // With the template's 10 s, the three files last 10, 20 and 30 s at 10 fps.
    chain[1].frames = 200;
    chain[2].frames = 300;
    auto paths = zyr_test::make_zyr_chain(media.path(), chain);
    ASSERT_TRUE(paths.ok()) << paths.error().full();
    std::vector<service::EditorFile> files;
    for (std::size_t i = 0; i < 3; ++i) files.push_back(loaded((*paths)[i], chain[i]));
    const Rectangle crop({0, 0}, {64, 48});

    struct Case {
        const char* name;
        std::size_t files;
        double start, end;
        std::vector<Placement> expected;
    };
    // Second case traced: starting at 4 s in the 10 s first file leaves 6 s from inpoint 4, placed
    // at 0; the whole 20 s second file follows at 6; the end at 6 s into the third file gives 6 s
    // placed at 26.
    const Case cases[] = {
        {"one file cut 2 s to 7 s", 1, 2, 7, {{0, 2, 5}}},
        {"three files of 10, 20 and 30 s from 4 s to 6 s", 3, 4, 6, {{0, 4, 6}, {6, 0, 20}, {26, 0, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds from only the first c.files files of the chain.
        const std::vector<service::EditorFile> some(files.begin(), files.begin() + c.files);
        auto timeline = build(c.start * GST_SECOND, c.end * GST_SECOND, crop, some);
        ASSERT_TRUE(timeline);
        EXPECT_EQ(video_placements(timeline.get()), c.expected);
        // Each audio clip lies with its file's video clip.
        std::vector<Placement> audio;
        for (const auto& clip : clips_of(timeline.get()))
            if (clip.type == GES_TRACK_TYPE_AUDIO) audio.push_back(clip.placement);
        std::sort(audio.begin(), audio.end());
        // Audio placements must equal the video ones exactly, so each file's audio starts, is
        // trimmed and lasts like its video.
        EXPECT_EQ(audio, c.expected);
    }
}

TEST_F(Timeline, TheCropSetsTheOutputSizeAndPlacesTheStreamsRelativeToIt) {
    ZyrRecording recording = camera(1);
    recording.video[0].geometry = "1280x720+0+0";
    const auto path = media / "wide.mkv";
    ASSERT_TRUE(zyr_test::make_zyr_recording(path, recording).ok());
    // The crop runs from (100,50) to (740,410) on the 1280x720 canvas that the stream's geometry
    // claims.
    auto timeline = build(0, GST_SECOND / 2, Rectangle({100, 50}, {740, 410}), {loaded(path, recording)});
    ASSERT_TRUE(timeline);

    GESTrack* video = track_of(timeline.get(), GES_TRACK_TYPE_VIDEO);
    ASSERT_TRUE(video);
    GstCaps* caps = ges_track_get_restriction_caps(video);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0, num = 0, den = 0;
    EXPECT_TRUE(gst_structure_get_int(s, "width", &width));
    EXPECT_TRUE(gst_structure_get_int(s, "height", &height));
    EXPECT_TRUE(gst_structure_get_fraction(s, "framerate", &num, &den));
    // The output is 740−100 by 410−50, 640x360, and the frame rate is 30/1, even though the
    // recording has 10 fps.
    EXPECT_EQ(std::tuple(width, height, num, den), std::tuple(640, 360, 30, 1));
    gst_caps_unref(caps);

    GList* elements = ges_track_get_elements(video);
    ASSERT_EQ(g_list_length(elements), 1u);
    std::vector<int> placed;
    for (const char* name : {"posx", "posy", "width", "height"}) {
        GValue value = G_VALUE_INIT;
        EXPECT_TRUE(ges_timeline_element_get_child_property(GES_TIMELINE_ELEMENT(elements->data), name, &value));
        placed.push_back(g_value_get_int(&value));
        g_value_unset(&value);
    }
    g_list_free_full(elements, gst_object_unref);
    // The stream sits at its geometry origin minus the crop corner, 0−100 and 0−50, at the
    // 1280x720 size from its geometry rather than its 64x48 pixels.
    EXPECT_EQ(placed, (std::vector<int>{-100, -50, 1280, 720}));
}

TEST_F(Timeline, StreamsKeepTheirLayersAcrossFilesByGeometryAndBySource) {
    ZyrRecording each;
    each.video = {ZyrVideoStream{64, 48, 0xffff0000, "64x48+0+0", "left"},
                  ZyrVideoStream{64, 48, 0xff00ff00, "64x48+64+0", "right"}};
    each.audio = {ZyrAudioStream{"mic"}};
    each.frames = 10;
    auto chain = zyr_test::zyr_chain(each, 2);
    auto paths = zyr_test::make_zyr_chain(media.path(), chain);
    ASSERT_TRUE(paths.ok()) << paths.error().full();
    std::vector<service::EditorFile> files{loaded((*paths)[0], chain[0]), loaded((*paths)[1], chain[1])};
    const Rectangle crop({0, 0}, {128, 48});

    // Continuing files: the second file's streams go on the layers of the first's.
    auto continuing = build(0, GST_SECOND / 2, crop, files);
    ASSERT_TRUE(continuing);
    // Three layers: one for each of the two video streams, and one for audio, all shared by both
    // files.
    EXPECT_EQ(g_list_length(continuing->layers), 3u);

    // Files that do not name each other: new layers for the video, the audio still
    // follows its source.
    auto broken = files;
    // The link is broken on both sides: the second file's previous no longer matches, and the
    // first file's next is gone.
    broken[1].previous_uuid = "someone-else";
    broken[0].next_uuid.reset();
    auto separate = build(0, GST_SECOND / 2, crop, broken);
    ASSERT_TRUE(separate);
    // Five layers: two video layers for each file, plus one audio layer that both files share
    // through the source mic.
    EXPECT_EQ(g_list_length(separate->layers), 5u);
    int audio_layers_of_second_file = 0;
    for (const auto& c : clips_of(separate.get()))
        if (c.type == GES_TRACK_TYPE_AUDIO && std::get<0>(c.placement) > 0) audio_layers_of_second_file = c.layer;
    int audio_layer_of_first_file = -1;
    for (const auto& c : clips_of(separate.get()))
        if (c.type == GES_TRACK_TYPE_AUDIO && std::get<0>(c.placement) == 0) audio_layer_of_first_file = c.layer;
    EXPECT_EQ(audio_layers_of_second_file, audio_layer_of_first_file);

    // Each clip of a file that was not copied out shows exactly its own stream.
    GESTrack* video = track_of(continuing.get(), GES_TRACK_TYPE_VIDEO);
    GList* elements = ges_track_get_elements(video);
    std::vector<std::string> ids;
    for (GList* l = elements; l; l = l->next) {
        // Each track element's extractable id is expected to equal the stream id of the stream it
        // shows.
        gchar* id = ges_extractable_get_id(GES_EXTRACTABLE(l->data));
        ids.push_back(id);
        g_free(id);
    }
    g_list_free_full(elements, gst_object_unref);
    std::vector<std::string> expected{*files[0].video_streams[0].stream_id, *files[0].video_streams[1].stream_id,
                                      *files[1].video_streams[0].stream_id, *files[1].video_streams[1].stream_id};
    // Both lists are sorted, so the track's element order does not matter.
    std::sort(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
}

TEST_F(Timeline, OnlyStreamsWithAnAssetAndTracksWithContentAreBuilt) {
    ZyrRecording silent;
    silent.video = {ZyrVideoStream{64, 48, 0xffff0000, "64x48+0+0", "a"},
                    ZyrVideoStream{64, 48, 0xff00ff00, "64x48+0+100", "b"}};
    silent.frames = 10;
    const auto path = media / "silent.mkv";
    ASSERT_TRUE(zyr_test::make_zyr_recording(path, silent).ok());
    auto file = loaded(path, silent);
    // Dropping the second stream's asset leaves that stream out of the timeline.
    file.video_streams[1].stream_asset.reset();  // outside the crop

    auto timeline = build(0, GST_SECOND / 2, Rectangle({0, 0}, {64, 48}), {file});
    ASSERT_TRUE(timeline);
    // The recording has no audio, so no audio track is created at all.
    EXPECT_EQ(track_of(timeline.get(), GES_TRACK_TYPE_AUDIO), nullptr);
    EXPECT_EQ(clips_of(timeline.get()).size(), 1u);
    // One layer, for the only video stream that remains.
    EXPECT_EQ(g_list_length(timeline->layers), 1u);
}

}  // namespace

int main(int argc, char** argv) {
    // The editor's process setup receives argc and argv before gtest reads them.
    zyr_test::editor::init_process(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
