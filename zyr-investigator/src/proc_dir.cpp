#include "zyr-investigator/src/proc_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string_view>
#include <system_error>

#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "platform/log/log.h"
#include "platform/once/once_cell.h"
#include "platform/posix_file/directory.h"
#include "platform/posix_file/posix_file.h"
#include "zyr-base/src/misc.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/paths.h"
#include "zyr-investigator/src/proc_lock.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::Status;

namespace zyr_investigator::proc_dir {

namespace {

constexpr const char* kTarget = "zyr_investigator::proc_dir";
constexpr size_t kKeptFailedRuns = 20;
constexpr std::string_view kDeadRunText =
    "The program run was aborted unexpectedly.\n"
    "This behavior is typically caused by a SIGKILL, but it can also be the result of a program crash or "
    "immediate termination.";

platform::OnceCell<fs::path> g_proc_path;
platform::OnceCell<fs::path> g_failed_path;
platform::OnceCell<fs::path> g_run_dir;
platform::OnceCell<std::vector<fs::path>> g_failed_run_dirs;
platform::OnceCell<ReportCallback> g_report_callback;
platform::OnceCell<RunNameInUse> g_run_name_in_use;
// The open handle that holds this run's lock; never closed, the lock ends with the process.
int g_run_lock_fd = -1;
// This run's directory, held from its creation on; never closed. Everything the
// run creates, appends to or removes in it goes through this descriptor, so a
// link put in the directory's place later leads nothing of the run's elsewhere.
int g_run_dir_fd = -1;
// The Warn records of the start-up, kept while the current run directory is
// being created: logging starts only afterwards, inside that directory.
std::mutex g_warnings_mutex;
bool g_keeping_warnings = false;
std::vector<std::string> g_kept_warnings;

using platform::posix_file::Fd;
using platform::posix_file::flock_retrying;
using platform::posix_file::open_retrying;
using platform::posix_file::write_all;

Error os_error(const std::error_code& ec) { return Error::from_errno(ec.value()); }

// "_1", "_2", ... (move_failed_run): no leading zero.
bool is_failed_name_number(std::string_view rest) {
    return rest.size() >= 2 && rest[0] == '_' && rest[1] != '0' &&
           std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_run_name(std::string_view name, RunsIn where) {
    if (zyr_base::misc::is_run_name(name)) return true;
    if (where == RunsIn::Proc) return false;
    // A name taken in "proc_failed" got a number of its own behind either form.
    const size_t number = name.rfind('_');
    return number != std::string_view::npos && is_failed_name_number(name.substr(number)) &&
           zyr_base::misc::is_run_name(name.substr(0, number));
}

bool is_link(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Why "proc" or "proc_failed" is not used when it is a link: whatever it leads
// to is someone else's, and runs are created, moved and deleted in it.
constexpr const char* kLinkNeverFollowed = "it is a symbolic link, which is never followed";

void warn_not_a_run(const fs::path& entry) {
    const bool link = is_link(entry);
    warn("Left " + in_single_quotes(entry) +
         " where it is: " + (link ? "a symbolic link is never followed" : "it is not a run directory"));
}

std::string local_start_time() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H_%M_%S", &local);
    return text;
}

// Opens (creating, truncating) and locks "run.lock" in the directory of `dir`
// (at `path`) exclusively, failing at once when another process holds it.
Result<int> lock_file(int dir, const fs::path& path) {
    Fd fd = platform::posix_file::open_at(dir, path.filename(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd.get() < 0) return Error::from_errno(errno).context("Cannot create file " + in_single_quotes(path));
    if (flock_retrying(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return Error::from_errno(errno).context("Cannot lock exclusive file " + in_single_quotes(path));
    return fd.release();
}

void write_dead_run_report(const fs::path& run) {
    const fs::path report = run / "exit_report.txt";
    // Created only where nothing is: an existing report (the run said what
    // happened itself) stays, whatever kind of file it is.
    Fd fd(open_retrying(report.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        if (errno != EEXIST) warn(Error::from_errno(errno).full());
        return;
    }
    if (Status written = write_all(fd.get(), kDeadRunText); !written) warn(written.error().full());
}

// rename() that never replaces what is at `to` (an empty directory there would
// be replaced silently); EEXIST when something is there.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: checked first instead.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

Status move_failed_run(const fs::path& run, const fs::path& failed) {
    const fs::path name = run.filename();
    if (name.empty()) platform::fatal("Cannot get name of path '" + platform::display::quoted(run.string()) + "'");
    // Two runs of one second may both have failed: the later one gets a number
    // instead of failing the move.
    fs::path target = failed / name;
    int rc;
    for (int n = 1; (rc = rename_no_replace(run, target)) != 0 && errno == EEXIST; ++n)
        target = failed / (name.string() + "_" + std::to_string(n));
    if (rc != 0) {
        return Error::from_errno(errno).context("Cannot move failed run data directory from " + in_single_quotes(run) +
                                                " to " + in_single_quotes(target));
    }
    return {};
}

bool is_regular_file(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `path` itself (not what a link points to) is a regular file; an entry
// that cannot be examined counts as one, so its open error is reported.
bool is_regular_file_itself(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// Claims a dead run for its move: a report reading it keeps it where it is
// for now. Answers whether the claim is held (in `claim`).
bool claim_for_move(const fs::path& run, Claim& claim) {
    Result<Claim> claimed = claim_entry(run, ClaimMode::Exclusive);
    if (!claimed) {
        warn(std::move(claimed).error().context("Cannot lock run directory " + in_single_quotes(run)).full());
        return false;
    }
    claim = std::move(*claimed);
    return claim.state == Claim::State::Held;
}

void move_dead_run(const fs::path& run, const fs::path& failed) {
    const fs::path lock_path = run / "run.lock";
    // Never blocking and never following a link: a FIFO in place of the lock
    // file would otherwise hang this start, and every later one behind it.
    Fd lock(open_retrying(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    const int open_errno = lock.get() < 0 ? errno : 0;
    if (open_errno != 0 && open_errno != ENOENT && is_regular_file_itself(lock_path)) {
        // Whether it still runs cannot be told: left alone.
        warn(Error::from_errno(open_errno).context("Cannot open lock file " + in_single_quotes(lock_path)).full());
        return;
    }
    const bool locked_by_nobody = lock.get() < 0 || !is_regular_file(lock.get());
    // Held by a live process (or unlockable): not ours to touch.
    if (!locked_by_nobody && flock_retrying(lock.get(), LOCK_EX | LOCK_NB) != 0) return;
    Claim claim;
    if (!claim_for_move(run, claim)) return;
    // An export or a report killed while its archive had a hidden name beside the destination.
    for (const fs::path& file : platform::posix_file::remove_recorded(run))
        warn("Removed the unfinished file " + in_single_quotes(file) + " of the dead run " + in_single_quotes(run));
    // Killed before its lock file existed, or no run ever locked what is there:
    // nothing to say about how it ended.
    if (!locked_by_nobody) write_dead_run_report(run);
    if (Status moved = move_failed_run(run, failed); !moved) warn(moved.error().full());
}

fs::path create_run_dir() {
    const fs::path& proc = proc_path();
    create_dir(proc);
    {
        std::lock_guard lock(g_warnings_mutex);
        g_keeping_warnings = true;
    }
    // Held until the run is locked and the failed runs are pruned, so that two
    // starts never sweep or prune at once. Reports and exports never hold it.
    Result<Fd> start_lock = lock_proc_dir();
    if (!start_lock) platform::fatal("Cannot lock directory: " + start_lock.error().full());

    // Swept before this run's directory exists, so a dead run of the same second
    // is moved aside instead of being taken over and deleted at exit.
    move_failed_runs(proc, failed_path());

    const RunNameInUse* in_use = g_run_name_in_use.get();
    Result<fs::path> run = create_free_run_dir(proc, local_start_time(), in_use ? *in_use : nullptr);
    if (!run) platform::fatal(run.error().message());
    // Held before anything goes into it: this start made it a moment ago, under the lock of "proc".
    Fd held = platform::posix_file::open_directory(*run);
    if (held.get() < 0)
        platform::fatal("Cannot create directory " + platform::display::quoted(run->string()) + ": " +
                        Error::from_errno(errno).full());
    g_run_dir_fd = held.release();
    Result<int> run_lock = lock_file(g_run_dir_fd, *run / "run.lock");
    if (!run_lock) platform::fatal("Cannot lock directory: " + run_lock.error().full());
    g_run_lock_fd = *run_lock;

    if (Status cleaned = cleanup_failed_runs(failed_path()); !cleaned)
        platform::fatal("Cannot cleanup failed runs: " + cleaned.error().full());
    {
        std::lock_guard lock(g_warnings_mutex);
        g_keeping_warnings = false;
    }
    return *run;
}

// This run's directory as it is at the run's end.
struct RunDirNow {
    enum class State {
        Own,     // still the directory this run locked, held by `proc` and `run`
        Gone,    // nothing at its name any more
        NotOwn,  // something else, or reached only through a link: `why`
    };
    State state = State::Gone;
    Fd proc;
    Fd run;
    std::string why;
};

// Opens "proc" and the run directory in it without following a link, and
// checks that the lock file there is the one this run holds: whatever has
// taken the place of either since the start is someone else's, and nothing is
// written into it or deleted from it.
RunDirNow open_run_dir_now(const fs::path& run) {
    using platform::posix_file::is_symlink_at;
    using platform::posix_file::open_directory;
    RunDirNow now;
    const auto refused = [&](const fs::path& what, int error) {
        if (error == ENOENT) return;
        now.state = RunDirNow::State::NotOwn;
        now.why = is_symlink_at(what) ? in_single_quotes(what) + " is a symbolic link, which is never followed"
                                      : Error::from_errno(error).context(in_single_quotes(what)).joined();
    };
    now.proc = open_directory(run.parent_path());
    if (now.proc.get() < 0) {
        refused(run.parent_path(), errno);
        return now;
    }
    now.run = open_directory(run.filename(), now.proc.get());
    if (now.run.get() < 0) {
        refused(run, errno);
        return now;
    }
    struct stat held {};
    struct stat there {};
    if (::fstat(g_run_lock_fd, &held) != 0 || ::fstatat(now.run.get(), "run.lock", &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_dev != there.st_dev || held.st_ino != there.st_ino) {
        now.state = RunDirNow::State::NotOwn;
        now.why = "it is no longer this run's directory";
        return now;
    }
    now.state = RunDirNow::State::Own;
    return now;
}

Result<bool> has_panic_file(const fs::path& entry) {
    std::error_code ec;
    if (!fs::is_directory(entry, ec)) return false;
    fs::directory_iterator it(entry, ec);
    bool found = false;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (it->path().extension() == ".panic" && fs::is_regular_file(it->path(), type_ec)) found = true;
    }
    // Removed meanwhile (archived by a report elsewhere): no failed run any more.
    if (ec == std::errc::no_such_file_or_directory) return false;
    if (ec) return os_error(ec).context(cannot_list(entry));
    return found;
}

}  // namespace

std::string in_single_quotes(const fs::path& path) { return "'" + path.string() + "'"; }

std::string cannot_list(const fs::path& dir) { return "Cannot list directory " + in_single_quotes(dir); }

bool is_run(const fs::path& entry, RunsIn where) {
    struct stat st {};
    return is_run_name(entry.filename().string(), where) && ::lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status list_runs(const fs::path& dir, RunsIn where, std::vector<fs::path>& out) {
    // Made a link after this start checked it: nothing in it is taken for a run.
    if (is_link(dir)) return Error(cannot_list(dir) + ": " + kLinkNeverFollowed);
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (is_run(it->path(), where))
            out.push_back(it->path());
        else
            warn_not_a_run(it->path());
    }
    if (ec) return os_error(ec).context(cannot_list(dir));
    return {};
}

Result<Fd> open_run_folder(const fs::path& dir) {
    Fd folder = platform::posix_file::open_directory(dir);
    if (folder.get() >= 0) return folder;
    if (platform::posix_file::is_symlink_at(dir)) return Error(cannot_list(dir) + ": " + kLinkNeverFollowed);
    return Error::from_errno(errno).context(cannot_list(dir));
}

Status remove_claimed_run(int folder, const fs::path& run, const Claim& claim) {
    // Held without a descriptor: nothing to read there, so no run (a link put there since the listing).
    if (claim.fd.get() < 0) return Error("it is no longer a run directory");
    return platform::posix_file::remove_held_tree(folder, run.filename(), claim.fd.get());
}

Status cleanup_failed_runs(const fs::path& dir) {
    // Held first: the runs are claimed and removed through it, so "proc_failed"
    // made a link at any point from here on leads nothing into the user's folder.
    Result<Fd> folder = open_run_folder(dir);
    if (!folder) return std::move(folder).error();
    std::vector<fs::path> entries;
    if (Status listed = list_runs(dir, RunsIn::Failed, entries); !listed) return listed;
    if (entries.size() <= kKeptFailedRuns) return {};
    const fs::path held = platform::posix_file::path_through(folder->get());
    std::stable_sort(entries.begin(), entries.end());
    const size_t excess = entries.size() - kKeptFailedRuns;
    for (size_t i = 0; i < excess; ++i) {
        // One that cannot go stays: failing here would stop every later start,
        // and the newest twenty are kept anyway.
        const std::string context = "Cannot remove directory " + in_single_quotes(entries[i]);
        // What cannot be opened is never removed on a guess; what a report or an
        // export elsewhere is archiving is theirs to delete.
        Result<Claim> claim = claim_entry(held / entries[i].filename(), ClaimMode::Exclusive);
        if (!claim) {
            warn(std::move(claim).error().context(context).full());
            continue;
        }
        if (claim->state != Claim::State::Held) continue;
        if (Status removed = remove_claimed_run(folder->get(), entries[i], *claim); !removed)
            warn(std::move(removed).error().context(context).full());
    }
    return {};
}

void move_failed_runs(const fs::path& proc, const fs::path& failed) {
    // Whatever a link in its place leads to is someone else's. A start stops
    // before this at such a link (create_dir); one made since is left alone too.
    if (is_link(proc)) {
        warn("Swept no runs in " + in_single_quotes(proc) + ": " + kLinkNeverFollowed);
        return;
    }
    std::error_code ec;
    fs::directory_iterator it(proc, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path run = it->path();
        if (is_run(run, RunsIn::Proc))
            move_dead_run(run, failed);
        else
            warn_not_a_run(run);
    }
    // What was not listed stays for a later start; this one goes on.
    if (ec) warn(os_error(ec).context("Cannot list directories in " + in_single_quotes(proc)).full());
}

Result<fs::path> create_free_run_dir(const fs::path& proc, const std::string& name, RunNameInUse in_use) {
    // Names of one second sort after the plain name ("_" before any digit of a
    // later second) and among themselves by their fixed-width number.
    constexpr int kMaxSuffix = 999;
    for (int n = 0; n <= kMaxSuffix; ++n) {
        std::string candidate = name;
        if (n > 0) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "_%03d", n);
            candidate += suffix;
        }
        // Starts take turns here (lock_proc_dir), and a run makes its kept log
        // while its directory holds the name: a name free of both stays free.
        if (in_use && in_use(candidate)) continue;
        const fs::path run = proc / candidate;
        if (::mkdir(run.c_str(), 0777) == 0) return run;
        if (errno != EEXIST) {
            return Error("Cannot create directory " + platform::display::quoted(run.string()) + ": " +
                         Error::from_errno(errno).full());
        }
    }
    return Error("Cannot create directory " + platform::display::quoted((proc / name).string()) + ": " +
                 Error::from_errno(EEXIST).full());
}

void warn(const std::string& message) {
    {
        std::lock_guard lock(g_warnings_mutex);
        if (g_keeping_warnings) {
            g_kept_warnings.push_back(message);
            return;
        }
    }
    ZLOG_WARN(kTarget, message);
}

void log_start_up_warnings() {
    std::vector<std::string> kept;
    {
        std::lock_guard lock(g_warnings_mutex);
        kept = std::exchange(g_kept_warnings, {});
    }
    for (const std::string& message : kept) ZLOG_WARN(kTarget, message);
}

void create_dir(const fs::path& path) {
    // As for a file in its place: the start stops and names it.
    if (is_link(path))
        platform::fatal("Cannot create directory " + platform::display::quoted(path.string()) + ": " +
                        kLinkNeverFollowed);
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        platform::fatal("Cannot create directory " + platform::display::quoted(path.string()) + ": " +
                        os_error(ec).full());
    }
}

const fs::path& proc_path() {
    return g_proc_path.get_or_init([] { return misc::base_dir() / "proc"; });
}

const fs::path& failed_path() {
    return g_failed_path.get_or_init([] {
        fs::path dir = misc::base_dir() / "proc_failed";
        create_dir(dir);
        return dir;
    });
}

std::vector<fs::path> failed_run_dirs() {
    return g_failed_run_dirs.get_or_init([] { return std::vector<fs::path>{failed_path()}; });
}

ReportCallback report_callback() {
    const ReportCallback* callback = g_report_callback.get();
    return callback ? *callback : nullptr;
}

const fs::path& run_dir() { return g_run_dir.get_or_init(create_run_dir); }

int run_dir_fd() {
    (void)run_dir();
    return g_run_dir_fd;
}

const fs::path& held_run_dir() {
    static const fs::path path = platform::posix_file::path_through(run_dir_fd());
    return path;
}

fs::path held_run_dir_for_child() { return platform::posix_file::path_through_for_child(run_dir_fd()); }

Result<Fd> open_in_run_dir(const std::string& name, int flags) {
    Fd fd = platform::posix_file::open_at(run_dir_fd(), name, flags, 0666);
    if (fd.get() < 0) return Error::from_errno(errno);
    return fd;
}

Status remove_in_run_dir(const std::string& name) {
    if (::unlinkat(run_dir_fd(), name.c_str(), 0) == 0 || errno == ENOENT) return {};
    return Error::from_errno(errno);
}

void set_report_callback(ReportCallback callback) {
    if (!g_report_callback.set(callback)) platform::fatal("The report callback is already registered");
}

void set_run_name_in_use(RunNameInUse in_use) {
    if (!g_run_name_in_use.set(in_use)) platform::fatal("The run name check is already registered");
}

Result<bool> has_failed_runs() {
    bool found = false;
    for (const fs::path& dir : failed_run_dirs()) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // What is not a run is left alone; the start's pruning names it.
            if (!is_run(it->path(), RunsIn::Failed)) continue;
            Result<bool> panic = has_panic_file(it->path());
            if (!panic) {
                // Whatever it holds, only a report, an export or the trash can
                // deal with it, and those are offered only for failed runs.
                warn(std::move(panic).error().full());
                found = true;
                continue;
            }
            found = found || *panic;
        }
        if (ec) return os_error(ec).context(cannot_list(dir));
    }
    return found;
}

Status finish_run() {
    // Pruned first: should that fail, the error exit still has this run's
    // directory to write its report into.
    if (Status cleaned = cleanup_failed_runs(failed_path()); !cleaned) {
        if (!is_link(failed_path())) return cleaned;
        // Made a link while this run went on: nothing is pruned through it,
        // and the run ends as it would have.
        warn("Pruned no failed runs in " + in_single_quotes(failed_path()) + ": " + kLinkNeverFollowed);
    }
    const fs::path* run = g_run_dir.get();
    if (!run) return {};
    RunDirNow now = open_run_dir_now(*run);
    if (now.state == RunDirNow::State::NotOwn) {
        warn("Left " + in_single_quotes(*run) + " where it is: " + now.why);
        return {};
    }
    if (now.state == RunDirNow::State::Gone) return {};
    return platform::posix_file::remove_tree(now.proc.get(), run->filename())
        .context("Cannot remove directory " + in_single_quotes(*run));
}

void write_exit_report(const Error& error) {
    RunDirNow now = open_run_dir_now(run_dir());
    Fd fd;
    if (now.state == RunDirNow::State::Own) {
        fd = Fd(
            ::openat(now.run.get(), "exit_report.txt", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    } else if (now.state == RunDirNow::State::Gone) {
        errno = ENOENT;
    }
    if (fd.get() < 0) {
        Error cause = now.state == RunDirNow::State::NotOwn ? Error(now.why) : Error::from_errno(errno);
        ZLOG_WARN(kTarget, std::move(cause).context("Cannot open report file").full());
        return;
    }
    const std::string text = "The program run exited with error:\n" + error.full() + "\n";
    if (Status written = write_all(fd.get(), text); !written)
        ZLOG_WARN(kTarget, std::move(written).error().context("Cannot write report file").full());
}

}  // namespace zyr_investigator::proc_dir
