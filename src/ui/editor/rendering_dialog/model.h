// The modal progress window of a render: the phase of the job in its title, a
// progress bar whose text estimates the time left, and one button that cancels
// a running job or closes the window once the job is over.
#pragma once

#include <adwaita.h>
#include <gst/gst.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/component/component.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"

namespace zyr_player::ui::editor::rendering_dialog {

using platform::component::ComponentSender;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;

namespace rendering_state {
struct Extract {};
struct AnalyzeFiles {};
struct Rendering {
    GstClockTime position;  // nanoseconds
    GstClockTime duration;  // nanoseconds
};
struct Finished {};  // also after a cancel or a hide
}  // namespace rendering_state

using RenderingState = std::variant<rendering_state::Extract, rendering_state::AnalyzeFiles, rendering_state::Rendering,
                                    rendering_state::Finished>;

struct ButtonPressed {};
using RenderingDialogPrivate = std::variant<ButtonPressed>;

namespace rendering_input {
struct PrivateMessage {
    RenderingDialogPrivate message;
};
struct ProcessedFiles {
    unsigned file_number;
    unsigned n_files;
};
struct PulseProgress {};
struct State {
    RenderingState state;
};
struct Hide {};
}  // namespace rendering_input

using RenderingDialogInput =
    std::variant<rendering_input::PrivateMessage, rendering_input::ProcessedFiles, rendering_input::PulseProgress,
                 rendering_input::State, rendering_input::Hide>;

struct Cancel {};
using RenderingDialogOutput = Cancel;

// "Rendering { position: 1000, duration: 2000 }", "State(Extract)": for the log.
std::string debug_string(const RenderingState& state);
std::string debug_string(const RenderingDialogInput& input);

// The text of the time left, `elapsed` seconds after the first progress report
// of the render; none when the text shown is to stay as it is.
std::optional<std::string> time_left_text(GstClockTime position, GstClockTime duration, double elapsed);
// position / duration as a whole percentage from 0 to 100.
unsigned completed_percent(GstClockTime position, GstClockTime duration);
std::string title_text(const RenderingState& state);
double progress_fraction(const RenderingState& state);

class RenderingDialog {
public:
    using Init = std::monostate;
    using Input = RenderingDialogInput;
    using Output = RenderingDialogOutput;
    using Root = AdwWindow;
    using Clock = std::chrono::steady_clock;

    static AdwWindow* init_root();
    RenderingDialog(std::monostate, AdwWindow* window, const ComponentSender<RenderingDialog>& sender);
    void update(Input message, const ComponentSender<RenderingDialog>& sender);
    void view();

    const RenderingState& state() const { return state_; }
    const std::string& eta_text() const { return eta_text_; }
    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
    GtkProgressBar* progress_bar() const { return progress_.get(); }
    GtkButton* button() const { return button_.get(); }

private:
    void on_state(RenderingState state);
    void estimate(const rendering_state::Rendering& rendering);
    void present();
    void close();
    // Tells the close-request handler whether a job runs.
    void guard_close();

    RenderingState state_ = rendering_state::Finished{};
    std::string eta_text_;
    std::optional<Clock::time_point> rendering_start_;
    // Some inputs change one part of the window only; the rest keeps what it shows.
    bool skip_view_ = false;
    // A job's first phase shows the window, once the view shows that phase:
    // presented before, the window would open with the title of the last job's
    // end, or of no job at all.
    bool present_ = false;

    Ref<AdwWindow> window_;
    Ref<GtkProgressBar> progress_;
    Ref<GtkButton> button_;
    SignalConnection clicked_;
    // Read by the close-request handler: while a job runs, a window manager's
    // close (Alt+F4) is refused, so the job is never left running unseen with
    // the main window usable again. Cancel is the way out.
    std::shared_ptr<bool> job_runs_ = std::make_shared<bool>(false);
    SignalConnection close_request_;
};

}  // namespace zyr_player::ui::editor::rendering_dialog
