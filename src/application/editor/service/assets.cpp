#include "src/application/editor/service/assets.h"

#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "src/application/editor/service/source_files.h"

namespace zyr_player::application::editor::service::assets {

using platform::gobj::Ref;

namespace {

// What travels from one step to the next. Exactly one step (an idle callback or
// an asset request) holds it at any time.
struct Steps {
    std::vector<std::string> uris;  // requested from the back
    std::vector<SourceFile> sources;
    // The edit list's file that the asset now requested is read from.
    std::string requested_source;
    unsigned n = 0;
    WeakJob job;
    ProgressCallback progress;
    AssetsDone done;
};

void schedule(std::unique_ptr<Steps> steps);

// The id of the only stream of a file, when it has exactly one; the outer
// optional is empty for a file with several streams.
std::optional<std::optional<std::string>> single_stream_id(GESUriClipAsset* asset) {
    GstDiscovererInfo* info = ges_uri_clip_asset_get_info(asset);
    if (!info) return std::nullopt;
    GList* streams = gst_discoverer_info_get_stream_list(info);
    std::optional<std::optional<std::string>> id;
    if (g_list_length(streams) == 1) {
        const gchar* stream_id = gst_discoverer_stream_info_get_stream_id(GST_DISCOVERER_STREAM_INFO(streams->data));
        id = stream_id ? std::optional<std::string>(stream_id) : std::nullopt;
    }
    gst_discoverer_stream_info_list_free(streams);
    return id;
}

// The URI of the file whose stream is read from `asset_uri` (itself, or a file extracted from it).
std::string source_of(const std::vector<EditorFile>& files, const std::string& asset_uri) {
    for (const auto& file : files) {
        auto reads = [&](const auto& streams) {
            return std::any_of(streams.begin(), streams.end(),
                               [&](const auto& s) { return s.stream_asset && s.stream_asset->uri == asset_uri; });
        };
        if (reads(file.video_streams) || reads(file.audio_streams)) return file.uri;
    }
    return asset_uri;
}

void on_asset_loaded(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Steps> steps(static_cast<Steps*>(data));
    GError* error = nullptr;
    auto asset = Ref<GESAsset>::take(ges_asset_request_finish(result, &error));
    JobShare share = steps->job.lock();
    if (!asset) {
        // A request that failed because the user cancelled the job is the cancel
        // itself, not an error to show.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || (share && [&] {
                                   std::lock_guard lock(share->mutex);
                                   return is_cancelled(share->job);
                               }());
        if (cancelled) {
            g_error_free(error);
            return;
        }
        // GES's reason ("Stream contains no data.") does not say which file.
        steps->done(
            platform::gobj::error_from(error).context("Cannot read '" + display_path(steps->requested_source) + "'"));
        return;
    }
    if (!share) return;
    if (!GES_IS_URI_CLIP_ASSET(asset.get())) {
        steps->done(platform::Error(std::string("Not a media file asset: ") + ges_asset_get_id(asset.get())));
        return;
    }
    auto* clip_asset = GES_URI_CLIP_ASSET(asset.get());
    {
        std::lock_guard lock(share->mutex);
        if (is_cancelled(share->job)) return;
        const std::string uri = ges_asset_get_id(asset.get());
        const auto single = single_stream_id(clip_asset);
        auto update = [&](auto& streams) {
            for (auto& stream : streams) {
                if (!stream.stream_asset || stream.stream_asset->uri != uri) continue;
                stream.stream_asset->asset = Ref<GESUriClipAsset>::ref(clip_asset);
                // The extracted file's only stream has an id of its own; the
                // render finds the stream's track element by it.
                if (single) stream.stream_id = *single;
            }
        };
        for (auto& file : share->job.files) {
            update(file.video_streams);
            update(file.audio_streams);
        }
    }
    schedule(std::move(steps));
}

gboolean query_next_asset(gpointer data) {
    std::unique_ptr<Steps> steps(static_cast<Steps*>(data));
    JobShare share = steps->job.lock();
    if (!share) return G_SOURCE_REMOVE;
    std::unique_lock lock(share->mutex);
    if (is_cancelled(share->job)) return G_SOURCE_REMOVE;

    if (steps->uris.empty()) {
        EditorAssets assets{std::exchange(share->job.files, {}), share->job.crop,
                            std::exchange(share->job.temp_dir, {}), std::exchange(share->job.output, {}),
                            std::move(steps->sources)};
        lock.unlock();
        steps->done(std::move(assets));
        return G_SOURCE_REMOVE;
    }
    const std::string uri = std::move(steps->uris.back());
    steps->uris.pop_back();
    steps->requested_source = source_of(share->job.files, uri);
    Ref<GCancellable> cancellable = share->job.cancellable;
    lock.unlock();

    steps->progress(steps->n - static_cast<unsigned>(steps->uris.size()), steps->n);
    // Before the request reads it: the render is made from the file as the
    // asset saw it. The job noted its sources before extraction read them,
    // and that older note stays the one the render compares with.
    if (auto noted = note_source(uri)) {
        const bool known = std::any_of(steps->sources.begin(), steps->sources.end(),
                                       [&](const SourceFile& source) { return source.path == noted->path; });
        if (!known) steps->sources.push_back(std::move(*noted));
    }
    ges_asset_request_async(GES_TYPE_URI_CLIP, uri.c_str(), cancellable.get(), on_asset_loaded, steps.release());
    return G_SOURCE_REMOVE;
}

void schedule(std::unique_ptr<Steps> steps) {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, query_next_asset, steps.release(), nullptr);
}

}  // namespace

void query_assets(WeakJob job, ProgressCallback progress, AssetsDone done) {
    auto steps = std::make_unique<Steps>();
    if (JobShare share = job.lock()) {
        std::lock_guard lock(share->mutex);
        steps->sources = share->job.sources;
        auto collect = [&](const auto& streams) {
            for (const auto& stream : streams) {
                if (!stream.stream_asset) continue;
                const std::string& uri = stream.stream_asset->uri;
                if (std::find(steps->uris.begin(), steps->uris.end(), uri) == steps->uris.end())
                    steps->uris.push_back(uri);
            }
        };
        for (const auto& file : share->job.files) {
            collect(file.video_streams);
            collect(file.audio_streams);
        }
    }
    steps->n = static_cast<unsigned>(steps->uris.size());
    steps->job = std::move(job);
    steps->progress = std::move(progress);
    steps->done = std::move(done);
    schedule(std::move(steps));
}

}  // namespace zyr_player::application::editor::service::assets
