/*
 * Runs the extraction phase of a render job on a thread of its own. Each file is read through once
 * by a filesrc and parsebin pipeline whose pads are probed to learn where its data ends. In a file
 * with two or more video or audio streams, the planned streams are each muxed into a Matroska file
 * in the job's temporary directory. extract_streams takes the files out of the shared job under
 * its mutex, works on them unlocked, and puts them back with the noted sources only if the job was
 * not cancelled meanwhile. plan_file fills the list that the pad handler consumes by stream id,
 * and apply_extracted repoints the streams whose copy succeeded.
 */
#include "src/application/editor/service/extract.h"

#include <gst/gst.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/fatal/fatal.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "platform/log/log.h"
#include "src/application/editor/service/data_end.h"
#include "src/application/editor/service/gst_text.h"
#include "src/application/editor/service/pipeline_guard.h"

namespace zyr_player::application::editor::service::extract {

using platform::Error;
using platform::Result;
using platform::Status;
using platform::gobj::Owned;
using platform::gobj::OwnedString;
using platform::gobj::Ref;

namespace {

// matroskamux stamps this into the writing-app tag of every copied file.
constexpr const char* kWritingApp = "Velmora ZYR Player 3.2.0";

// The streams of one file still to be copied out, as (stream id, output URI).
// Shared by the extraction thread and the pad handler on parsebin's thread.
struct ExtractionList {
    std::mutex mutex;
    // The pad handler removes an entry whose branch could not be linked. After end of stream, only
    // the streams really copied out remain to be applied.
    std::vector<std::pair<std::string, std::string>> entries;
};

// Turns a file URI into a local path. Other schemes and malformed URIs give GLib's error.
Result<std::string> local_path(const std::string& uri) {
    GError* error = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, &error);
    if (!path) return platform::gobj::error_from(error);
    std::string out = path;
    g_free(path);
    return out;
}

Ref<GstElement> make(const char* factory) {
    // gst_element_factory_make returns null when the factory is missing, and callers test for that
    // through the Ref.
    return Ref<GstElement>::ref_sink(gst_element_factory_make(factory, nullptr));
}

std::string caps_text(GstCaps* caps) {
    if (!caps) return "None";
    OwnedString text(gst_caps_to_string(caps));
    return text.get();
}

// The branch that writes one stream into its own file; false when the pad could
// not be linked to it (the branch is gone again then).
bool link_extraction_branch(GstBin* pipeline, GstPad* pad, const std::string& stream_id, const std::string& output_uri,
                            GstCaps* caps, std::vector<Ref<GstElement>>& created) {
    auto queue = make("queue");
    // Only the media type of the first structure is used. Caps without any structure leave nothing
    // to filter on, and the stream is not copied.
    const GstStructure* first = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    auto filter = make("capsfilter");
    auto mux = make("matroskamux");
    auto sink = make("filesink");
    auto path = local_path(output_uri);
    if (!first || !queue || !filter || !mux || !sink || !path) return false;

    // The media type alone: the parser's fields would pin the muxer to one profile.
    Owned<GstCaps, gst_caps_unref> filter_caps(gst_caps_new_empty_simple(gst_structure_get_name(first)));
    g_object_set(filter.get(), "caps", filter_caps.get(), nullptr);
    g_object_set(mux.get(), "writing-app", kWritingApp, nullptr);
    g_object_set(sink.get(), "location", path->c_str(), nullptr);

    const std::vector<GstElement*> branch{queue.get(), filter.get(), mux.get(), sink.get()};
    // The bin takes its own reference to each element, so the branch stays in place after the
    // local Refs go.
    for (GstElement* e : branch) gst_bin_add(pipeline, e);
    bool linked = gst_element_link_many(queue.get(), filter.get(), mux.get(), sink.get(), nullptr);
    Ref<GstPad> queue_sink = Ref<GstPad>::take(gst_element_get_static_pad(queue.get(), "sink"));
    // The parsebin pad is linked last, once the branch is whole, so no data enters a half-built
    // branch.
    const GstPadLinkReturn ret = linked ? gst_pad_link(pad, queue_sink.get()) : GST_PAD_LINK_REFUSED;
    if (ret != GST_PAD_LINK_OK) {
        ZLOG_TRACE(kServiceTarget, "Failed to link stream " + stream_id +
                                       " with matroskamux, do not extract: " + gst_pad_link_get_name(ret));
        ZLOG_TRACE(kServiceTarget, "pad caps: " + caps_text(caps));
        // Each element is set to NULL and taken out again, leaving no unlinked branch behind. The
        // caller then links the pad to a fakesink instead.
        for (GstElement* e : branch) {
            gst_element_set_state(e, GST_STATE_NULL);
            gst_bin_remove(pipeline, e);
        }
        return false;
    }
    // The caller syncs their states with the pipeline once the list lock is released.
    created = {queue, filter, mux, sink};
    return true;
}

void on_extract_pad_added(GstElement* parsebin, GstPad* pad, ExtractionList& list, DataEnd& data_end) {
    // Every pad is watched, copied or not, so the data end covers all of the file's streams.
    data_end.watch(pad);
    // gst_object_get_parent returns a new reference, which take adopts. Without a parent there is
    // no bin to add branches to, and the pad stays unlinked.
    Ref<GstElement> pipeline = Ref<GstElement>::take(GST_ELEMENT(gst_object_get_parent(GST_OBJECT(parsebin))));
    if (!pipeline) return;
    GstBin* bin = GST_BIN(pipeline.get());
    std::vector<Ref<GstElement>> created;

    OwnedString stream_id(gst_pad_get_stream_id(pad));
    if (stream_id) {
        // Holding the list lock while linking keeps the extraction thread from taking the entries
        // while one is being linked or dropped.
        std::lock_guard lock(list.mutex);
        auto entry = std::find_if(list.entries.begin(), list.entries.end(),
                                  [&](const auto& e) { return e.first == stream_id.get(); });
        if (entry != list.entries.end()) {
            // Current caps are preferred, and a pad not yet negotiated is asked what it can carry.
            // Owned releases whichever reference was obtained.
            GstCaps* caps = gst_pad_get_current_caps(pad);
            if (!caps) caps = gst_pad_query_caps(pad, nullptr);
            Owned<GstCaps, gst_caps_unref> owned_caps(caps);
            if (!link_extraction_branch(bin, pad, entry->first, entry->second, caps, created))
                list.entries.erase(entry);
        }
    }

    if (created.empty()) {
        // Parsed and discarded: every pad of parsebin must be linked, or it stalls.
        auto queue = make("queue");
        auto sink = make("fakesink");
        if (queue && sink) {
            gst_bin_add_many(bin, queue.get(), sink.get(), nullptr);
            Ref<GstPad> queue_sink = Ref<GstPad>::take(gst_element_get_static_pad(queue.get(), "sink"));
            if (gst_element_link(queue.get(), sink.get()) && gst_pad_link(pad, queue_sink.get()) == GST_PAD_LINK_OK)
                created = {queue, sink};
        }
    }

    dump_graph(pipeline.get(), "extract");
    // Elements added to a pipeline that is already playing stay in NULL until they are synced with
    // it.
    for (auto& e : created) gst_element_sync_state_with_parent(e.get());
}

Status set_state(GstElement* pipeline, GstState state) {
    // Only an outright failure counts. Asynchronous and no-preroll returns pass, and the bus
    // reports any later error.
    if (gst_element_set_state(pipeline, state) == GST_STATE_CHANGE_FAILURE)
        return Error(std::string("Cannot set pipeline state to ") + state_name(state));
    return {};
}

// To NULL within the bound: a streaming thread that never returns (a read from
// a share that stopped answering) would hold this thread, and the job with its
// folder, for good. Such a pipeline is left behind.
Status stop(GstElement* pipeline) {
    switch (stop_within(pipeline)) {
        case StopResult::Stopped: return {};
        case StopResult::Refused:
            return Error(std::string("Cannot set pipeline state to ") + state_name(GST_STATE_NULL));
        case StopResult::Hung: break;
    }
    return Error("The pipeline did not stop within " + std::to_string(kStopBound.count()) + " ms");
}

// Replaces the stream assets of the streams copied out; the others keep theirs.
void apply_extracted(EditorFile& file, std::vector<std::pair<std::string, std::string>> entries) {
    auto apply = [&](auto& streams) {
        for (auto& stream : streams) {
            // A stream without an id cannot be matched to a copy and keeps reading from the
            // original file.
            if (!stream.stream_id) continue;
            auto entry = std::find_if(entries.begin(), entries.end(),
                                      [&](const auto& e) { return e.first == *stream.stream_id; });
            // The asset is left empty, and the asset phase loads it from the new URI.
            if (entry != entries.end()) stream.stream_asset = StreamAsset{entry->second, {}};
        }
    };
    apply(file.video_streams);
    apply(file.audio_streams);
}

// One file's pipeline, until end of stream, an error or cancellation (which is
// no error). It reads every stream through, copying out those on the list,
// and `data_end` learns where the file's data ends.
Status run_pipeline(EditorFile& file, const std::shared_ptr<ExtractionList>& list, DataEnd data_end,
                    GCancellable* cancellable) {
    auto path = local_path(file.uri);
    if (!path) return std::move(path).error();
    auto pipeline = Ref<GstElement>::ref_sink(gst_pipeline_new(nullptr));
    auto src = make("filesrc");
    auto parsebin = make("parsebin");
    if (!src) return Error("Cannot make element filesrc");
    if (!parsebin) return Error("Cannot make element parsebin");
    g_object_set(src.get(), "location", path->c_str(), nullptr);

    // The handler holds its own share of the list and a copy of data_end, whose Latest is shared.
    // Both stay usable on parsebin's thread.
    auto pad_added = platform::gobj::connect(parsebin.get(), "pad-added",
                                             [list, data_end](GstElement* element, GstPad* pad) mutable {
                                                 on_extract_pad_added(element, pad, *list, data_end);
                                             });
    if (!gst_bin_add(GST_BIN(pipeline.get()), src.get()) || !gst_bin_add(GST_BIN(pipeline.get()), parsebin.get()))
        return Error("Failed to add elements");
    if (!gst_element_link(src.get(), parsebin.get()))
        return Error(std::string("Failed to link elements '") + GST_OBJECT_NAME(src.get()) + "' and '" +
                     GST_OBJECT_NAME(parsebin.get()) + "'");
    // A pipeline that failed to start is still stopped before the error is returned.
    if (auto started = set_state(pipeline.get(), GST_STATE_PLAYING); !started) {
        (void)stop(pipeline.get());
        return started;
    }
    ZLOG_TRACE(kServiceTarget, "start extracting: " + file.uri);

    auto bus = Ref<GstBus>::take(gst_element_get_bus(pipeline.get()));
    for (;;) {
        // Cancellation is tested before and after each pop, so a cancel ends the run with success
        // and no error.
        if (g_cancellable_is_cancelled(cancellable)) {
            (void)stop(pipeline.get());
            return {};
        }
        GstMessage* message = gst_bus_timed_pop(bus.get(), 0);
        if (!message) continue;
        Owned<GstMessage, gst_message_unref> owned(message);
        if (g_cancellable_is_cancelled(cancellable)) {
            (void)stop(pipeline.get());
            return {};
        }
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                const std::string description = message_description(message);
                ZLOG_INFO(kServiceTarget, "got error: " + description);
                (void)stop(pipeline.get());
                return Error("Got error from pipeline: " + description);
            }
            case GST_MESSAGE_EOS: {
                ZLOG_TRACE(kServiceTarget, "got eos");
                // At end of stream the pipeline is paused, then stopped within the bound. Only
                // when both succeed are the copied streams applied to the file.
                if (auto s = set_state(pipeline.get(), GST_STATE_PAUSED); !s) {
                    (void)stop(pipeline.get());
                    return s;
                }
                if (auto s = stop(pipeline.get()); !s) return s;
                std::vector<std::pair<std::string, std::string>> entries;
                {
                    std::lock_guard lock(list->mutex);
                    // The entries are taken out under the lock, which leaves the list empty, and
                    // applied outside it.
                    entries = std::exchange(list->entries, {});
                }
                apply_extracted(file, std::move(entries));
                return {};
            }
            default: break;
        }
    }
}

