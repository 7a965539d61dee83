// Loaded into the unchanged program with LD_PRELOAD by paintable_sink_bench.sh:
// counts the paints of its windows and, of those, the ones that showed a new
// video frame (the video paintable invalidated its contents since the paint
// before). Once a second it appends one line to the file ZYR_PAINT_COUNT_FILE
// names:
//
//   MONOTONIC_MICROSECONDS PAINTS NEW_FRAMES_PAINTED FRAMES_DELIVERED
//
// Signal emission hooks see every frame clock and every paintable, so nothing
// in the program needs to know it is being counted.
#include <gdk/gdk.h>

#include <cstdio>
#include <cstring>

namespace {

struct Counts {
    unsigned long paints = 0;
    unsigned long new_frames_painted = 0;
    unsigned long delivered = 0;
    unsigned long delivered_at_last_paint = 0;
    FILE* out = nullptr;
};
Counts counts;

gboolean on_after_paint(GSignalInvocationHint*, guint, const GValue*, gpointer) {
    ++counts.paints;
    if (counts.delivered != counts.delivered_at_last_paint) ++counts.new_frames_painted;
    counts.delivered_at_last_paint = counts.delivered;
    return TRUE;
}

// The program's video paintable only: icons and other paintables do not count.
gboolean on_invalidate_contents(GSignalInvocationHint*, guint n, const GValue* values, gpointer) {
    if (n > 0 && std::strcmp(G_OBJECT_TYPE_NAME(g_value_get_object(&values[0])), "ZyrVideoPaintable") == 0)
        ++counts.delivered;
    return TRUE;
}

gboolean write_counts(gpointer) {
    std::fprintf(counts.out, "%lld %lu %lu %lu\n", static_cast<long long>(g_get_monotonic_time()), counts.paints,
                 counts.new_frames_painted, counts.delivered);
    std::fflush(counts.out);
    return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) void install() {
    const char* path = g_getenv("ZYR_PAINT_COUNT_FILE");
    if (!path || !*path) return;
    counts.out = std::fopen(path, "w");
    if (!counts.out) return;
    // Signals are registered with their class or interface.
    g_type_class_ref(GDK_TYPE_FRAME_CLOCK);
    g_type_default_interface_ref(GDK_TYPE_PAINTABLE);
    g_signal_add_emission_hook(g_signal_lookup("after-paint", GDK_TYPE_FRAME_CLOCK), 0, on_after_paint, nullptr,
                               nullptr);
    g_signal_add_emission_hook(g_signal_lookup("invalidate-contents", GDK_TYPE_PAINTABLE), 0, on_invalidate_contents,
                               nullptr, nullptr);
    g_timeout_add(1000, write_counts, nullptr);
}

}  // namespace
