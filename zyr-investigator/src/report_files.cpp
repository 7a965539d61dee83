// The files a report adds to the current run directory: "sysinfo.txt" and the
// captured output of external programs.
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/display/display.h"
#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "platform/log/log.h"
#include "platform/posix_file/posix_file.h"
#include "zyr-investigator/src/child_wait.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/paths.h"
#include "zyr-investigator/src/proc_dir.h"
#include "zyr-investigator/src/system_information.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::Status;

namespace zyr_investigator::misc {

namespace {

constexpr const char* kTarget = "zyr_investigator::misc";
// How long a program that is being ended gets to go on its own.
constexpr std::chrono::milliseconds kEndGrace{1000};

using platform::posix_file::Fd;
using platform::posix_file::write_all;

// Through the run directory's held descriptor, never a link: see proc_dir.h.
Result<Fd> open_for_appending(const std::string& name) {
    return proc_dir::open_in_run_dir(name, O_WRONLY | O_APPEND | O_CREAT);
}

Status append_system_information() {
    const std::string name = "sysinfo.txt";
    Result<Fd> file = open_for_appending(name);
    if (!file) {
        return std::move(file).error().context("Cannot create file " +
                                               proc_dir::in_single_quotes(proc_dir::run_dir() / name));
    }
    return write_all(file->get(), system_information::compose(system_information::read()));
}

// The errno behind a failed spawn, so the cause reads as the system's own error.
int errno_of_spawn_error(const GError* error) {
    if (error->domain != G_SPAWN_ERROR) return 0;
    switch (error->code) {
        case G_SPAWN_ERROR_NOENT: return ENOENT;
        case G_SPAWN_ERROR_ACCES: return EACCES;
        case G_SPAWN_ERROR_PERM: return EPERM;
        case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
        case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
        case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
        case G_SPAWN_ERROR_LOOP: return ELOOP;
        case G_SPAWN_ERROR_TXTBUSY: return ETXTBSY;
        case G_SPAWN_ERROR_IO: return EIO;
        case G_SPAWN_ERROR_NOMEM: return ENOMEM;
        case G_SPAWN_ERROR_ISDIR: return EISDIR;
        case G_SPAWN_ERROR_LIBBAD: return ELIBBAD;
        case G_SPAWN_ERROR_INVAL: return EINVAL;
        case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
        case G_SPAWN_ERROR_MFILE: return EMFILE;
        default: return 0;
    }
}

// Runs in the child between fork and exec: async-signal-safe calls only.
void lead_own_group(gpointer) { ::setpgid(0, 0); }

Status run_captured(const Command& command) {
    const std::string header = printable_form(command) + "\n";
    Result<Fd> out_fd = open_for_appending(command.program + "_stdout.txt");
    if (!out_fd) return std::move(out_fd).error();
    Fd out = std::move(*out_fd);
    if (Status written = write_all(out.get(), header); !written) return written;
    Result<Fd> err_fd = open_for_appending(command.program + "_stderr.txt");
    if (!err_fd) return std::move(err_fd).error();
    Fd err = std::move(*err_fd);
    if (Status written = write_all(err.get(), header); !written) return written;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    gchar** envp = g_get_environ();
    for (const auto& [name, value] : command.env) envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);

    const std::string quoted_program = platform::display::quoted(command.program);
    GPid pid = 0;
    GError* spawn_error = nullptr;
    // The child's own PATH is the one searched, so a PATH set for the command
    // takes effect. It leads a process group of its own, so that ending it also
    // ends what it started (gst-inspect-1.0 runs plug-in scanners); a group
    // other than the terminal's must not read the terminal, so its input is
    // /dev/null.
    const gboolean started = g_spawn_async_with_pipes_and_fds(
        nullptr, argv.data(), envp, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_DO_NOT_REAP_CHILD),
        lead_own_group, nullptr, -1, out.get(), err.get(), nullptr, nullptr, 0, &pid, nullptr, nullptr, nullptr,
        &spawn_error);
    g_strfreev(envp);
    if (!started) {
        const int errnum = errno_of_spawn_error(spawn_error);
        Error cause = errnum ? Error::from_errno(errnum) : Error(spawn_error->message);
        g_error_free(spawn_error);
        return std::move(cause).context("Cannot start " + quoted_program);
    }
    // Also from here, so that the group exists before any signal is sent to it,
    // whichever side runs first; this one fails harmlessly once the program runs.
    ::setpgid(pid, pid);
    child_wait::ChildWait child(pid);
    GCancellable* cancellable = g_cancellable_get_current();
    if (!child.until(command.time_limit, cancellable)) {
        const bool was_cancelled = cancellable && g_cancellable_is_cancelled(cancellable);
        child_wait::end_process_group(child, pid, kEndGrace);
        const std::string reason = was_cancelled ? quoted_program + " was ended because the report was cancelled"
                                                 : quoted_program + " was ended after its time limit of " +
                                                       std::to_string(command.time_limit->count()) + " ms";
        ZLOG_WARN(kTarget, reason);
        // In the capture itself, so that whoever reads the report sees why its output stops.
        if (Status noted = write_all(err.get(), "\n" + reason + "\n"); !noted) return noted;
    }
    g_spawn_close_pid(pid);
    return {};
}

}  // namespace

void write_system_information() {
    if (Status written = append_system_information(); !written)
        ZLOG_WARN(kTarget, "Cannot create system information: " + written.error().full());
}

std::string printable_form(const Command& command) {
    std::string out;
    for (const auto& [name, value] : command.env) out += name + "=" + platform::display::quoted(value) + " ";
    out += platform::display::quoted(command.program);
    for (const auto& arg : command.args) out += " " + platform::display::quoted(arg);
    return out;
}

void execute_command(const Command& command) {
    if (Status run = run_captured(command); !run) ZLOG_WARN(kTarget, "Cannot execute command: " + run.error().full());
}

}  // namespace zyr_investigator::misc
