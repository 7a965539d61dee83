// The job of one render: the destination, the extraction of streams, the
// loading of assets and the render thread, and how each of them stops.
//
// Every report of a job carries its number. The panel runs one job at a time,
// so a report whose job is not the one that runs comes from a job that was
// stopped (or from a window manager or D-Bus caller that got a second one
// going): it is logged and dropped, and never ends the job that runs.
#include <utility>

#include "platform/log/log.h"
#include "src/ui/editor/model.h"
#include "zyr-investigator/src/proc_dir.h"

namespace zyr_player::ui::editor {

namespace {

constexpr const char* kTarget = "zyr_player::ui::editor::widget";

namespace service = application::editor::service;
namespace dialog = rendering_dialog::rendering_input;
namespace state = rendering_dialog::rendering_state;
using platform::component::JobContext;

EditorComponentInput private_message(EditorComponentPrivate message) {
    return editor_input::PrivateMessage{std::move(message)};
}

}  // namespace

PulseTimer::PulseTimer(std::function<void()> tick)
    : id_(g_timeout_add_full(
          G_PRIORITY_DEFAULT, 1000,
          [](gpointer data) -> gboolean {
              (*static_cast<std::function<void()>*>(data))();
              return G_SOURCE_CONTINUE;
          },
          new std::function<void()>(std::move(tick)),
          [](gpointer data) { delete static_cast<std::function<void()>*>(data); })) {}

PulseTimer::~PulseTimer() {
    if (id_ != 0) g_source_remove(id_);
}

JobId EditorComponentModel::running_job() const {
    if (const auto* p = std::get_if<job_phase::Preparing>(&phase_)) return p->job;
    if (const auto* r = std::get_if<job_phase::Rendering>(&phase_)) return r->job;
    return 0;
}

job_phase::Preparing* EditorComponentModel::preparing(JobId job) {
    auto* p = std::get_if<job_phase::Preparing>(&phase_);
    return p && p->job == job ? p : nullptr;
}

void EditorComponentModel::start_extraction(std::filesystem::path destination, const Sender& sender) {
    auto* choosing = std::get_if<job_phase::Choosing>(&phase_);
    if (!choosing) {
        ZLOG_DEBUG(kTarget, "Editor destination ignored: no job waits for one (" + destination.string() + ")");
        return;
    }
    EditList list = std::move(choosing->list);
    const JobId job = ++last_job_;
    auto& p = phase_.emplace<job_phase::Preparing>(job, std::move(list), std::move(destination));
    p.service.emplace(p.list.files, crop_rect(x_.value, y_.value, width_.value, height_.value), p.destination);
    rendering_dialog_.emit(dialog::State{state::Extract{}});
    p.pulse.emplace([sender] { sender.input(private_message(editor_private::PulseProgress{})); });
    // Called on the extraction thread, which the service lets go when it is
    // dropped; a report that comes too late is dropped with the component.
    const auto input = sender.input_sender();
    p.service->start_extraction(
        [input, job](unsigned file_number, unsigned n_files) {
            input.try_send(private_message(editor_private::ProcessedFiles{file_number, n_files, job}));
        },
        [input, job](platform::Status status) {
            if (status.ok())
                input.try_send(private_message(editor_private::ExtractedStreamsReady{job}));
            else
                input.try_send(private_message(editor_private::Error{std::move(status).error(), job}));
        });
}

void EditorComponentModel::query_assets(JobId job, const Sender& sender) {
    auto* p = preparing(job);
    if (!p) return;
    rendering_dialog_.emit(dialog::State{state::AnalyzeFiles{}});
    if (!p->pulse) p->pulse.emplace([sender] { sender.input(private_message(editor_private::PulseProgress{})); });
    const auto input = sender.input_sender();
    p->service->query_assets(
        [input, job](unsigned file_number, unsigned n_files) {
            input.try_send(private_message(editor_private::ProcessedFiles{file_number, n_files, job}));
        },
        [input, job](platform::Result<service::EditorAssets> assets) {
            if (assets.ok())
                input.try_send(private_message(editor_private::EditorAssetsReady{
                    std::make_shared<service::EditorAssets>(std::move(assets).value()), job}));
            else
                input.try_send(private_message(editor_private::Error{std::move(assets).error(), job}));
        });
}

void EditorComponentModel::start_render(JobId job, std::shared_ptr<service::EditorAssets> assets,
                                        const Sender& sender) {
    auto* p = preparing(job);
    // The job was cancelled while its assets loaded.
    if (!p || !assets) return;
    auto payload = std::make_shared<render::RenderPayload>(
        render::RenderPayload{std::move(*assets), std::move(p->destination), p->list.start_time, p->list.end_time,
                              zyr_investigator::proc_dir::held_run_dir()});
    // Leaving the preparation drops its service and its timer; the list is released.
    auto& rendering = phase_.emplace<job_phase::Rendering>(job);
    rendering.render.start(
        sender, "zyr_render",
        [payload, job](const JobContext<render::Progress>& context) -> CommandOutput {
            return RenderEnded{job,
                               render::render(std::move(*payload), context.stop_token(),
                                              [&context](render::Progress progress) { context.progress(progress); })};
        },
        CommandOutput{RenderProgressReady{job}});
}

void EditorComponentModel::on_render_progress(JobId job, const Sender& sender) {
    // The slot is read only while the render is the one that runs: a stopped one has nothing to show.
    auto* rendering = std::get_if<job_phase::Rendering>(&phase_);
    if (!rendering || rendering->job != job) return;
    auto progress = rendering->render.progress();
    if (!progress) return;
    if (auto* p = std::get_if<render::RenderingProgress>(&*progress))
        on_private(editor_private::RenderingProgress{p->position, p->duration}, sender);
    else
        on_private(editor_private::PulseProgress{}, sender);
}

void EditorComponentModel::stop() {
    // Dropping the phase cancels the preparation, removes the timer, or cancels
    // the render and waits for its thread, which removes its unfinished file.
    phase_.emplace<job_phase::Idle>();
}

void EditorComponentModel::finish(JobId job, const Sender& sender) {
    if (job == 0 || job != running_job()) {
        // The end of a job that is gone (cancelled, its result still queued)
        // changes nothing of a job that runs or waits for its destination; with
        // none, it is told as before, the hidden dialog staying hidden.
        if (!std::holds_alternative<job_phase::Idle>(phase_)) {
            ZLOG_DEBUG(kTarget, "End of editor job " + std::to_string(job) + " ignored: another job is under way");
            return;
        }
        rendering_dialog_.emit(dialog::State{state::Finished{}});
        sender.output(editor_output::Done{});
        return;
    }
    stop();
    rendering_dialog_.emit(dialog::State{state::Finished{}});
    sender.output(editor_output::Done{});
}

void EditorComponentModel::fail(JobId job, platform::Error error, const Sender& sender) {
    // A job the user cancelled may still report the failure its cancel caused;
    // the user asked for the end, not for an error dialog.
    if (job == 0 || job != running_job()) {
        ZLOG_DEBUG(kTarget, "Error of a stopped editor job: " + error.full());
        return;
    }
    stop();
    rendering_dialog_.emit(dialog::Hide{});
    sender.output(editor_output::Error{std::move(error)});
}

}  // namespace zyr_player::ui::editor
