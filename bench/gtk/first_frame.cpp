// GTK's own start-up to a first frame, the launch bench's reference: a plain window holding one
// drawing area, with GTK set up as the app sets it up (app/LaunchEnvironment), that prints the
// seconds from its start and the CPU time of all its threads once its first drawn frame is on the
// screen ("first-frame S cpu C"), as the app's --launch-time does, and quits.
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/LaunchEnvironment.h"

namespace {

gint64 g_start = 0;
GMainLoop* g_loop = nullptr;

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void afterPaint(GdkFrameClock* clock, gpointer) {
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterPaint), nullptr);
    std::printf("first-frame %.3f cpu %.3f\n", double(g_get_monotonic_time() - g_start) / 1e6, processCpuSeconds());
    std::fflush(stdout);
    g_main_loop_quit(g_loop);
}

void draw(GtkDrawingArea* area, cairo_t* cr, int, int, gpointer) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    static bool drawn = false;
    if (drawn) return;
    drawn = true;
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(area)), "after-paint", G_CALLBACK(afterPaint), nullptr);
}

}  // namespace

int main() {
    g_start = g_get_monotonic_time();
    const auto lookup = [](const std::string& name) -> std::optional<std::string> {
        const char* v = g_getenv(name.c_str());
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto exists = [](const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) != 0; };
    for (const auto& [name, value] : corvana::launchenv::settings(lookup, g_get_user_runtime_dir(), exists))
        g_setenv(name.c_str(), value.c_str(), TRUE);
    gtk_init();
    g_loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), draw, nullptr, nullptr);
    gtk_window_set_child(GTK_WINDOW(window), area);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(g_loop);
    return 0;
}
