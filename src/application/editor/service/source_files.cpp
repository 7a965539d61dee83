/*
 * Records a local file's device, inode, size and modification time from its URI, and later stats
 * each record's path again to catch a source that was replaced, resized, rewritten or removed.
 * note_source produces the SourceFile records that check_unchanged compares against; display_path
 * only turns a URI into a name for messages.
 */
#include "src/application/editor/service/source_files.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/gobj/ref.h"

namespace zyr_player::application::editor::service {

namespace {

// Whole nanoseconds, so two writes within the same second still differ: 5 s and 250 ns give
// 5000000250.
std::int64_t modified_ns(const struct stat& st) {
    return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

std::optional<SourceFile> note_source(const std::string& uri) {
    platform::gobj::OwnedString path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    if (!path) return std::nullopt;
    struct stat st {};
    // stat follows symlinks, so the record describes the file a reader opens, not the link to it.
    if (::stat(path.get(), &st) != 0) return std::nullopt;
    return SourceFile{path.get(), st.st_dev, st.st_ino, st.st_size, modified_ns(st)};
}

std::string display_path(const std::string& uri) {
    platform::gobj::OwnedString path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    return path ? std::string(path.get()) : uri;
}

platform::Status check_unchanged(const std::vector<SourceFile>& sources) {
    const char* context = "The rendered clip is not saved: a file it was made from changed while it was rendered";
    for (const SourceFile& noted : sources) {
        const std::string changed = "'" + noted.path.string() + "' changed";
        struct stat st {};
        if (::stat(noted.path.c_str(), &st) != 0)
            return platform::Error::from_errno(errno).context(changed + ": it is gone").context(context);
        std::string how;
        // Identity is compared first, then size, then time, so a file replaced by one of another
        // size is reported as replaced.
        if (st.st_dev != noted.device || st.st_ino != noted.inode)
            how = "another file took its name";
        else if (st.st_size != noted.size)
            how = "its size went from " + std::to_string(noted.size) + " to " + std::to_string(st.st_size) + " bytes";
        else if (modified_ns(st) != noted.modified_ns)
            how = "it was written to";
        if (!how.empty()) return platform::Error(changed + ": " + how).context(context);
    }
    return {};
}

}  // namespace zyr_player::application::editor::service
