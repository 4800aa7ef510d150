#pragma once
// Native GTK widgets that stand in for kit views (web views): the window host places each over
// its kit view's frame whenever it paints, and hides it while the view is hidden or off screen.
typedef struct _GtkWidget GtkWidget;

namespace kit {
class View;
}

namespace kit::host {

// `view` must unregister before it goes away (its destructor does).
void registerNativeView(const View* view, GtkWidget* widget);
void unregisterNativeView(GtkWidget* widget);
// A parked widget whose view is in no window stays mapped, clipped to nothing and out of the
// pointer's way, in the window it was last shown in: its engine keeps drawing, so it shows again
// without starting over. Off by default (a widget out of its window is hidden).
void setNativeViewParked(GtkWidget* widget, bool parked);

}  // namespace kit::host
