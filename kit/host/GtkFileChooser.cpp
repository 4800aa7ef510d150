/*
 * Shows GTK's native open and save dialogs behind kit::FileChooser. Both requests go through
 * show(), which returns at once; the answer comes later to onResponse(), which calls the
 * completion with the chosen file or with nothing.
 */
#include "kit/host/GtkFileChooser.h"

#include <memory>

#include "kit/system/FileChooser.h"

namespace kit::host {

namespace {

// Runs once per dialog, since it frees the completion and drops the dialog. A cancelled dialog, or
// a file with no local path, gives an empty result.
void onResponse(GtkNativeDialog* dialog, int response, gpointer data) {
    std::unique_ptr<FileChooser::Completion> done(static_cast<FileChooser::Completion*>(data));
    std::optional<ChosenFile> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            if (char* path = g_file_get_path(file)) {
                chosen = ChosenFile{path, FileChooser::mimeTypeOfFile(path)};
                g_free(path);
            }
            g_object_unref(file);
        }
    }
    // Drops the reference show() got on creation. It goes before the completion runs, which may
    // itself open another chooser.
    g_object_unref(dialog);
    (*done)(std::move(chosen));
}

class GtkChooser : public FileChooser {
public:
    explicit GtkChooser(GtkWidget* parent) : m_parent(parent) {}

    void chooseFile(const FileChooserRequest& request, Completion completion) override {
        show(request, {}, false, std::move(completion));
    }

    void saveFile(const FileChooserRequest& request, const std::string& suggestedName, Completion completion) override {
        show(request, suggestedName, true, std::move(completion));
    }

private:
    void show(const FileChooserRequest& request, const std::string& suggestedName, bool save, Completion completion) {
        // The parent must be a GtkWindow or null; null shows the dialog without a parent window.
        GtkWindow* window = m_parent ? GTK_WINDOW(m_parent) : nullptr;
        const char* fallback = save ? "Save" : "Open";
        GtkFileChooserNative* native = gtk_file_chooser_native_new(
            request.title.empty() ? fallback : request.title.c_str(), window,
            save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, save ? "_Save" : "_Open", "_Cancel");
        if (save && !suggestedName.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(native), suggestedName.c_str());
        // With no types listed no filter is added, so files of every type are offered.
        if (!request.mimeTypes.empty()) {
            GtkFileFilter* filter = gtk_file_filter_new();
            for (const auto& type : request.mimeTypes) gtk_file_filter_add_mime_type(filter, type.c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(native), filter);
            // The chooser keeps its own reference to the filter.
            g_object_unref(filter);
        }
        // Owned by the signal handler until the dialog answers.
        auto* pending = new Completion(std::move(completion));
        g_signal_connect(native, "response", G_CALLBACK(onResponse), pending);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    }

    // Not owned: no reference is taken, so the window has to outlive its use by this chooser.
    GtkWidget* m_parent;
};

}  // namespace

void installGtkFileChooser(GtkWidget* parent) { FileChooser::setShared(std::make_shared<GtkChooser>(parent)); }

}  // namespace kit::host
