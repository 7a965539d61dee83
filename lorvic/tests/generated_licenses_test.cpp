// The licence data file the build generates from the installed packages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lorvic/src/third_party_licenses.h"

namespace lorvic::third_party_licenses {
namespace {

// Reads the data file the build wrote. Every entry needs a version, a licence summary and at least
// one licence, and each licence needs a name and a text longer than 100 bytes.
TEST(GeneratedLicenses, ListEveryLinkedLibraryWithItsVersionAndTexts) {
    auto loaded = load(std::string(ZYR_LICENSES_DIR) + "/zyr_player.json");
    ASSERT_TRUE(loaded) << loaded.error().full();
    std::set<std::string> names;
    for (const auto& library : loaded->third_party_libraries) {
        names.insert(library.package_name);
        EXPECT_FALSE(library.package_version.empty()) << library.package_name;
        EXPECT_FALSE(library.license.empty()) << library.package_name;
        ASSERT_FALSE(library.licenses.empty()) << library.package_name;
        for (const auto& license : library.licenses) {
            EXPECT_FALSE(license.license.empty()) << library.package_name;
            EXPECT_GT(license.text.size(), 100u) << library.package_name << " " << license.license;
        }
    }
    // Each of these display names must appear at least once; entries beyond them are allowed.
    for (const char* expected :
         {"GTK", "libadwaita", "GLib", "GStreamer", "GStreamer Base Plug-ins", "GStreamer Good Plug-ins",
          "GStreamer Bad Plug-ins", "GStreamer Editing Services", "libzip", "bzip2", "cmark", "CLI11", "nlohmann-json"})
        EXPECT_TRUE(names.count(expected)) << expected;
}

}  // namespace
}  // namespace lorvic::third_party_licenses
