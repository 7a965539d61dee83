/*
 * Keeps one process-wide TempDir in a function-local static and points HOME and three XDG
 * variables at subfolders that are not created here.
 */
#include "tests/support/process_home.h"

#include <cstdlib>

namespace zyr_test {

const TempDir& process_home() {
    static TempDir dir;
    return dir;
}

void use_process_home() {
    setenv("HOME", (process_home() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (process_home() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (process_home() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (process_home() / "cache").c_str(), 1);
}

}  // namespace zyr_test
