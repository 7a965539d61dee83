#include "src/application/editor/service/render.h"

#include <ges/ges.h>
#include <gst/pbutils/pbutils.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/display/display.h"
#include "platform/gobj/ref.h"
#include "platform/log/log.h"
#include "src/application/editor/service/crop.h"
#include "src/application/editor/service/data_end.h"
#include "src/application/editor/service/gst_text.h"
#include "src/application/editor/service/job.h"
#include "src/application/editor/service/output_file.h"
#include "src/application/editor/service/pipeline_guard.h"
#include "src/application/editor/service/source_files.h"
#include "src/application/editor/service/timeline.h"

namespace zyr_player::application::editor::service::render {

using platform::Result;
using platform::Status;
using platform::gobj::Owned;
using platform::gobj::OwnedString;
using platform::gobj::Ref;
using Profile = Ref<GstEncodingProfile>;
using Caps = Owned<GstCaps, gst_caps_unref>;

namespace {

constexpr const char* kLoopTarget = "zyr_player::ui::editor::widget";
constexpr GstClockTime kPollTimeout = 50 * GST_MSECOND;
constexpr auto kProgressInterval = std::chrono::seconds(1);

// How long the position may stand still before the render counts as stuck: an
// element that stops passing data (a source file emptied under the render, an
// encoder that hangs) leaves the bus silent for good, with no error and no end.
// The environment variable ZYR_RENDER_STALL_TIMEOUT_MS, a whole number of
// milliseconds above zero, sets another limit (tests lower it); any other value
// leaves the minute.
std::chrono::milliseconds stall_limit() {
    constexpr std::chrono::milliseconds kDefault{60'000};
    constexpr const char* kVariable = "ZYR_RENDER_STALL_TIMEOUT_MS";
    const char* text = g_getenv(kVariable);
    if (!text) return kDefault;
    const std::string_view value(text);
    unsigned int ms = 0;
    const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (error != std::errc() || at != value.data() + value.size() || ms == 0) {
        ZLOG_WARN(kServiceTarget, std::string("Ignoring ") + kVariable + "=" + platform::display::quoted(text) +
                                      ": not a whole number of milliseconds above zero");
        return kDefault;
    }
    return std::chrono::milliseconds(ms);
}

std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

Result<GstClockTime> to_clock_time(double seconds, const char* what) {
    // A clock time holds about 584 years; anything near that is no time in a recording.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e9)
        return platform::Error(std::string("Invalid ") + what + " time: " + std::to_string(seconds));
    return static_cast<GstClockTime>(std::llround(seconds * GST_SECOND));
}

// Start and end are points in the first and the last file: equal times in
// different files are a stretch of their own.
Status check_points(GstClockTime start, GstClockTime end, std::size_t files) {
    if (files == 0) return platform::Error("There is no file to render");
    if (files == 1 && start == end) return platform::Error("Start and end time must be different");
    return {};
}

Status save_encoder_preset() {
    Ref<GstElement> encoder = Ref<GstElement>::ref_sink(gst_element_factory_make(kEncoderFactory, kPresetName));
    const std::string make_error = std::string("Cannot make element ") + kEncoderFactory;
    if (!encoder) {
        Ref<GstElementFactory> factory = Ref<GstElementFactory>::take(gst_element_factory_find(kEncoderFactory));
        return platform::Error(factory ? "The element factory failed to create it"
                                       : std::string("No element factory named '") + kEncoderFactory + "' is installed")
            .context(make_error);
    }
    GParamSpec* qp = g_object_class_find_property(G_OBJECT_GET_CLASS(encoder.get()), "qp-const");
    if (!qp || G_PARAM_SPEC_VALUE_TYPE(qp) != G_TYPE_INT)
        return platform::Error("The element has no integer property 'qp-const'").context(make_error);
    g_object_set(encoder.get(), "qp-const", 30, nullptr);

    const std::string save_error =
        std::string("Failed to save preset ") + kPresetName + " for encoder " + kEncoderFactory;
    if (!GST_IS_PRESET(encoder.get())) return platform::Error("The element does not keep presets").context(save_error);
    if (!gst_preset_save_preset(GST_PRESET(encoder.get()), kPresetName))
        return platform::Error("The preset store refused it").context(save_error);
    return {};
}

Profile container_profile(GESTimeline* timeline) {
    Caps opus(gst_caps_new_empty_simple("audio/x-opus"));
    auto* audio = GST_ENCODING_PROFILE(gst_encoding_audio_profile_new(opus.get(), nullptr, nullptr, 0));

    // The video track's restriction keeps the encoder at the crop's size.
    Caps restriction;
    int restricted_tracks = 0;
    GList* tracks = ges_timeline_get_tracks(timeline);
    for (GList* l = tracks; l; l = l->next) {
        auto* track = GES_TRACK(l->data);
        if (track->type != GES_TRACK_TYPE_VIDEO) continue;
        if (GstCaps* caps = ges_track_get_restriction_caps(track)) {
            ++restricted_tracks;
            restriction.reset(caps);
        }
    }
    g_list_free_full(tracks, gst_object_unref);
    if (restricted_tracks != 1) restriction.reset();

    Caps h265(gst_caps_new_empty_simple("video/x-h265"));
    auto* video = GST_ENCODING_PROFILE(gst_encoding_video_profile_new(h265.get(), kPresetName, restriction.get(), 0));

    Caps matroska(gst_caps_new_empty_simple("video/x-matroska"));
    auto* container =
        gst_encoding_container_profile_new("container", "ZYR Player encoding profile", matroska.get(), nullptr);
    gst_encoding_container_profile_add_profile(container, video);
    gst_encoding_container_profile_add_profile(container, audio);
    return Profile::take(GST_ENCODING_PROFILE(container));
}

std::optional<std::string> file_uri(const std::filesystem::path& path) {
    OwnedString uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? std::optional<std::string>(uri.get()) : std::nullopt;
}

void save_project(GESProject* project, GESTimeline* timeline, const std::filesystem::path& run_dir) {
    const auto uri = file_uri(run_dir / kProjectFileName);
    if (!uri) return;
    ZLOG_TRACE(kServiceTarget, "Edit project URI: " + *uri);
    // The project file only helps to look into a render; the render goes on without it.
    GError* error = nullptr;
    if (!ges_project_save(project, timeline, uri->c_str(), nullptr, TRUE, &error)) g_clear_error(&error);
}

Status set_writing_app(GstBin* pipeline) {
    Owned<GstIterator, gst_iterator_free> it(gst_bin_iterate_all_by_element_factory_name(pipeline, "matroskamux"));
    GValue item = G_VALUE_INIT;
    for (;;) {
        switch (gst_iterator_next(it.get(), &item)) {
            case GST_ITERATOR_OK: {
                auto* element = GST_ELEMENT(g_value_get_object(&item));
                GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "writing-app");
                if (property && G_PARAM_SPEC_VALUE_TYPE(property) == G_TYPE_STRING)
                    g_object_set(element, "writing-app", kWritingApp, nullptr);
                g_value_reset(&item);
                break;
            }
            case GST_ITERATOR_RESYNC: gst_iterator_resync(it.get()); break;
            case GST_ITERATOR_ERROR:
                g_value_unset(&item);
                return platform::Error("Cannot iterate the elements of the rendering pipeline");
            case GST_ITERATOR_DONE: g_value_unset(&item); return {};
        }
    }
}

// Sends the progress; the position when the pipeline knows it.
std::optional<GstClockTime> report_progress(GstElement* pipeline, const ProgressSink& send) {
    gint64 position = -1;
    gint64 duration = -1;
    const bool known = gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) && position >= 0;
    if (known && gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration >= 0)
        send(RenderingProgress{GstClockTime(position), GstClockTime(duration)});
    else
        send(PulseProgress{});
    return known ? std::optional<GstClockTime>(GstClockTime(position)) : std::nullopt;
}

bool from_pipeline(GstMessage* message) {
    return GST_MESSAGE_SRC(message) && GST_IS_PIPELINE(GST_MESSAGE_SRC(message));
}

// The file that the element which posted `message` reads, when it reads
// one: the element or a bin that holds it has the file's URI or location.
std::optional<std::string> source_file_of(GstMessage* message) {
    // Each parent is taken with a reference: the pipeline's streaming threads
    // may rearrange its bins meanwhile.
    Ref<GstObject> next = GST_MESSAGE_SRC(message) ? Ref<GstObject>::ref(GST_MESSAGE_SRC(message)) : Ref<GstObject>();
    while (next) {
        const Ref<GstObject> current = std::move(next);
        GstObject* object = current.get();
        next = Ref<GstObject>::take(gst_object_get_parent(object));
        if (!GST_IS_ELEMENT(object)) continue;
        // A sink's file is the output.
        if (GST_OBJECT_FLAG_IS_SET(object, GST_ELEMENT_FLAG_SINK)) return std::nullopt;
        for (const char* name : {"uri", "location"}) {
            GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(object), name);
            if (!property || G_PARAM_SPEC_VALUE_TYPE(property) != G_TYPE_STRING ||
                !(property->flags & G_PARAM_READABLE))
                continue;
            gchar* value = nullptr;
            g_object_get(object, name, &value, nullptr);
            OwnedString owned(value);
            if (!value || !*value) continue;
            return std::string(name) == "uri" ? display_path(value) : std::string(value);
        }
    }
    return std::nullopt;
}

