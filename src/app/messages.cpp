/*
 * Maps each AppState to its enumerator's name for logging; a value outside the enumeration falls
 * to the final return.
 */
#include "src/app/messages.h"

namespace zyr_player::app {

std::string_view app_state_name(AppState state) {
    switch (state) {
        case AppState::SwitchingToNext: return "SwitchingToNext";
        case AppState::SwitchingToPrevious: return "SwitchingToPrevious";
        case AppState::Stopped: return "Stopped";
        case AppState::Paused: return "Paused";
        case AppState::Playing: return "Playing";
        case AppState::Buffering: return "Buffering";
        case AppState::Error: return "Error";
    }
    // Reached only by a value no case lists, such as a cast integer.
    return "Stopped";
}

}  // namespace zyr_player::app
