/*
 * Creates a uniquely named directory with mkdtemp and removes it recursively on destruction,
 * ignoring every filesystem error there. read_file, write_file and tree_of read, write and
 * snapshot files, so a test can compare a directory before and after a run.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zyr_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zyr_test_XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so pattern then holds the
    // created path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Symlinked directories are skipped, so permissions are only widened inside the tree and
        // never on a link's target.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    // Parent directories are created first, so a test can write a file deep inside an empty tree.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> tree_of(const std::filesystem::path& dir) {
    std::vector<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = std::filesystem::relative(entry.path(), dir).string();
        tree.push_back(entry.is_regular_file() ? name + " = " + read_file(entry.path()) : name + "/");
    }
    // Sorting makes the snapshot independent of the order in which the directory is iterated.
    std::sort(tree.begin(), tree.end());
    return tree;
}

}  // namespace zyr_test
