#include "src/application/editor/edit_list.h"

#include <charconv>
#include <cmath>

#include "platform/display/display.h"
#include "platform/log/log.h"

namespace zyr_player::application::editor::edit_list {

namespace {

constexpr const char* kTarget = "zyr_player::ui::editor::model";

using platform::display::number;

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

}  // namespace zyr_player::application::editor::edit_list
