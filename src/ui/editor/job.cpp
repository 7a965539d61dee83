// The job of one render: the destination, the extraction of streams, the
// loading of assets and the render thread, and how each of them stops.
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

void EditorComponentModel::start_extraction(std::filesystem::path destination, const Sender& sender) {
    if (!edit_list_) return;
    destination_ = std::move(destination);
    // A job still preparing is dropped, which cancels it.
    service_.reset();
    service_.emplace(edit_list_->files, crop_rect(x_.value, y_.value, width_.value, height_.value), *destination_);
    rendering_dialog_.emit(dialog::State{state::Extract{}});
    start_pulse(sender);
    // Called on the extraction thread, which the service lets go when it is
    // dropped; a report that comes too late is dropped with the component.
    const auto input = sender.input_sender();
    service_->start_extraction(
        [input](unsigned file_number, unsigned n_files) {
            input.try_send(private_message(editor_private::ProcessedFiles{file_number, n_files}));
        },
        [input](platform::Status status) {
            if (status.ok())
                input.try_send(private_message(editor_private::ExtractedStreamsReady{}));
            else
                input.try_send(private_message(editor_private::Error{std::move(status).error()}));
        });
}

void EditorComponentModel::query_assets(const Sender& sender) {
    if (!service_) return;
    rendering_dialog_.emit(dialog::State{state::AnalyzeFiles{}});
    if (!pulsing()) start_pulse(sender);
    const auto input = sender.input_sender();
    service_->query_assets(
        [input](unsigned file_number, unsigned n_files) {
            input.try_send(private_message(editor_private::ProcessedFiles{file_number, n_files}));
        },
        [input](platform::Result<service::EditorAssets> assets) {
            if (assets.ok())
                input.try_send(private_message(editor_private::EditorAssetsReady{
                    std::make_shared<service::EditorAssets>(std::move(assets).value())}));
            else
                input.try_send(private_message(editor_private::Error{std::move(assets).error()}));
        });
}

void EditorComponentModel::start_render(std::shared_ptr<service::EditorAssets> assets, const Sender& sender) {
    stop_pulse();
    // The job was cancelled while its assets loaded.
    if (!service_ || !assets || !edit_list_ || !destination_) return;
    auto payload = std::make_shared<render::RenderPayload>(
        render::RenderPayload{std::move(*assets), *std::exchange(destination_, std::nullopt), edit_list_->start_time,
                              edit_list_->end_time, zyr_investigator::proc_dir::run_dir()});
    edit_list_.reset();
    render_.emplace();
    render_->start(
        sender, "zyr_render",
        [payload](const JobContext<render::Progress>& job) -> CommandOutput {
            return RenderEnded{render::render(std::move(*payload), job.stop_token(),
                                              [&job](render::Progress progress) { job.progress(progress); })};
        },
        CommandOutput{RenderProgressReady{}});
    service_.reset();
}

void EditorComponentModel::start_pulse(const Sender& sender) {
    stop_pulse();
    pulse_timer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1000,
        [](gpointer data) -> gboolean {
            static_cast<Sender*>(data)->input(private_message(editor_private::PulseProgress{}));
            return G_SOURCE_CONTINUE;
        },
        new Sender(sender), [](gpointer data) { delete static_cast<Sender*>(data); });
}

void EditorComponentModel::stop_pulse() {
    if (pulse_timer_ != 0) g_source_remove(std::exchange(pulse_timer_, 0));
}

void EditorComponentModel::stop() {
    if (service_) {
        service_->cancel();
        service_.reset();
    }
    stop_pulse();
    // Dropping the job cancels the render and waits for its thread: the render
    // removes its unfinished file before it ends.
    render_.reset();
}

void EditorComponentModel::finish(const Sender& sender) {
    stop();
    rendering_dialog_.emit(dialog::State{state::Finished{}});
    sender.output(editor_output::Done{});
}

void EditorComponentModel::fail(platform::Error error, const Sender& sender) {
    // A job the user cancelled may still report the failure its cancel caused;
    // the user asked for the end, not for an error dialog.
    if (!busy()) {
        ZLOG_DEBUG(kTarget, "Error of a stopped editor job: " + error.full());
        return;
    }
    stop();
    rendering_dialog_.emit(dialog::Hide{});
    sender.output(editor_output::Error{std::move(error)});
}

}  // namespace zyr_player::ui::editor
