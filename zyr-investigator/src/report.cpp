// Report archives of the run directories, their export and the move to the trash.
#include <gio/gio.h>

#include <iostream>
#include <system_error>

#include "platform/gobj/ref.h"
#include "platform/log/log.h"
#include "zyr-investigator/src/archive_file.h"
#include "zyr-investigator/src/localization.h"
#include "zyr-investigator/src/paths.h"
#include "zyr-investigator/src/proc_dir.h"
#include "zyr-investigator/src/proc_lock.h"
#include "zyr-investigator/src/report_archive.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::Status;

namespace zyr_investigator::proc_dir {

namespace {

constexpr const char* kTarget = "zyr_investigator::proc_dir";

Status collect_entries(const fs::path& dir, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(it->path());
    if (ec) return Error::from_errno(ec.value()).context(cannot_list(dir));
    return {};
}

Result<std::vector<fs::path>> failed_runs() {
    std::vector<fs::path> runs;
    for (const fs::path& dir : failed_run_dirs()) {
        if (Status listed = collect_entries(dir, runs); !listed) return std::move(listed).error();
    }
    return runs;
}

bool is_within(const fs::path& path, const fs::path& dir) {
    auto [dir_end, path_end] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    return dir_end == dir.end();
}

// An archive written into the directories it collects would archive and delete
// itself, or be swept away as a failed run. Checked where the write lands, so
// a link pointing into them (even one whose target does not exist yet) is refused too.
Status check_destination(const fs::path& archive) {
    std::error_code ec;
    const fs::path target = archive_file::resolve_destination(archive);
    for (const fs::path& dir : {proc_path(), failed_path()}) {
        const fs::path resolved = fs::weakly_canonical(dir, ec);
        if (!ec && is_within(target, resolved)) {
            return Error("An archive cannot be written inside the run directories in '" + resolved.string() + "'")
                .context("Cannot create archive '" + archive.string() + "'");
        }
    }
    return {};
}

// Deletes the archived failed runs; a run that the archive does not hold whole stays.
Status remove_archived(const std::vector<fs::path>& runs, const std::vector<bool>& complete, size_t first) {
    for (size_t i = 0; i < runs.size(); ++i) {
        const fs::path& run = runs[i];
        if (!complete[first + i]) {
            ZLOG_WARN(kTarget, "Not every file of " + in_single_quotes(run) + " went into the archive; it is kept");
            continue;
        }
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(run, ec))) {
            fs::remove(run, ec);
            if (ec) return Error::from_errno(ec.value()).context("Cannot remove file " + in_single_quotes(run));
        } else {
            fs::remove_all(run, ec);
            if (ec) return Error::from_errno(ec.value()).context("Cannot remove directory " + in_single_quotes(run));
        }
    }
    return {};
}

std::string as_text(const fs::path& path) {
    gchar* valid = g_utf8_make_valid(path.c_str(), -1);
    std::string text = valid;
    g_free(valid);
    return text;
}

}  // namespace

Status create_report(const fs::path& archive) {
    if (Status checked = check_destination(archive); !checked) return checked;
    // The hook writes only into this run's directory, and its command can take
    // a while: starts elsewhere need not wait for it.
    if (ReportCallback callback = report_callback()) callback();
    // A second report or an export in the meantime finds only what this one leaves.
    Result<posix_file::Fd> lock = lock_proc_dir();
    if (!lock) return std::move(lock).error();
    std::vector<fs::path> dirs;
    if (Status listed = collect_entries(proc_path(), dirs); !listed) return listed;
    const size_t first_failed = dirs.size();
    Result<std::vector<fs::path>> failed = failed_runs();
    if (!failed) return std::move(failed).error();
    dirs.insert(dirs.end(), failed->begin(), failed->end());
    Result<std::vector<bool>> complete = report_archive::archive_dirs(dirs, archive);
    if (!complete) return std::move(complete).error();
    return remove_archived(*failed, *complete, first_failed);
}

Status export_bug_report(const fs::path& archive) {
    if (Status checked = check_destination(archive); !checked) return checked;
    Result<posix_file::Fd> lock = lock_proc_dir();
    if (!lock) return std::move(lock).error();
    Result<std::vector<fs::path>> failed = failed_runs();
    if (!failed) return std::move(failed).error();
    if (failed->empty()) {
        std::cout << localization::tr("no-bug-reports") << std::endl;
        return {};
    }
    Result<std::vector<bool>> complete = report_archive::archive_dirs(*failed, archive);
    if (!complete) return std::move(complete).error();
    if (Status removed = remove_archived(*failed, *complete, 0); !removed) return removed;
    std::cout << localization::tr("bug-report-written-to", {{"file_name", as_text(archive)}}) << std::endl;
    return {};
}

Status move_failed_runs_to_trash() {
    for (const fs::path& dir : failed_run_dirs()) {
        std::vector<fs::path> runs;
        if (Status listed = collect_entries(dir, runs); !listed) return listed;
        for (const fs::path& run : runs) {
            auto file = platform::gobj::Ref<GFile>::take(g_file_new_for_path(run.c_str()));
            GError* error = nullptr;
            if (!g_file_trash(file.get(), nullptr, &error))
                return platform::gobj::error_from(error).context("Cannot move failed executions to trash");
        }
    }
    return {};
}

}  // namespace zyr_investigator::proc_dir
