/*
 * Holds the embedded files as path and text pairs. get turns backslashes into slashes, searches
 * linearly for an exact path match and returns the stored view.
 */
#include <algorithm>

#include "platform/fluent/fluent.h"

namespace platform::fluent {

ResourceSet::ResourceSet(std::vector<std::pair<std::string, std::string_view>> files) : files_(std::move(files)) {}

std::optional<std::string_view> ResourceSet::get(std::string_view path) const {
    std::string wanted(path);
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    for (const auto& [stored, text] : files_) {
        if (stored == wanted) return text;
    }
    return std::nullopt;
}

std::vector<std::string> ResourceSet::paths() const {
    std::vector<std::string> out;
    for (const auto& file : files_) out.push_back(file.first);
    return out;
}

}  // namespace platform::fluent
