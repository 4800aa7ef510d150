#pragma once
// The desktop's file chooser behind kit::FileChooser: after installGtkFileChooser(), a request
// opens the platform's native open dialog over the given window, filtered to the request's types.
#include <gtk/gtk.h>

namespace kit::host {

// `parent` may be null (the dialog is then not tied to a window); call it again once the window
// exists to tie later dialogs to it.
void installGtkFileChooser(GtkWidget* parent);

}  // namespace kit::host
