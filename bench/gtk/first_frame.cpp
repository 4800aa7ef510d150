// GTK's own start-up to a first frame, the launch bench's second reference: a plain window holding
// one drawing area, with GTK set up as the app sets it up (app/LaunchEnvironment), that prints the
// seconds from its start to its first drawn frame ("first-frame S") and quits.
#include <gtk/gtk.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/LaunchEnvironment.h"

namespace {

gint64 g_start = 0;
GMainLoop* g_loop = nullptr;

void draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    std::printf("first-frame %.3f\n", double(g_get_monotonic_time() - g_start) / 1e6);
    std::fflush(stdout);
    g_main_loop_quit(g_loop);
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
