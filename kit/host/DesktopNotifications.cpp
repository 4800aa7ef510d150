/*
 * Each push given to show() gets an id under which its payload waits in one process-wide State,
 * while the notification itself carries just an action name and that id. Activating the
 * notification or a button triggers push-action: onAction() unpacks the pair, and answer() trades
 * the id for the payload and passes both on to PushNotifications. installDesktopNotifications()
 * has to succeed first, since it sets the application that show() sends through and registers
 * show() as the presenter.
 */
#include "kit/host/DesktopNotifications.h"

#include <gio/gio.h>

#include <cstdio>
#include <map>

#include "kit/system/PushNotifications.h"

namespace kit::host {

namespace {

struct State {
    GApplication* app = nullptr;
    std::map<std::string, Value> payloads;  // by notification id, until answered
    int next = 1;
};

State& state() {
    static State s;
    return s;
}

void answer(const std::string& action, const std::string& id) {
    auto& s = state();
    auto it = s.payloads.find(id);
    // An id that is unknown or already answered ends here, so a payload is answered at most once.
    if (it == s.payloads.end()) return;
    NotificationResponse r;
    r.actionIdentifier = action;
    r.payload = it->second;
    s.payloads.erase(it);
    PushNotifications::shared().respond(r);
}

void onAction(GSimpleAction*, GVariant* parameter, gpointer) {
    const gchar* action = nullptr;
    const gchar* id = nullptr;
    // "&s" borrows the strings from parameter: they are not freed here and last only as long as it
    // does.
    g_variant_get(parameter, "(&s&s)", &action, &id);
    answer(action ? action : "", id ? id : "");
}

void show(const PushNotifications::Shown& shown) {
    auto& s = state();
    // push-1, then push-2: a repeated id would make the new notification replace the earlier one.
    const std::string id = "push-" + std::to_string(s.next++);
    s.payloads[id] = shown.payload;
    GNotification* n = g_notification_new(shown.title.c_str());
    g_notification_set_body(n, shown.body.c_str());
    g_notification_set_default_action_and_target(n, "app.push-action", "(ss)", NotificationResponse::kDefaultAction,
                                                 id.c_str());
    for (const auto& a : shown.actions) {
        const std::string target = a.textInput ? NotificationResponse::kDefaultAction : a.identifier;
        g_notification_add_button_with_target(n, a.title.c_str(), "app.push-action", "(ss)", target.c_str(), id.c_str());
    }
    g_application_send_notification(s.app, id.c_str(), n);
    g_object_unref(n);
}

}  // namespace

bool installDesktopNotifications(const std::string& applicationId) {
    auto& s = state();
    if (s.app) return true;
    if (!g_application_id_is_valid(applicationId.c_str())) return false;
    // Without a session bus GIO would try to start one; there is nothing to show notifications then.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
    GApplication* app = g_application_new(applicationId.c_str(), G_APPLICATION_NON_UNIQUE);
    GError* error = nullptr;
    if (!g_application_register(app, nullptr, &error)) {
        std::fprintf(stderr, "corvana: desktop notifications unavailable (%s)\n", error ? error->message : "no bus");
        if (error) g_error_free(error);
        g_object_unref(app);
        return false;
    }
    GSimpleAction* action = g_simple_action_new("push-action", G_VARIANT_TYPE("(ss)"));
    g_signal_connect(action, "activate", G_CALLBACK(onAction), nullptr);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
    // Set only after registration succeeded, so a failed install can be tried again.
    s.app = app;
    PushNotifications::shared().setPresenter(show);
    return true;
}

}  // namespace kit::host
