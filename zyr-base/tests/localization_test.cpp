/*
 * Checks that only the English resource is stored and that init may run twice. Lookups fall back
 * to English whatever LANGUAGE asks for, the log path message is formatted, and a lookup before
 * init is fatal.
 */
#include "zyr-base/src/localization.h"

#include <gtest/gtest.h>

namespace {

using zyr_base::localization::domain;

TEST(Localization, StoresEnglishOnly) {
    EXPECT_EQ(zyr_base::localization::resources()->paths(), std::vector<std::string>{"en/zyr_base.ftl"});
}

TEST(Localization, LogWrittenToNamesTheFile) {
    ::setenv("LANGUAGE", "de_DE.UTF-8", 1);
    zyr_base::localization::init();
    zyr_base::localization::init();  // later calls do nothing
    // German was asked for, but only English is stored, so English alone is loaded.
    EXPECT_EQ(domain().loader().languages(), std::vector<std::string>{"en"});
    EXPECT_EQ(zyr_base::localization::tr("log-written-to", {{"file_name", std::string("/tmp/a b/zyr_player.log")}}),
              "Log is written to '/tmp/a b/zyr_player.log'");
}

TEST(LocalizationDeathTest, LookupBeforeInitIsFatal) {
    // A fresh process: no other test may have initialised the domain.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(domain().tr("log-written-to"), "Localization is not initialized");
}

}  // namespace
