#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zyr_test {

// A fresh directory under $TMPDIR, removed with everything in it when dropped.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
// Every path and file below `dir`, with the files' text, sorted: what a test
// compares to show that nothing was created, moved or deleted there.
std::vector<std::string> tree_of(const std::filesystem::path& dir);

}  // namespace zyr_test
