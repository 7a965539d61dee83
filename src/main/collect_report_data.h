// The program's report hook: what every report of the create-report dialog
// adds to the current run directory.
#pragma once

namespace zyr_player {

// Writes "sysinfo.txt" and captures "gst-inspect-1.0 -a" into the current run
// directory. Failures are logged.
void collect_report_data();

}  // namespace zyr_player