// An error of an element that reads a source names the file, since the
// element's own text ("Stream contains no data.") does not.
platform::Error source_error(GstMessage* message) {
    platform::Error error(bus_error_text(message));
    if (auto file = source_file_of(message)) return std::move(error).context("Cannot read '" + *file + "'");
    return error;
}

// Until end of stream (`reached_end`), an error, the cancel flag, or a
// position that stood still for `stall_limit` (an error too).
Outcome bus_loop(GstElement* pipeline, GstBus* bus, const ProgressSink& send, const std::atomic<bool>& cancel,
                 bool& reached_end, std::chrono::milliseconds stall_limit) {
    using Clock = std::chrono::steady_clock;
    auto last_report = Clock::now();
    bool reported = false;
    // The position is looked at with each progress report; a position not
    // known yet (a pipeline that never prerolls) counts as standing still.
    std::optional<GstClockTime> last_position;
    auto last_move = Clock::now();
    auto report = [&] {
        const std::optional<GstClockTime> position = report_progress(pipeline, send);
        last_report = Clock::now();
        reported = true;
        if (position && position != last_position) {
            last_position = position;
            last_move = last_report;
        }
    };
    auto maybe_report = [&] {
        if (Clock::now() - last_report >= kProgressInterval) report();
    };
    auto stalled = [&] { return Clock::now() - last_move >= stall_limit; };
    auto stall_error = [&] {
        ZLOG_DEBUG(kLoopTarget, "Position unchanged for " + duration_text(stall_limit) + ", stopping");
        dump_graph(pipeline, "render_stalled");
        return Error{platform::Error("Rendering stopped making progress: the position has not moved for " +
                                     duration_text(stall_limit))};
    };
    for (;;) {
        if (cancel.load()) return Done{};
        maybe_report();
        if (stalled()) return stall_error();
        GstMessage* raw = gst_bus_timed_pop(bus, kPollTimeout);
        while (raw) {
            Owned<GstMessage, gst_message_unref> message(raw);
            if (cancel.load()) {
                ZLOG_TRACE(kLoopTarget, "Editor rendering thread canceled");
                return Done{};
            }
            maybe_report();
            switch (GST_MESSAGE_TYPE(raw)) {
                case GST_MESSAGE_STATE_CHANGED:
                    if (from_pipeline(raw)) {
                        GstState old_state, new_state;
                        gst_message_parse_state_changed(raw, &old_state, &new_state, nullptr);
                        dump_graph(pipeline,
                                   std::string("render_") + state_name(old_state) + "_" + state_name(new_state));
                        // Playing, the pipeline knows its position: the first report goes
                        // out then, so a render shorter than the interval shows it too.
                        if (new_state == GST_STATE_PLAYING && !reported) report();
                    }
                    break;
                case GST_MESSAGE_EOS:
                    if (from_pipeline(raw)) dump_graph(pipeline, "render_eos");
                    ZLOG_DEBUG(kLoopTarget, "EOS, stopping");
                    reached_end = true;
                    return Done{};
                case GST_MESSAGE_ERROR:
                    ZLOG_TRACE(kLoopTarget, "Got error during rendering: " + message_description(raw));
                    if (from_pipeline(raw)) dump_graph(pipeline, "render_error");
                    return Error{source_error(raw)};
                default: break;
            }
            raw = gst_bus_pop(bus);
        }
    }
}