// Fills the file's extraction list; streams outside the crop leave the render.
Status plan_file(EditorFile& file, unsigned file_number, const Rectangle& crop, const std::filesystem::path& dir,
                 ExtractionList& list) {
    // Only a file with two or more video streams has them copied out. A single video stream keeps
    // being read from the file itself.
    if (file.video_streams.size() >= 2) {
        for (auto& stream : file.video_streams) {
            if (!stream.stream_id) continue;
            // A video stream wholly outside the crop loses its asset, so it leaves the render and
            // is not copied. Audio has no geometry and is copied whatever the crop.
            if (!overlaps(stream.geometry, crop)) {
                stream.stream_asset.reset();
                continue;
            }
            auto uri = extracted_stream_uri(file.uri, file_number, stream.stream_number, dir);
            if (!uri) return std::move(uri).error();
            // Keyed by the stream id that the pad handler reads from parsebin's pads.
            list.entries.emplace_back(*stream.stream_id, std::move(*uri));
        }
    }
    if (file.audio_streams.size() >= 2) {
        for (auto& stream : file.audio_streams) {
            if (!stream.stream_id) continue;
            auto uri = extracted_stream_uri(file.uri, file_number, stream.stream_number, dir);
            if (!uri) return std::move(uri).error();
            list.entries.emplace_back(*stream.stream_id, std::move(*uri));
        }
    }
    return {};
}

}  // namespace

