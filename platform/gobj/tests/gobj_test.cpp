/*
 * Checks that copies of a Ref add and drop references on one object, that ref_sink takes over a
 * floating reference, and that a SignalConnection removes its handler when destroyed and stays
 * harmless once its instance is finalised.
 */
#include <gtest/gtest.h>

#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"

namespace {

using platform::gobj::Ref;

// A GObject of a class with a property, so "notify" can be emitted.
GObject* new_object() { return G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)); }

TEST(Ref, CopiesShareAndReleaseTheirReference) {
    GObject* raw = new_object();
    // The weak pointer turns raw into nullptr when the object is finalised, which the last check
    // relies on.
    g_object_add_weak_pointer(raw, reinterpret_cast<gpointer*>(&raw));
    {
        auto a = Ref<GObject>::take(raw);
        {
            // The copy adds a reference, so the count is 2 until b leaves its scope.
            Ref<GObject> b = a;
            EXPECT_EQ(G_OBJECT(raw)->ref_count, 2u);
        }
        EXPECT_EQ(G_OBJECT(raw)->ref_count, 1u);
    }
    // Dropping a, the only owner left, finalised the object.
    EXPECT_EQ(raw, nullptr);
}

TEST(Ref, RefSinkTakesTheFloatingReference) {
    // Objects of this type start with a floating reference.
    GObject* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    // ref_sink turns the floating reference into ours instead of adding one, so the count stays 1.
    auto owner = Ref<GObject>::ref_sink(floating);
    EXPECT_FALSE(g_object_is_floating(floating));
    EXPECT_EQ(floating->ref_count, 1u);
}

TEST(SignalConnection, DisconnectsWhenDropped) {
    auto object = Ref<GObject>::take(new_object());
    int calls = 0;
    {
        auto connection = platform::gobj::connect(object.get(), "notify", [&](GObject*, GParamSpec*) { ++calls; });
        g_signal_emit_by_name(object.get(), "notify", nullptr);
        EXPECT_EQ(calls, 1);
    }
    // The handler went away with the connection, so the count stays 1.
    g_signal_emit_by_name(object.get(), "notify", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(SignalConnection, OutlivingItsInstanceIsHarmless) {
    auto object = Ref<GObject>::take(new_object());
    auto connection = platform::gobj::connect(object.get(), "notify", [](GObject*, GParamSpec*) {});
    // Drops the only reference, so the object is finalised while the connection still exists.
    object.reset();
    connection.disconnect();
    EXPECT_FALSE(connection.connected());
}

}  // namespace
