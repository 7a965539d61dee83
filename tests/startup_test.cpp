// The real binary, started with temporary XDG directories.
#include <gtest/gtest.h>

#include "tests/support/program.h"

namespace {

TEST(Startup, NormalStartEndsWithStatusZero) {
    zyr_test::XdgHome home;
    auto result = zyr_test::run({zyr_test::binary_path().string()}, home.env());
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