// Edges that only touch count as overlapping, unlike the strict test in checked_crop. A stream
// spanning x 0 to 100 and a crop from 100 to 200 overlap here.
bool overlaps(const Rectangle& geometry, const Rectangle& crop) {
    return !(geometry.max.x < crop.min.x || geometry.max.y < crop.min.y || crop.max.x < geometry.min.x ||
             crop.max.y < geometry.min.y);
}

Result<std::string> extracted_stream_uri(const std::string& file_uri, unsigned file_number, std::int32_t stream_number,
                                         const std::filesystem::path& dir) {
    auto path = local_path(file_uri);
    if (!path) return std::move(path).error();
    const std::filesystem::path source(*path);
    const std::string stem = source.stem().string();
    if (stem.empty() || !g_utf8_validate(stem.c_str(), -1, nullptr))
        return Error("Cannot name the stream files of '" + file_uri + "': the file name has no readable stem");
    // For example, stream 3 of file 2, read from /rec/cam.mkv, becomes cam_2_3.mkv in `dir`. An
    // extension that is not UTF-8 is dropped.
    std::string name = stem + "_" + std::to_string(file_number) + "_" + std::to_string(stream_number);
    const std::string extension = source.extension().string();
    if (!extension.empty() && g_utf8_validate(extension.c_str(), -1, nullptr)) name += extension;

    const std::filesystem::path out = dir / name;
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(out.c_str(), nullptr, &error);
    if (!uri) return platform::gobj::error_from(error);
    std::string result = uri;
    g_free(uri);
    // Marks any cached GES asset for this URI as needing a reload, so a copy written under a name
    // used before is probed afresh.
    ges_asset_needs_reload(GES_TYPE_URI_CLIP, result.c_str());
    return result;
}

