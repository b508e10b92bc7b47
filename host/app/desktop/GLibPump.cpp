/*
 * Lets the host's main loop wait inside GLib's default main context, so GTK and WebKit events are
 * dispatched until the deadline or a wake-up.
 */
#include "desktop/GLibPump.hpp"

#include <glib.h>

namespace MivoDesktop {

void GLibPump::Wake() {
    g_main_context_wakeup(nullptr);
}

void GLibPump::WaitUntil(MivoHost::MainLoop::Clock::time_point end) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - MivoHost::MainLoop::Clock::now()).count();
    // The deadline is already due, so only one round runs and it does not block.
    if (left <= 0) {
        g_main_context_iteration(nullptr, FALSE);
        return;
    }
    // One blocking round: it ends with the first dispatched event, a wake-up or the timer.
    const guint timer = g_timeout_add(
        static_cast<guint>(left), [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    GSource* source = g_main_context_find_source_by_id(nullptr, timer);
    // The extra reference keeps the source valid if the timer fires and GLib removes it during the
    // iteration.
    if (source != nullptr) g_source_ref(source);
    g_main_context_iteration(nullptr, TRUE);
    if (source != nullptr) {
        if (!g_source_is_destroyed(source)) g_source_destroy(source);
        g_source_unref(source);
    }
}

} // namespace MivoDesktop
