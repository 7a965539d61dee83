/*
 * Keeps the application's identity record and its project directories in once-only cells for the
 * whole process. init stores the record, stopping the process on a second call, then starts the
 * base localisation. get reads the record and stops the process if init has not run.
 * get_project_dirs derives the directories from that record on its first call, so it also needs
 * init to have run first.
 */
#include "zyr-base/src/about.h"

#include "platform/fatal/fatal.h"
#include "platform/once/once_cell.h"
#include "zyr-base/src/localization.h"
#include "zyr-base/src/misc.h"

namespace zyr_base::about {

namespace {

platform::OnceCell<About> g_about;
platform::OnceCell<ProjectDirs> g_dirs;

}  // namespace

std::string debug_form(const About& about) {
    return "About { qualifier: \"" + about.qualifier + "\", organization: \"" + about.organization +
           "\", app_name: \"" + about.app_name + "\", binary_name: \"" + about.binary_name + "\", version: \"" +
           about.version + "\" }";
}

void init(std::string qualifier, std::string organization, std::string app_name, std::string binary_name,
          std::string version) {
    About about{std::move(qualifier), std::move(organization), std::move(app_name), std::move(binary_name),
                std::move(version)};
    // Built before the move, because set takes `about` and the fatal message must still show the
    // rejected values.
    const std::string rejected = debug_form(about);
    if (!g_about.set(std::move(about))) platform::fatal("Already initialized: " + rejected);
    localization::init();
}

const About& get() {
    const About* about = g_about.get();
    if (!about) platform::fatal("Initialize first");
    return *about;
}

const ProjectDirs& get_project_dirs() {
    return g_dirs.get_or_init([] {
        auto dirs = misc::project_dirs(get());
        if (!dirs) platform::fatal("Cannot determine project directories");
        return *dirs;
    });
}

}  // namespace zyr_base::about
