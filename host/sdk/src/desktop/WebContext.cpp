/*
 * Makes the one web context that every view shares, the settings each new view gets, and a helper
 * that runs GLib's loop until a condition holds or time runs out.
 */
#include "desktop/WebContext.hpp"

#include "desktop/ServiceRoute.hpp"

namespace DG::Desktop {

WebKitWebContext* SharedWebContext() {
    // The lambda runs once, on the first call (function-local static), so every later view gets
    // the same context and the routes are applied only once. The local reference to the manager is
    // dropped once the context has been built.
    static WebKitWebContext* context = [] {
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new_ephemeral();
        ApplyServiceRoute(manager);
        WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        return made;
    }();
    return context;
}

WebKitSettings* NewViewSettings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    return settings;
}

// The expired flag lives on this stack frame, so when the condition ends the wait the timer is
// removed before returning. After it fires, the timer has already removed itself. The blocking
// iteration always wakes at the latest when the timer fires. done() is checked one last time, so a
// condition met in the final iteration still counts even if time also ran out.
bool IterateUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(timeout.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return done();
}

} // namespace DG::Desktop
