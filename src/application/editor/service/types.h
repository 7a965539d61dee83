// What the editor service prepares for a render: every file of the job with,
// for each stream, the media file the render reads it from and its loaded asset.
#pragma once

#include <ges/ges.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gobj/ref.h"
#include "src/application/editor/rectangle.h"
#include "src/application/editor/service/output_file.h"
#include "src/application/editor/service/source_files.h"
#include "src/application/editor/service/temp_dir.h"

namespace zyr_player::application::editor::service {

// Where the render reads one stream from: the source file itself or a file
// extracted from it, and that file's asset once loaded.
struct StreamAsset {
    std::string uri;
    platform::gobj::Ref<GESUriClipAsset> asset;
};

struct VideoStream {
    std::int32_t stream_number = 0;
    std::optional<std::string> stream_id;
    std::optional<std::string> _source_id;
    std::optional<StreamAsset> stream_asset;  // absent: the stream takes no part in the render
    Rectangle geometry;
};

struct AudioStream {
    std::int32_t stream_number = 0;
    std::optional<std::string> stream_id;
    std::optional<std::string> source_id;  // audio clips keep their layer by it from file to file
    std::optional<StreamAsset> stream_asset;
};

struct EditorFile {
    std::string uri;
    std::optional<double> duration;  // seconds
    std::optional<std::string> _recorder_machine_id;
    std::optional<std::string> current_uuid;
    std::optional<std::string> previous_uuid;
    std::optional<std::string> next_uuid;
    std::vector<Rectangle> _geometry;
    std::vector<VideoStream> video_streams;
    std::vector<AudioStream> audio_streams;
    // Where the file's data ends, from the extraction's pass through it (the
    // stated length may say more); GST_CLOCK_TIME_NONE when it was not read through.
    GstClockTime data_end = GST_CLOCK_TIME_NONE;
};

// The service's result, handed to the render. Move-only: the temporary
// directory has one owner, and goes when the last holder of the files is done.
struct EditorAssets {
    std::vector<EditorFile> editor_files;
    Rectangle crop_rect;
    std::optional<TempDir> tempdir;
    // The file the render writes, made before any work when the job was given
    // its destination; without it the render makes its own.
    std::optional<OutputFile> output;
    // Every file the render reads, as it was before the job first read it.
    std::vector<SourceFile> sources;
};

// Diagnostic text forms: the type name and every field by name.
std::string debug_form(const Rectangle& r);
std::string debug_form(const StreamAsset& a);
std::string debug_form(const VideoStream& s);
std::string debug_form(const AudioStream& s);
std::string debug_form(const EditorFile& f);
std::string debug_form(const EditorAssets& a);

}  // namespace zyr_player::application::editor::service
