/*
 * Hands work to the GLib default main context as a one-shot idle source, and reports whether the
 * caller owns that context.
 */
#include "webview/main_thread.hpp"

#include <glib.h>

namespace brinmor::webview {

void run_on_main(std::function<void()> work) {
  // Boxed on the heap for the idle callback. The destroy notify frees it once the callback returns
  // G_SOURCE_REMOVE.
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace brinmor::webview
