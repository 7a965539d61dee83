/*
 * Turns edit list entries into the job that an EditorService shares with its extraction and asset
 * work. The constructor copies each entry into an EditorFile and creates one GCancellable that the
 * job also holds. Destruction and move assignment cancel it, signalling any work still using that
 * job. start_extraction checks the crop under the job's mutex and creates the output file when a
 * destination was given. It then starts a detached thread, and any failure before that is passed
 * to done.
 */
#include "src/application/editor/service.h"

#include <system_error>
#include <thread>

#include "platform/fatal/fatal.h"
#include "src/application/editor/service/assets.h"
#include "src/application/editor/service/crop.h"
#include "src/application/editor/service/extract.h"

namespace zyr_player::application::editor::service {

EditorFile editor_file_from(const edit_list::EditListEntry& entry) {
    EditorFile file{entry.uri,
                    entry.duration,
                    entry.recorder_machine_id,
                    entry.current_uuid,
                    entry.previous_uuid,
                    entry.next_uuid,
                    entry.geometry,
                    {},
                    {}};
    for (const auto& info : entry.video_streams)
        file.video_streams.push_back(VideoStream{info.stream_number, info.stream_id, info.source_id,
                                                 StreamAsset{entry.uri, {}}, info.geometry.value_or(Rectangle{})});
    for (const auto& info : entry.audio_streams)
        file.audio_streams.push_back(
            AudioStream{info.stream_number, info.stream_id, info.source_id, StreamAsset{entry.uri, {}}});
    return file;
}

EditorService::EditorService(const std::vector<edit_list::EditListEntry>& files, Rectangle crop,
                             std::optional<std::filesystem::path> destination)
    : job_(std::make_shared<LockedJob>()),
      cancellable_(platform::gobj::Ref<GCancellable>::take(g_cancellable_new())),
      destination_(std::move(destination)) {
    for (const auto& entry : files) job_->job.files.push_back(editor_file_from(entry));
    job_->job.cancellable = cancellable_;
    job_->job.crop = crop;
}

EditorService::~EditorService() {
    // A moved-from service has no cancellable, so it cancels nothing.
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
}

EditorService& EditorService::operator=(EditorService&& other) noexcept {
    if (this != &other) {
        // The job being replaced is cancelled before this service takes over the other one's job.
        if (cancellable_) g_cancellable_cancel(cancellable_.get());
        job_ = std::move(other.job_);
        cancellable_ = std::move(other.cancellable_);
        destination_ = std::move(other.destination_);
    }
    return *this;
}

void EditorService::start_extraction(ProgressCallback progress, ExtractionDone done) {
    std::unique_lock lock(job_->mutex);
    auto crop = checked_crop(job_->job.crop, job_->job.files);
    if (!crop) {
        // The mutex is released before done runs, so done never executes while holding it.
        lock.unlock();
        done(std::move(crop).error());
        return;
    }
    // The job and the render take the crop in whole, even pixels from here on.
    job_->job.crop = *crop;
    if (destination_) {
        std::vector<std::string> sources;
        for (const auto& file : job_->job.files) sources.push_back(file.uri);
        auto output = OutputFile::create(*destination_, sources);
        if (!output) {
            lock.unlock();
            done(std::move(output).error());
            return;
        }
        job_->job.output = std::move(*output);
    }
    try {
        // The checked crop is also passed directly to the thread, along with the job.
        std::thread(extract::extract_streams, WeakJob(job_), std::move(progress), std::move(done), *crop).detach();
    } catch (const std::system_error& e) {
        // Failing to create the thread is fatal, and done is never called.
        platform::fatal(std::string("Cannot spawn the extraction thread: ") + e.what());
    }
}

void EditorService::query_assets(ProgressCallback progress, AssetsDone done) {
    assets::query_assets(WeakJob(job_), std::move(progress), std::move(done));
}

}  // namespace zyr_player::application::editor::service
