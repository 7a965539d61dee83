// Shared by the editor service and render tests: the process set-up and edit-list
// entries of generated recordings, described as the playlist's media discovery would.
#pragma once

#include <ges/ges.h>
#include <gst/pbutils/pbutils.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/application/editor/edit_list.h"
#include "src/application/editor/service.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_recording.h"
#include "zyr-investigator/src/misc.h"

namespace zyr_test::editor {

namespace edit = zyr_player::application::editor;

// A private data home, so saved encoder presets stay out of the user's store, and
// a private temporary directory, so a job's directory can be watched; the run
// directories there, where a render records a hidden name of its file as in the
// program; then GStreamer and GES.
inline const std::filesystem::path& init_process(int* argc, char*** argv) {
    static TempDir home;
    g_setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), TRUE);
    std::filesystem::create_directories(home.path() / "tmp");
    g_setenv("TMPDIR", (home.path() / "tmp").c_str(), TRUE);
    zyr_investigator::misc::init(home.path() / "data" / "zyrplayer");
    gst_init(argc, argv);
    ges_init();
    return home.path();
}

// The job directories that exist now.
inline std::vector<std::filesystem::path> job_dirs() {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(g_get_tmp_dir()))
        if (e.path().filename().string().starts_with("com.velmora.ZyrPlayer_editor_")) out.push_back(e.path());
    return out;
}

struct Discovered {
    GstDiscovererInfo* info = nullptr;
    ~Discovered() {
        if (info) gst_discoverer_info_unref(info);
    }
};

// The file's streams as discovery lists them, with the geometry each video
// stream was made with (its GEOMETRY tag, or its own size at the origin).
inline edit::edit_list::EditListEntry describe(const std::filesystem::path& path, const ZyrRecording& recording) {
    edit::edit_list::EditListEntry entry;
    entry.uri = file_uri(path);
    entry.recorder_machine_id = recording.machine_id;
    entry.current_uuid = recording.current_uuid;
    entry.previous_uuid = recording.previous_uuid;
    entry.next_uuid = recording.next_uuid;

    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    Discovered d{gst_discoverer_discover_uri(discoverer, entry.uri.c_str(), &error)};
    g_object_unref(discoverer);
    if (!d.info) {
        ADD_FAILURE() << "cannot discover " << path << ": " << (error ? error->message : "?");
        g_clear_error(&error);
        return entry;
    }
    entry.duration = double(gst_discoverer_info_get_duration(d.info)) / GST_SECOND;

    GList* videos = gst_discoverer_info_get_video_streams(d.info);
    std::size_t i = 0;
    for (GList* l = videos; l; l = l->next, ++i) {
        auto* info = GST_DISCOVERER_STREAM_INFO(l->data);
        edit::edit_list::VideoStreamInfo stream;
        stream.stream_number = gst_discoverer_stream_info_get_stream_number(info);
        if (const char* id = gst_discoverer_stream_info_get_stream_id(info)) stream.stream_id = id;
        const ZyrVideoStream& made = recording.video.at(i);
        stream.source_id = made.source_id;
        if (made.geometry && !made.geometry->empty()) {
            auto g = edit::edit_list::parse_geometry(*made.geometry);
            EXPECT_TRUE(g.ok());
            if (g) stream.geometry = *g;
        } else {
            stream.geometry = edit::Rectangle({0, 0}, {double(made.width), double(made.height)});
        }
        entry.geometry.push_back(*stream.geometry);
        entry.video_streams.push_back(stream);
    }
    gst_discoverer_stream_info_list_free(videos);

    GList* audios = gst_discoverer_info_get_audio_streams(d.info);
    i = 0;
    for (GList* l = audios; l; l = l->next, ++i) {
        auto* info = GST_DISCOVERER_STREAM_INFO(l->data);
        edit::edit_list::AudioStreamInfo stream;
        stream.stream_number = gst_discoverer_stream_info_get_stream_number(info);
        if (const char* id = gst_discoverer_stream_info_get_stream_id(info)) stream.stream_id = id;
        stream.source_id = recording.audio.at(i).source_id;
        entry.audio_streams.push_back(stream);
    }
    gst_discoverer_stream_info_list_free(audios);
    return entry;
}

// Both phases of the editor service, run to their end on this thread's main loop.
inline platform::Result<edit::service::EditorAssets> prepare_assets(
    const std::vector<edit::edit_list::EditListEntry>& entries, const edit::Rectangle& crop) {
    edit::service::EditorService service(entries, crop);
    std::atomic<bool> extracted{false};
    std::optional<platform::Status> extraction;
    service.start_extraction([](unsigned, unsigned) {},
                             [&](platform::Status status) {
                                 extraction = std::move(status);
                                 extracted = true;
                             });
    if (!run_until([&] { return extracted.load(); }, 120)) return platform::Error("extraction did not end");
    if (!extraction->ok()) return std::move(*extraction).error();
    std::optional<platform::Result<edit::service::EditorAssets>> assets;
    service.query_assets([](unsigned, unsigned) {},
                         [&](platform::Result<edit::service::EditorAssets> result) { assets = std::move(result); });
    if (!run_until([&] { return assets.has_value(); }, 120)) return platform::Error("asset loading did not end");
    return std::move(*assets);
}

}  // namespace zyr_test::editor