void extract_streams(WeakJob weak, ProgressCallback progress, ExtractionDone done, Rectangle crop) {
    platform::set_current_thread_name("zyr_extract");
    JobShare share = weak.lock();
    // A job dropped before the thread runs ends it without a report.
    if (!share) return;

    auto dir = TempDir::create();
    if (!dir) {
        done(std::move(dir).error().context("Cannot create temporary directory"));
        return;
    }
    const std::filesystem::path dir_path = dir->path();
    std::vector<EditorFile> files;
    Ref<GCancellable> cancellable;
    {
        std::lock_guard lock(share->mutex);
        // The directory moves into the job at once, so it goes when the job goes.
        share->job.temp_dir = std::move(*dir);
        // The files leave the job and are worked on without its lock. The job holds none of them
        // until they are put back at the end.
        files = std::exchange(share->job.files, {});
        cancellable = share->job.cancellable;
    }

    // Before anything reads them: a file changed from here on fails the
    // render, as one changed under the render does.
    std::vector<SourceFile> sources;
    for (const auto& file : files)
        if (auto noted = note_source(file.uri)) sources.push_back(std::move(*noted));

    const auto n = static_cast<unsigned>(files.size());
    for (unsigned k = 1; k <= n; ++k) {
        EditorFile& file = files[k - 1];
        // Reports (k, n) as file k starts, from 1 to n.
        progress(k, n);
        // Every file is read through, also one with nothing to copy out: where
        // its data ends is known only from its streams.
        const bool copies = file.video_streams.size() >= 2 || file.audio_streams.size() >= 2;
        auto list = std::make_shared<ExtractionList>();
        DataEnd data_end;
        // A planning error skips the first run, so it is handled like a failed copy: the file is
        // read through once more without copying.
        Status status = copies ? plan_file(file, k, crop, dir_path, *list) : Status{};
        if (status) status = run_pipeline(file, list, data_end, cancellable.get());
        if (!status && copies) {
            ZLOG_DEBUG(kServiceTarget, "Ignore extract error of " + file.uri + ": " + status.error().joined());
            // The copy may have failed for its own sake, early: the streams
            // are read through once more, copying nothing.
            if (!g_cancellable_is_cancelled(cancellable.get())) {
                // A fresh DataEnd, so nothing seen by the failed run counts toward the end.
                data_end = DataEnd{};
                status = run_pipeline(file, std::make_shared<ExtractionList>(), data_end, cancellable.get());
            }
        }
        if (!status) ZLOG_DEBUG(kServiceTarget, "Cannot read " + file.uri + " through: " + status.error().joined());
        // An end that stays unknown because no timed buffer passed is kept as GST_CLOCK_TIME_NONE,
        // which check_data_ends lets pass.
        file.data_end = data_end.end();
        // A cancel leaves without calling done and without returning the files, so the job is left
        // with none.
        if (g_cancellable_is_cancelled(cancellable.get())) return;
    }

    {
        std::lock_guard lock(share->mutex);
        // A job stopped while its last file ended is over: no result reaches
        // whoever started a new one meanwhile.
        if (is_cancelled(share->job)) return;
        share->job.files = std::move(files);
        share->job.sources = std::move(sources);
    }
    // Called after the lock is released.
    done({});
}

}  // namespace zyr_player::application::editor::service::extract
