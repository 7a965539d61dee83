/*
 * Produces the diagnostic text of the editor's service types. Each value is printed as its type
 * name with its fields by name; optionals become Some(...) or None, strings are put in double
 * quotes, and lists are put in brackets with comma separators. Loaded assets print only as
 * Some(GESUriClipAsset). The temporary directory, output file and sources print only their paths.
 */
#include "src/application/editor/service/types.h"

#include <charconv>

namespace zyr_player::application::editor::service {

namespace {

std::string number(double v) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, end);
}

// The string is placed between quotes as it is, without escaping.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// form is applied only to a contained value. Example: an optional of 12.5 with number prints
// Some(12.5).
template <class T, class F>
std::string optional_form(const std::optional<T>& v, F form) {
    return v ? "Some(" + form(*v) + ")" : "None";
}

std::string opt_string(const std::optional<std::string>& v) { return optional_form(v, quoted); }

// Each item goes through the debug_form overload for its type, declared in the header. Example: an
// empty vector gives "[]", and two items give "[a, b]".
template <class T>
std::string list_form(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + debug_form(items[i]);
    return out + "]";
}

// Sources print only their paths, quoted.
std::string sources_form(const std::vector<SourceFile>& sources) {
    std::string out = "[";
    for (std::size_t i = 0; i < sources.size(); ++i) out += (i ? ", " : "") + quoted(sources[i].path.string());
    return out + "]";
}

}  // namespace

std::string debug_form(const Rectangle& r) {
    return "Rect { min: (" + number(r.min.x) + ", " + number(r.min.y) + "), max: (" + number(r.max.x) + ", " +
           number(r.max.y) + ") }";
}

std::string debug_form(const StreamAsset& a) {
    return "StreamAsset { uri: " + quoted(a.uri) + ", asset: " + (a.asset ? "Some(GESUriClipAsset)" : "None") + " }";
}

std::string debug_form(const VideoStream& s) {
    return "VideoStream { stream_number: " + std::to_string(s.stream_number) +
           ", stream_id: " + opt_string(s.stream_id) + ", _source_id: " + opt_string(s._source_id) +
           ", stream_asset: " + optional_form(s.stream_asset, [](const StreamAsset& a) { return debug_form(a); }) +
           ", geometry: " + debug_form(s.geometry) + " }";
}

std::string debug_form(const AudioStream& s) {
    return "AudioStream { stream_number: " + std::to_string(s.stream_number) +
           ", stream_id: " + opt_string(s.stream_id) + ", source_id: " + opt_string(s.source_id) +
           ", stream_asset: " + optional_form(s.stream_asset, [](const StreamAsset& a) { return debug_form(a); }) +
           " }";
}

// duration prints in seconds through number. data_end prints as its raw clock value in
// nanoseconds, for example Some(5000000000) for 5 s.
std::string debug_form(const EditorFile& f) {
    return "EditorFile { uri: " + quoted(f.uri) + ", duration: " + optional_form(f.duration, number) +
           ", _recorder_machine_id: " + opt_string(f._recorder_machine_id) +
           ", current_uuid: " + opt_string(f.current_uuid) + ", previous_uuid: " + opt_string(f.previous_uuid) +
           ", next_uuid: " + opt_string(f.next_uuid) + ", _geometry: " + list_form(f._geometry) +
           ", video_streams: " + list_form(f.video_streams) + ", audio_streams: " + list_form(f.audio_streams) +
           ", data_end: " +
           (GST_CLOCK_TIME_IS_VALID(f.data_end) ? "Some(" + std::to_string(f.data_end) + ")" : std::string("None")) +
           " }";
}

// tempdir and output print the paths they hold, not their other state.
std::string debug_form(const EditorAssets& a) {
    return "EditorAssets { editor_files: " + list_form(a.editor_files) + ", crop_rect: " + debug_form(a.crop_rect) +
           ", tempdir: " + (a.tempdir ? "Some(" + quoted(a.tempdir->path().string()) + ")" : std::string("None")) +
           ", output: " + (a.output ? "Some(" + quoted(a.output->destination().string()) + ")" : std::string("None")) +
           ", sources: " + sources_form(a.sources) + " }";
}

}  // namespace zyr_player::application::editor::service
