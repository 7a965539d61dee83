// The size the sink converts each frame to, as a table.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <ostream>

#include "platform/paintable_sink/frame_size.h"

namespace {

using platform::paintable_sink::converted_size;
using platform::paintable_sink::display_size;
using platform::paintable_sink::Size;

struct Case {
    const char* name;
    Size source, display, shown, expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConvertedSize : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertedSize, FitsTheDisplaySizeIntoTheShownBox) {
    const Case& c = GetParam();
    const Size size = converted_size(c.source, c.display, c.shown);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertedSize,
    ::testing::Values(Case{"Unknown", {1920, 1080}, {1920, 1080}, {0, 0}, {1920, 1080}},
                      Case{"UnknownHeight", {1920, 1080}, {1920, 1080}, {800, 0}, {1920, 1080}},
                      // Larger than any screen: fitted into a 4K one until the view's size is known.
                      Case{"UnknownLargerThanAScreen", {8192, 8192}, {8192, 8192}, {0, 0}, {2160, 2160}},
                      Case{"UnknownWiderThanAScreen", {7680, 2160}, {7680, 2160}, {0, 0}, {3840, 1080}},
                      Case{"SameAsSource", {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}},
                      Case{"LargerThanSource", {1920, 1080}, {1920, 1080}, {3840, 2160}, {1920, 1080}},
                      // One side larger, the other smaller: the fitted picture is still the source's.
                      Case{"WiderThanSourceOnly", {1920, 1080}, {1920, 1080}, {2400, 1080}, {1920, 1080}},
                      Case{"Halved", {1920, 1080}, {1920, 1080}, {960, 540}, {960, 540}},
                      // The view truncates its fitted rectangle; rounding here lands on the same pixels.
                      Case{"ViewsTruncatedFit", {1920, 1080}, {1920, 1080}, {1516, 853}, {1516, 853}},
                      Case{"PillarBox", {1920, 1080}, {1920, 1080}, {1600, 1600}, {1600, 900}},
                      Case{"LetterBox", {640, 480}, {640, 480}, {1000, 300}, {400, 300}},
                      // A stretched pixel aspect: the display size is what is fitted.
                      Case{"PixelAspect", {360, 480}, {720, 480}, {360, 240}, {360, 240}},
                      Case{"NeverZero", {1920, 100}, {1920, 100}, {1, 50}, {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplaySize, StretchesOneSideByThePixelAspectRatio) {
    struct {
        int width, height, par_n, par_d;
        Size expected;
    } cases[] = {{320, 240, 1, 1, {320, 240}},
                 {31, 20, 2, 1, {62, 20}},
                 {720, 576, 16, 15, {768, 576}},
                 {50, 21, 1, 2, {25, 21}}};
    for (const auto& c : cases) {
        GstVideoInfo info;
        gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, c.width, c.height);
        info.par_n = c.par_n;
        info.par_d = c.par_d;
        EXPECT_EQ(display_size(info), c.expected) << c.width << "x" << c.height << " par " << c.par_n << "/" << c.par_d;
    }
}

}  // namespace
