/*
 * Assembles the start-up record with one default window, three granted page operations and the
 * embedded page files.
 */
#include "config/app_context.hpp"

namespace brinmor::config {

AppContext build_app_context() {
  AppContext context;
  context.windows.push_back(WindowRecord{});
  context.granted_operations = {"event:listen", "event:unlisten", "window:destroy"};
  context.files = embedded_page_files();
  return context;
}

}  // namespace brinmor::config
