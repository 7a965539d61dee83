// Licence data files: the external libraries a program is built from, each
// with its version and licence texts, installed beside the program as JSON.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error/error.h"

namespace lorvic::third_party_licenses {

struct License {
    std::string license;
    std::string text;

    friend bool operator==(const License&, const License&) = default;
};

struct ThirdPartyLibrary {
    std::string package_name;
    std::string package_version;
    std::string license;
    std::vector<License> licenses;

    friend bool operator==(const ThirdPartyLibrary&, const ThirdPartyLibrary&) = default;
};

struct ThirdPartyLicenses {
    std::string root_name;
    std::vector<ThirdPartyLibrary> third_party_libraries;
};

// Reads and parses one licence data file. Every key is required, unknown keys
// are skipped, a key given twice is an error, and a record may be written as
// an array of its values in field order.
platform::Result<ThirdPartyLicenses> load(const std::filesystem::path& path);

// Parses the text of one licence data file (what load() does after reading it).
platform::Result<ThirdPartyLicenses> parse(std::string_view text);

}  // namespace lorvic::third_party_licenses
