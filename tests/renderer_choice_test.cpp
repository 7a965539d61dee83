// The renderer choice: which GL renderer names are software, and that GTK
// really draws with cairo once the choice is made on a software-GL display.
#include "src/main/renderer_choice.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

namespace {

struct NameCase {
    const char* gl_renderer;
    bool software;
};

TEST(RendererChoice, TellsSoftwareRasterisersFromHardware) {
    const NameCase cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"SWR (LLVM 11.0.1, 256 bits)", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        // Hardware drivers built on LLVM name it too.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zyr_player::is_software_rasteriser(c.gl_renderer), c.software) << c.gl_renderer;
}

// Xvfb gives GL only through Mesa's llvmpipe. GTK reads GSK_RENDERER when it
// makes its first renderer, so the choice must land before the first window.
TEST(RendererChoice, OnSoftwareGlTheFirstWindowDrawsWithCairo) {
    g_unsetenv("GSK_RENDERER");
    ASSERT_TRUE(gtk_init_check());
    zyr_player::choose_renderer(gdk_display_get_default());
    EXPECT_STREQ(g_getenv("GSK_RENDERER"), "cairo");

    GtkWidget* window = gtk_window_new();
    gtk_widget_realize(window);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    EXPECT_TRUE(GSK_IS_CAIRO_RENDERER(renderer)) << (renderer ? G_OBJECT_TYPE_NAME(renderer) : "no renderer");
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
