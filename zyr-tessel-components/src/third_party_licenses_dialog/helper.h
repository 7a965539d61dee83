// Where the licence data files are installed, and reading all of them into one
// list of libraries without duplicates.
#pragma once

#include <filesystem>
#include <vector>

#include "lorvic/src/third_party_licenses.h"
#include "platform/error/error.h"

namespace zyr_tessel_components::third_party_licenses_dialog::helper {

using lorvic::third_party_licenses::ThirdPartyLibrary;

// $ZYR_THIRD_PARTY_LICENSES_PATH when set and valid UTF-8, otherwise
// "../share/licenses" beside the program file's directory (joined, not normalised).
std::filesystem::path licenses_dir();

// Every "*.json" file of `dir`, in listing order; each distinct library once, in
// order of first appearance. Any unreadable or invalid file fails the whole load.
platform::Result<std::vector<ThirdPartyLibrary>> load_third_party_licenses(const std::filesystem::path& dir);

bool library_contains(const std::vector<ThirdPartyLibrary>& libraries, const ThirdPartyLibrary& library);

}  // namespace zyr_tessel_components::third_party_licenses_dialog::helper
