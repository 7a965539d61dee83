// CPU cost of showing video through gtk4paintablesink in a window, against
// decoding the same file into a fakesink after the same conversion. Every run
// plays in real time in this process; the CPU time of each (user + system, all
// threads) is measured with getrusage. Prints each run and the ratios to the
// reference (goal <= 1.3): the sink drawn in a window, and the sink alone with
// nothing drawing its paintable (its own cost: mapping, hand-over, textures).
//
// usage: paintable_sink_bench FILE   (under a display: xvfb-run, GSK_RENDERER=cairo)
#include <gst/gst.h>
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "platform/paintable_sink/paintable_sink.h"

namespace {

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double cpu = 0;
    double main_thread_cpu = 0;
    double wall = 0;
    int frames_shown = 0;
    bool ok = false;
};

void count_frame(GdkPaintable*, int* frames) { ++*frames; }

// Plays `description` to its end while the default main context runs (and
// GTK draws). The element named "sink", if any, is a gtk4paintablesink; its
// paintable goes to `picture` when one is given.
Run play(const std::string& description, GtkWidget* picture) {
    Run run;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "%s: %s\n", description.c_str(), error->message);
        return run;
    }
    GdkPaintable* paintable = nullptr;
    if (GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink")) {
        g_object_get(sink, "paintable", &paintable, nullptr);
        g_signal_connect(paintable, "invalidate-contents", G_CALLBACK(count_frame), &run.frames_shown);
        gst_object_unref(sink);
    }
    if (picture) gtk_picture_set_paintable(GTK_PICTURE(picture), paintable);

    GstBus* bus = gst_element_get_bus(pipeline);
    const double cpu_start = cpu_seconds(RUSAGE_SELF);
    const double main_start = cpu_seconds(RUSAGE_THREAD);
    const gint64 wall_start = g_get_monotonic_time();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    struct Watch {
        GMainLoop* loop;
        Run* run;
    } watch{g_main_loop_new(nullptr, FALSE), &run};
    const guint watch_id = gst_bus_add_watch(
        bus,
        +[](GstBus*, GstMessage* m, gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
                GError* e = nullptr;
                gst_message_parse_error(m, &e, nullptr);
                std::fprintf(stderr, "error: %s\n", e->message);
                g_error_free(e);
                g_main_loop_quit(w->loop);
            } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) {
                w->run->ok = true;
                g_main_loop_quit(w->loop);
            }
            return G_SOURCE_CONTINUE;
        },
        &watch);
    g_main_loop_run(watch.loop);
    g_source_remove(watch_id);
    g_main_loop_unref(watch.loop);
    run.cpu = cpu_seconds(RUSAGE_SELF) - cpu_start;
    run.main_thread_cpu = cpu_seconds(RUSAGE_THREAD) - main_start;
    run.wall = double(g_get_monotonic_time() - wall_start) / 1e6;

    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (picture) gtk_picture_set_paintable(GTK_PICTURE(picture), nullptr);
    if (paintable) {
        g_signal_handlers_disconnect_by_func(paintable, reinterpret_cast<gpointer>(count_frame), &run.frames_shown);
        g_object_unref(paintable);
    }
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return run;
}

void print(const char* what, const Run& run) {
    std::printf("%-42s cpu %6.2f s (main thread %5.2f s), wall %5.2f s", what, run.cpu, run.main_thread_cpu,
                run.wall);
    if (run.frames_shown) std::printf(", %d frames handed to the paintable", run.frames_shown);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    gtk_init();
    gst_init(nullptr, nullptr);
    if (!platform::paintable_sink::register_static()) return 1;

    gchar* escaped = g_strescape(argv[1], nullptr);
    // The conversion the play library puts in front of its video sink; the
    // reference converts to the format the paintable sink negotiates.
    const std::string source = std::string("filesrc location=\"") + escaped +
                               "\" ! decodebin ! videoconvert ! videoscale ! ";
    g_free(escaped);

    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    GtkWidget* picture = gtk_picture_new();
    gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
    gtk_window_set_child(GTK_WINDOW(window), picture);
    gtk_window_present(GTK_WINDOW(window));
    while (!gtk_widget_get_mapped(picture)) g_main_context_iteration(nullptr, TRUE);

    const Run reference = play(source + "video/x-raw,format=BGRA ! fakesink sync=true", nullptr);
    const Run drawn = play(source + "gtk4paintablesink name=sink", picture);
    const Run alone = play(source + "gtk4paintablesink name=sink", nullptr);
    gtk_window_destroy(GTK_WINDOW(window));
    if (!reference.ok || !drawn.ok || !alone.ok) return 1;

    print("decode + convert into fakesink:", reference);
    print("into gtk4paintablesink, shown in a window:", drawn);
    print("into gtk4paintablesink, nothing drawing:", alone);
    std::printf("cpu ratio, sink in a window / reference: %.2f (goal <= 1.3)\n", drawn.cpu / reference.cpu);
    std::printf("cpu ratio, sink alone / reference:       %.2f (goal <= 1.3)\n", alone.cpu / reference.cpu);
    return 0;
}
