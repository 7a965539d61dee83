// Per-user directories for a test that runs the program's modules in its own
// process: one temporary home for the whole process.
#pragma once

#include "tests/support/temp_dir.h"

namespace zyr_test {

// Made on first use, removed when the process exits.
const TempDir& process_home();

// Points HOME and XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME of this process
// at "home", "config", "data" and "cache" under process_home(). Call it before
// anything derives the per-user directories, which are read once.
void use_process_home();

}  // namespace zyr_test
