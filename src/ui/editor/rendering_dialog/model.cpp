/*
 * The progress window of one render: it turns a job's stage and clock times into a title, a bar
 * fraction and a time-left text, and reacts to the editor's messages. update dispatches each
 * input, and every change of stage goes through on_state, which sets the text for that stage and,
 * while rendering, hands the position to estimate. Inputs that only move the bar (file counts,
 * pulses, the analysis text while the window shows) write to the bar themselves and set
 * skip_view_. The text functions take no widgets, so they work without a window.
 */
#include "src/ui/editor/rendering_dialog/model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/component/overloaded.h"
#include "src/localization/localization.h"

namespace zyr_player::ui::editor::rendering_dialog {

using localization::tr;
using platform::component::Overloaded;
namespace state = rendering_state;

namespace {

// Clock times count nanoseconds, so this gives seconds as a double; an invalid time becomes a huge
// number rather than an error.
double seconds(GstClockTime t) { return double(t) / double(GST_SECOND); }

// One count with its unit, taken from the translations; the count goes in as a number argument,
// not as text.
std::string unit(const char* id, const char* variable, std::uint64_t value) {
    return tr(id, {{variable, double(value)}});
}

}  // namespace

// For the log; Rendering shows its raw nanosecond position and duration.
std::string debug_string(const RenderingState& s) {
    return std::visit(Overloaded{
                          [](const state::Extract&) -> std::string { return "Extract"; },
                          [](const state::AnalyzeFiles&) -> std::string { return "AnalyzeFiles"; },
                          [](const state::Rendering& r) -> std::string {
                              return "Rendering { position: " + std::to_string(r.position) +
                                     ", duration: " + std::to_string(r.duration) + " }";
                          },
                          [](const state::Finished&) -> std::string { return "Finished"; },
                      },
                      s);
}

std::string debug_string(const RenderingDialogInput& input) {
    return std::visit(
        Overloaded{
            [](const rendering_input::PrivateMessage&) -> std::string { return "PrivateMessage(ButtonPressed)"; },
            [](const rendering_input::ProcessedFiles& p) -> std::string {
                return "ProcessedFiles(" + std::to_string(p.file_number) + ", " + std::to_string(p.n_files) + ")";
            },
            [](const rendering_input::PulseProgress&) -> std::string { return "PulseProgress"; },
            [](const rendering_input::State& s) -> std::string { return "State(" + debug_string(s.state) + ")"; },
            [](const rendering_input::Hide&) -> std::string { return "Hide"; },
        },
        input);
}

// The estimate assumes the render keeps a steady speed, so the total time is elapsed × duration /
// position. For example, duration 100 s, position 25 s and elapsed 10 s give 100 × 10 / 25 − 10 =
// 30 s left. Before 2 s have passed the text says it is still estimating; the negated test also
// catches NaN.
std::optional<std::string> time_left_text(GstClockTime position, GstClockTime duration, double elapsed) {
    // Nothing can be extrapolated from no progress at all: the estimate would
    // be infinite and show as an absurd number of hours.
    if (!(elapsed >= 2.0) || !std::isfinite(elapsed) || position == 0 || !GST_CLOCK_TIME_IS_VALID(position) ||
        !GST_CLOCK_TIME_IS_VALID(duration))
        return tr("editor-eta-estimating");

    const double remaining = seconds(duration) * elapsed / seconds(position) - elapsed;
    std::uint64_t r = 0;
    // The comparison is against 2^64 as a double: casting a larger value to uint64 is undefined,
    // so it saturates instead.
    if (remaining >= 18446744073709551616.0)
        r = std::numeric_limits<std::uint64_t>::max();
    else if (remaining > 0.0)
        r = static_cast<std::uint64_t>(remaining);
    // A zero, negative or NaN remainder ends here, and the caller keeps its previous text.
    if (r == 0) return std::nullopt;

    const std::uint64_t hours = r / 3600;
    const std::uint64_t minutes = (r / 60) % 60;
    const std::uint64_t secs = r % 60;
    // From one hour up the seconds are dropped: r = 3725 gives 1 hour 2 minutes, and r = 7200
    // gives hours only.
    if (r >= 3600) {
        const std::string h = unit("editor-eta-unit-hours", "hours", hours);
        if (minutes == 0) return tr("editor-eta-hours", {{"hours", h}});
        return tr("editor-eta-hours-minutes",
                  {{"hours", h}, {"minutes", unit("editor-eta-unit-minutes", "minutes", minutes)}});
    }
    // Below an hour, less than a minute shows seconds, one whole minute shows minutes and seconds,
    // and more shows minutes only. For example, 150 s shows 2 minutes.
    const std::uint64_t whole_minutes = r / 60;
    if (whole_minutes == 0)
        return tr("editor-eta-seconds", {{"seconds", unit("editor-eta-unit-seconds", "seconds", secs)}});
    const std::string m = unit("editor-eta-unit-minutes", "minutes", minutes);
    if (whole_minutes == 1)
        return tr("editor-eta-minutes-seconds",
                  {{"minutes", m}, {"seconds", unit("editor-eta-unit-seconds", "seconds", secs)}});
    return tr("editor-eta-minutes", {{"minutes", m}});
}

// A duration of 0 with position 0 gives NaN and so 0; a position past the duration is capped at
// 100.
unsigned completed_percent(GstClockTime position, GstClockTime duration) {
    const double percent = seconds(position) / seconds(duration) * 100.0;
    if (std::isnan(percent) || percent <= 0.0) return 0;
    return static_cast<unsigned>(std::min(percent, 100.0));
}

std::string title_text(const RenderingState& s) {
    return std::visit(Overloaded{
                          [](const state::Extract&) { return tr("editor-header-state-extract"); },
                          [](const state::AnalyzeFiles&) { return tr("editor-header-state-analyze"); },
                          [](const state::Rendering& r) {
                              return tr("editor-header-state-rendering",
                                        {{"percent", double(completed_percent(r.position, r.duration))}});
                          },
                          [](const state::Finished&) { return tr("editor-header-state-finished"); },
                      },
                      s);
}

// NaN becomes 0 and the rest is clamped to [0, 1]; for example, 30 s of 120 s gives 0.25.
double progress_fraction(const RenderingState& s) {
    return std::visit(Overloaded{
                          [](const state::Extract&) { return 0.0; },
                          [](const state::AnalyzeFiles&) { return 0.0; },
                          [](const state::Rendering& r) {
                              const double fraction = seconds(r.position) / seconds(r.duration);
                              return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
                          },
                          [](const state::Finished&) { return 1.0; },
                      },
                      s);
}

void RenderingDialog::update(Input message, const ComponentSender<RenderingDialog>& sender) {
    // It is reset first, so only the inputs in this message that touch the bar themselves set it
    // again.
    skip_view_ = false;
    std::visit(Overloaded{
                   [&](rendering_input::PrivateMessage&) {
                       // While the job still runs, the button makes the state Finished and sends
                       // one Cancel. Once it is finished, the button only closes the window.
                       if (!std::holds_alternative<state::Finished>(state_)) {
                           state_ = state::Finished{};
                           sender.output(Cancel{});
                       }
                       close();
                   },
                   [&](rendering_input::ProcessedFiles& p) {
                       // The text depends on the stage. In any other state the previous eta_text_
                       // is written to the bar again.
                       const platform::fluent::Args args{{"file_number", double(p.file_number)},
                                                         {"n_files", double(p.n_files)}};
                       if (std::holds_alternative<state::Extract>(state_))
                           eta_text_ = tr("editor-eta-extracting-files", args);
                       else if (std::holds_alternative<state::AnalyzeFiles>(state_))
                           eta_text_ = tr("editor-eta-analyzing-files", args);
                       gtk_progress_bar_set_text(progress_.get(), eta_text_.c_str());
                       skip_view_ = true;
                   },
                   [&](rendering_input::PulseProgress&) {
                       gtk_progress_bar_pulse(progress_.get());
                       skip_view_ = true;
                   },
                   [&](rendering_input::State& s) { on_state(s.state); },
                   [&](rendering_input::Hide&) {
                       // Unlike the button, Hide closes the window without sending Cancel.
                       state_ = state::Finished{};
                       close();
                   },
               },
               message);
    guard_close();
}

void RenderingDialog::on_state(RenderingState s) {
    // The new state is stored first; each branch then sets the text that belongs to it.
    state_ = s;
    std::visit(Overloaded{
                   [&](const state::Extract&) {
                       // A fresh extraction clears the render clock, so the next job's estimate
                       // starts over.
                       rendering_start_.reset();
                       eta_text_ = tr("editor-eta-extracting");
                       present_ = true;
                   },
                   [&](const state::AnalyzeFiles&) {
                       eta_text_ = tr("editor-eta-analyzing");
                       // Analysis that follows a visible extraction only changes the bar text. If
                       // the window is hidden, it starts a new showing the same way Extract does.
                       if (gtk_widget_get_visible(GTK_WIDGET(window_.get()))) {
                           // The title keeps naming the extraction: both are the job's preparation.
                           gtk_progress_bar_set_text(progress_.get(), eta_text_.c_str());
                           skip_view_ = true;
                       } else {
                           rendering_start_.reset();
                           present_ = true;
                       }
                   },
                   [&](const state::Rendering& r) { estimate(r); },
                   [&](const state::Finished&) { eta_text_ = tr("editor-eta-finished"); },
               },
               s);
}

// The first Rendering report only starts the clock, so elapsed time counts from the first progress
// seen. Later reports keep the old text whenever time_left_text gives nothing.
void RenderingDialog::estimate(const state::Rendering& r) {
    const auto now = Clock::now();
    if (!rendering_start_) {
        rendering_start_ = now;
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - *rendering_start_).count();
    if (auto text = time_left_text(r.position, r.duration, elapsed)) eta_text_ = std::move(*text);
}

}  // namespace zyr_player::ui::editor::rendering_dialog
