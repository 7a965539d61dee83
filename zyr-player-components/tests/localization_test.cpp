// The package's texts: loaded on first use, attributes and variables.
#include "zyr-player-components/src/localization.h"

#include <gtest/gtest.h>

namespace {

namespace l10n = zyr_player_components::localization;

// No init is called here, so the first tr() call must load the English resource by itself.
TEST(PlaybackTexts, FirstLookupLoadsTheEnglishResource) {
    EXPECT_EQ(l10n::tr("fatal-error-title"), "Fatal Error");
    // A second argument selects an attribute of the message, e.g. "desc".
    EXPECT_EQ(l10n::tr("remove-file", "desc"), "Remove file from playlist");
    EXPECT_EQ(l10n::tr("sort-by", "start-time"), "Start time");
    EXPECT_EQ(l10n::tr("video-offsets-subtitle", "description"),
              "Set the offset between the subtitle and the video track in milliseconds");
    const std::string invalid = l10n::tr("invalid-uri", {{"uri", std::string("a b")}});
    // Only the prefix and the presence of the substituted "a b" are checked, not the whole string.
    EXPECT_EQ(invalid.rfind("Invalid URI ", 0), 0u) << invalid;
    EXPECT_NE(invalid.find("a b"), std::string::npos) << invalid;
    EXPECT_EQ(l10n::domain().loader().languages().back(), "en");
}

}  // namespace
