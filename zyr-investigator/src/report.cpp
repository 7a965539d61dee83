// Report archives of the run directories, their export and the move to the trash.
#include <gio/gio.h>

#include <iostream>
#include <map>
#include <optional>
#include <system_error>

#include "platform/display/display.h"
#include "platform/gobj/ref.h"
#include "platform/log/log.h"
#include "platform/posix_file/directory.h"
#include "platform/posix_file/posix_file.h"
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

Result<std::vector<fs::path>> failed_runs() {
    std::vector<fs::path> runs;
    for (const fs::path& dir : failed_run_dirs()) {
        if (Status listed = list_runs(dir, RunsIn::Failed, runs); !listed) return std::move(listed).error();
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
    const fs::path target = platform::posix_file::resolve_destination(archive);
    for (const fs::path& dir : {proc_path(), failed_path()}) {
        const fs::path resolved = fs::weakly_canonical(dir, ec);
        if (!ec && is_within(target, resolved)) {
            return Error("An archive cannot be written inside the run directories in '" + resolved.string() + "'")
                .context("Cannot create archive '" + archive.string() + "'");
        }
    }
    return {};
}

// The runs among `entries` that this process may archive now, each claimed
// until `claims` is dropped. A run another report or export is archiving is
// left to it; one that cannot be opened is left out, and kept, with a Warn record.
std::vector<fs::path> claim_runs(const std::vector<fs::path>& entries, ClaimMode mode, std::vector<Claim>& claims) {
    std::vector<fs::path> claimed;
    for (const fs::path& entry : entries) {
        Result<Claim> claim = claim_entry(entry, mode);
        if (!claim) {
            ZLOG_WARN(kTarget, "Left " + platform::display::quoted(entry.string()) +
                                   " out of the archive: " + claim.error().joined());
            continue;
        }
        if (claim->state == Claim::State::Busy)
            ZLOG_INFO(kTarget, "Left " + platform::display::quoted(entry.string()) +
                                   " out of the archive: another report or export is archiving it");
        if (claim->state != Claim::State::Held) continue;
        claimed.push_back(entry);
        claims.push_back(std::move(*claim));
    }
    return claimed;
}

// Deletes the archived failed runs; a run that the archive does not hold whole
// stays, and so does one that cannot be deleted (with a Warn record each): the
// archive is written, and the next export tries again. Each goes through a
// descriptor of its folder and only while it is the run claimed (`claims`,
// from `first` on, in the order of `runs`): a link put in place of
// "proc_failed" or of a run since the listing leads nothing of the user's away.
void remove_archived(const std::vector<fs::path>& runs, const std::vector<bool>& complete,
                     const std::vector<Claim>& claims, size_t first) {
    std::map<fs::path, Result<platform::posix_file::Fd>> folders;
    for (size_t i = 0; i < runs.size(); ++i) {
        const fs::path& run = runs[i];
        if (!complete[first + i]) {
            ZLOG_WARN(kTarget, "Not every file of " + in_single_quotes(run) + " went into the archive; it is kept");
            continue;
        }
        const fs::path dir = run.parent_path();
        auto folder = folders.find(dir);
        if (folder == folders.end()) folder = folders.emplace(dir, open_run_folder(dir)).first;
        Status removed = folder->second ? remove_claimed_run(folder->second->get(), run, claims[first + i])
                                        : Status(Error(folder->second.error().joined()));
        if (!removed)
            ZLOG_WARN(kTarget,
                      std::move(removed).error().context("Cannot remove directory " + in_single_quotes(run)).full());
    }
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
    if (ReportCallback callback = report_callback()) callback();
    // Runs under "proc" are only read; the failed runs are deleted once archived.
    std::vector<fs::path> entries;
    if (Status listed = list_runs(proc_path(), RunsIn::Proc, entries); !listed) return listed;
    std::vector<Claim> claims;
    std::vector<fs::path> dirs = claim_runs(entries, ClaimMode::Shared, claims);
    const size_t first_failed = dirs.size();
    Result<std::vector<fs::path>> failed = failed_runs();
    if (!failed) return std::move(failed).error();
    const std::vector<fs::path> claimed_failed = claim_runs(*failed, ClaimMode::Exclusive, claims);
    dirs.insert(dirs.end(), claimed_failed.begin(), claimed_failed.end());
    Result<std::vector<bool>> complete = report_archive::archive_dirs(dirs, archive, run_dir());
    if (!complete) return std::move(complete).error();
    remove_archived(claimed_failed, *complete, claims, first_failed);
    return {};
}

Status export_bug_report(const fs::path& archive) {
    if (Status checked = check_destination(archive); !checked) return checked;
    Result<std::vector<fs::path>> failed = failed_runs();
    if (!failed) return std::move(failed).error();
    std::vector<Claim> claims;
    const std::vector<fs::path> claimed = claim_runs(*failed, ClaimMode::Exclusive, claims);
    if (claimed.empty()) {
        std::cout << localization::tr("no-bug-reports") << std::endl;
        return {};
    }
    Result<std::vector<bool>> complete = report_archive::archive_dirs(claimed, archive, run_dir());
    if (!complete) return std::move(complete).error();
    remove_archived(claimed, *complete, claims, 0);
    std::cout << localization::tr("bug-report-written-to", {{"file_name", as_text(archive)}}) << std::endl;
    return {};
}

Status move_failed_runs_to_trash() {
    std::optional<Error> first_failure;
    for (const fs::path& dir : failed_run_dirs()) {
        std::vector<fs::path> runs;
        if (Status listed = list_runs(dir, RunsIn::Failed, runs); !listed) return listed;
        for (const fs::path& run : runs) {
            // One being archived elsewhere is deleted there. One that cannot be
            // opened is moved if the system lets it: nobody can be reading it.
            Result<Claim> claim = claim_entry(run, ClaimMode::Exclusive);
            if (claim && claim->state != Claim::State::Held) continue;
            auto file = platform::gobj::Ref<GFile>::take(g_file_new_for_path(run.c_str()));
            GError* error = nullptr;
            if (g_file_trash(file.get(), nullptr, &error)) continue;
            Error failure = platform::gobj::error_from(error).context("Cannot move failed executions to trash");
            ZLOG_WARN(kTarget, "Cannot move " + in_single_quotes(run) + " to the trash: " + failure.chain().back());
            if (!first_failure) first_failure = std::move(failure);
        }
    }
    if (first_failure) return std::move(*first_failure);
    return {};
}

}  // namespace zyr_investigator::proc_dir
