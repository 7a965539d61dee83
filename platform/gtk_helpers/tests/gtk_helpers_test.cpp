/*
 * Checks that keep() holds a label alive wherever the label sits, and that set_css_classes
 * replaces the classes a widget already has. For each way of placing the label, a weak reference
 * observes it without keeping it: it must still be there after it leaves its box and be gone once
 * the kept Ref goes.
 */
#include "platform/gtk_helpers/gtk_helpers.h"
#include "tests/support/gtk_init.h"

#include <gtest/gtest.h>

#include <functional>

namespace platform::gtk_helpers {
namespace {

class GtkHelpersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zyr_test::init_gtk(); }
};

using Place = std::function<gobj::Ref<GtkLabel>(GtkWidget* box, GtkWidget* label)>;

// Whether a label kept by `place` lives on after leaving its box and is
// finalised with the kept reference.
bool kept_until_the_reference_goes(const Place& place) {
    // The box's floating reference is sunk, so the test owns it and unrefs it at the end.
    GtkWidget* box = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    GtkWidget* label = gtk_label_new("x");
    GWeakRef weak;
    g_weak_ref_init(&weak, label);
    bool alive_while_kept = false;
    {
        gobj::Ref<GtkLabel> kept = place(box, label);
        // Removing the label drops the box's reference, so only the kept reference can still hold
        // it.
        if (gtk_widget_get_parent(label)) gtk_box_remove(GTK_BOX(box), label);
        // g_weak_ref_get returns a strong reference, which has to be dropped again straight after
        // the check.
        GObject* still = static_cast<GObject*>(g_weak_ref_get(&weak));
        alive_while_kept = still != nullptr;
        if (still) g_object_unref(still);
    }
    g_object_unref(box);
    GObject* after = static_cast<GObject*>(g_weak_ref_get(&weak));
    if (after) g_object_unref(after);
    g_weak_ref_clear(&weak);
    // Both must hold: alive while kept, and finalised once the kept reference has left its scope.
    return alive_while_kept && after == nullptr;
}

TEST_F(GtkHelpersTest, KeepHoldsAWidgetWhereverItIsUntilTheReferenceGoes) {
    // Counts per case: never placed, keep sinks the floating reference (1). Kept first, keep sinks
    // it (1) and the append adds one (2). Placed first, the box sinks it (1) and keep adds one
    // (2). In each case the removal brings the count back to 1.
    const struct {
        const char* name;
        Place place;
    } cases[] = {
        {"never placed", [](GtkWidget*, GtkWidget* label) { return keep<GtkLabel>(label); }},
        {"kept, then placed",
         [](GtkWidget* box, GtkWidget* label) {
             auto kept = keep<GtkLabel>(label);
             gtk_box_append(GTK_BOX(box), label);
             return kept;
         }},
        {"placed, then kept",
         [](GtkWidget* box, GtkWidget* label) {
             gtk_box_append(GTK_BOX(box), label);
             return keep<GtkLabel>(label);
         }},
    };
    for (const auto& c : cases) EXPECT_TRUE(kept_until_the_reference_goes(c.place)) << c.name;
}

TEST_F(GtkHelpersTest, SetCssClassesReplacesTheClasses) {
    // Sunk so the test owns the label and can unref it at the end.
    GtkWidget* label = g_object_ref_sink(gtk_label_new("x"));
    gtk_widget_add_css_class(label, "old");
    // "old" was set before, so the first check shows the list replaced rather than added to.
    set_css_classes(label, {"title-3", "dim-label"});
    EXPECT_FALSE(gtk_widget_has_css_class(label, "old"));
    EXPECT_TRUE(gtk_widget_has_css_class(label, "title-3"));
    EXPECT_TRUE(gtk_widget_has_css_class(label, "dim-label"));
    g_object_unref(label);
}

}  // namespace
}  // namespace platform::gtk_helpers
