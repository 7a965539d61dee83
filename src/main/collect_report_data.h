// The program's report hook: what every report of the create-report dialog
// adds to the current run directory.
#pragma once

namespace zyr_player {

// Writes "sysinfo.txt" and captures "gst-inspect-1.0 -a" into the current run
// directory; the inspection is ended after a minute (or the limit that
// ZYR_REPORT_COMMAND_TIMEOUT_MS sets). Failures are logged.
void collect_report_data();

}  // namespace zyr_player
