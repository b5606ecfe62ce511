#pragma once
// Work handed to the thread that runs the GTK main loop.
#include <functional>

namespace brinmor::webview {

// Queues `work` on the default main context and returns at once; the loop
// runs queued work in the order it was queued. It never runs in place, not
// even on the main thread or while no loop runs (g_main_context_invoke would
// then run it on the calling thread), so GTK calls stay on the loop's thread
// and an answer queued first goes out first.
void run_on_main(std::function<void()> work);

// True on the thread that runs the main loop, while it runs.
bool on_main_thread();

}  // namespace brinmor::webview
