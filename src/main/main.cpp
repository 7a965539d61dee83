// The start-up sequence of the whole program and its two exits.
#include "platform/error/error.h"
#include "platform/fatal/fatal.h"
#include "src/localization/localization.h"
#include "zyr-base/src/about.h"

namespace {

using platform::Status;

Status run(int argc, char** argv) {
    zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", "3.2.0");
    const auto& dirs = zyr_base::about::get_project_dirs();
    (void)dirs;
    zyr_player::localization::localization_loader();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    platform::install_terminate_handler();
    Status status = run(argc, argv);
    return status.ok() ? 0 : 1;
}