std::vector<std::string> source_uris(const std::vector<EditorFile>& files) {
    std::vector<std::string> uris;
    for (const auto& file : files) uris.push_back(file.uri);
    return uris;
}

// The file the job made before any work, or one made now with the same checks.
Result<OutputFile> take_output(RenderPayload& payload) {
    std::optional<OutputFile> made = std::exchange(payload.assets.output, std::nullopt);
    if (made) return std::move(*made);
    return OutputFile::create(payload.destination, source_uris(payload.assets.editor_files));
}

// Prepares and runs the pipeline; the guard owns what the pipeline needs while
// it runs, the output file it writes through its descriptor included, and is
// gone, with the pipeline, when this returns. The output is put in place of
// the destination only once the pipeline reached its end and stopped, and
// every file it was made from is still as the job found it.
Status prepare_and_run(RenderPayload& payload, const std::atomic<bool>& cancel, const ProgressSink& progress,
                       Outcome& outcome) {
    auto output = take_output(payload);
    if (!output) return std::move(output).error();
    auto start = to_clock_time(payload.start_time, "start");
    if (!start) return std::move(start).error();
    auto end = to_clock_time(payload.end_time, "end");
    if (!end) return std::move(end).error();
    if (auto s = check_points(*start, *end, payload.assets.editor_files.size()); !s) return s;
    // The service checked it already; a crop handed in some other way gets the same check.
    auto crop = checked_crop(payload.assets.crop_rect, payload.assets.editor_files);
    if (!crop) return std::move(crop).error();

    // A file cut or replaced since the job began, or one whose data ends
    // before its stretch, would render partly as a held picture and silence:
    // refused before any work.
    if (auto s = check_unchanged(payload.assets.sources); !s) return s;
    if (auto s = check_data_ends(payload.assets.editor_files, *end); !s) return s;

    auto project = Ref<GESProject>::take(ges_project_new(nullptr));
    auto timeline = timeline::build_timeline(project.get(), *start, *end, *crop, payload.assets.editor_files);
    if (!timeline) return std::move(timeline).error();
    ges_timeline_commit_sync(timeline->get());

    if (auto s = save_encoder_preset(); !s) return s;
    Profile profile = container_profile(timeline->get());
    if (!ges_project_add_encoding_profile(project.get(), profile.get()))
        return platform::Error("Failed to add profile");
    save_project(project.get(), timeline->get(), payload.run_dir);

    payload.assets.editor_files.clear();
    GstEncodingProfile* profile_ptr = profile.get();
    PipelineGuard guard(project, *timeline, std::move(profile), std::move(payload.assets.tempdir), std::move(*output));

    auto pipeline = Ref<GESPipeline>::ref_sink(ges_pipeline_new());
    if (!ges_pipeline_set_timeline(pipeline.get(), timeline->get())) return platform::Error("Failed to set timeline");
    if (!ges_pipeline_set_render_settings(pipeline.get(), guard.output().uri().c_str(), profile_ptr))
        return platform::Error("The pipeline refused the output for '" + guard.output().destination().string() + "'")
            .context("Failed to set render settings");
    if (!ges_pipeline_set_mode(pipeline.get(), GES_PIPELINE_MODE_RENDER))
        return platform::Error("The pipeline refused the render mode").context("Failed to set pipeline to render mode");
    if (auto s = set_writing_app(GST_BIN(pipeline.get())); !s) return s;

    auto* element = GST_ELEMENT(pipeline.get());
    guard.set_pipeline(Ref<GstElement>::ref(element));
    if (gst_element_set_state(element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return state_change_error(element, GST_STATE_PLAYING);

    auto bus = Ref<GstBus>::take(gst_element_get_bus(element));
    bool reached_end = false;
    outcome = bus_loop(element, bus.get(), progress, cancel, reached_end, stall_limit());
    // A file changed under the render is why it failed (an emptied one cannot
    // be typed, one cut short may stall): that says more than the element.
    if (std::holds_alternative<Error>(outcome))
        if (auto s = check_unchanged(payload.assets.sources); !s) outcome = Error{std::move(s).error()};
    if (cancel.load()) dump_graph(element, "render_cancel");
    switch (guard.stop()) {
        case StopResult::Stopped: break;
        case StopResult::Refused: return state_change_error(element, GST_STATE_NULL);
        case StopResult::Hung:
            // A failure of the loop (a stall) says why; a cancel stays a cancel.
            if (!reached_end || !std::holds_alternative<Done>(outcome)) return {};
            return platform::Error("The pipeline did not stop within " + duration_text(kStopBound))
                .context(std::string("Cannot set pipeline state to ") + state_name(GST_STATE_NULL));
    }
    // A cancelled render ends as Done without its end: its file is dropped unnamed.
    if (!reached_end || !std::holds_alternative<Done>(outcome)) return {};
    if (auto s = check_unchanged(payload.assets.sources); !s) return s;
    return guard.output().publish();
}

}  // namespace

std::string bus_error_text(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    Owned<GError, g_error_free> owned_error(error);
    OwnedString owned_debug(debug);

    std::string source = "Unknown";
    if (GstObject* src = GST_MESSAGE_SRC(message)) {
        GstElementFactory* factory = GST_IS_ELEMENT(src) ? gst_element_get_factory(GST_ELEMENT(src)) : nullptr;
        source = factory ? GST_OBJECT_NAME(factory) : GST_OBJECT_NAME(src);
    }
    std::string text = "Error form " + source + ": " + (error ? error->message : "");
    if (debug) text += std::string("\n\nAdditional debug info:\n") + debug;
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    if (details) {
        text += "\n\nDetails:\n";
        const int n = gst_structure_n_fields(details);
        for (int i = 0; i < n; ++i) {
            const char* name = gst_structure_nth_field_name(details, i);
            const GValue* value = gst_structure_get_value(details, name);
            OwnedString contents(g_strdup_value_contents(value));
            text += std::string(name) + ": (" + G_VALUE_TYPE_NAME(value) + ") " + contents.get();
        }
    }
    return text;
}

platform::Error state_change_error(GstElement* pipeline, GstState state) {
    platform::Error error(std::string("Cannot set pipeline state to ") + state_name(state));
    // An element that fails the change posts why before the call returns.
    auto bus = Ref<GstBus>::take(gst_element_get_bus(pipeline));
    if (!bus) return error;
    Owned<GstMessage, gst_message_unref> message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
    if (!message) return error;
    ZLOG_TRACE(kLoopTarget, "Got error during rendering: " + message_description(message.get()));
    return source_error(message.get()).context(error.message());
}

Outcome render(RenderPayload payload, const std::atomic<bool>& cancel, const ProgressSink& progress) {
    Outcome outcome = Done{};
    Status status = prepare_and_run(payload, cancel, progress, outcome);
    if (!status) outcome = Error{std::move(status).error()};
    return outcome;
}

Outcome render(RenderPayload payload, std::stop_token stop, const ProgressSink& progress) {
    std::atomic<bool> cancel{false};
    std::stop_callback on_stop(stop, [&cancel] { cancel.store(true); });
    return render(std::move(payload), cancel, progress);
}

}  // namespace zyr_player::application::editor::service::render
