#pragma once
// The application configuration record, assembled once at start-up.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/identity.hpp"
#include "resources/texts.hpp"

namespace brinmor::config {

struct WindowRecord {
  std::string label = "main";
  std::string start_page = "index.html";
  std::string title = "Brinmor Write";
  int width = 1400;
  int height = 900;
  int min_width = 800;
  int min_height = 600;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
  // The page handles zoom itself.
  bool zoom_hotkeys = false;
  // Set in isolated mode before the window exists: the page then starts with
  // empty browser storage and nothing it stores survives the process.
  bool private_data_store = false;
};

// One file of the editor page, stored as a Brotli stream.
struct EmbeddedFile {
  std::string_view key;
  std::string_view packed;
};

struct AppContext {
  std::string product_name{identity::kProductName};
  std::string version{texts::kVersion};
  std::string identifier{identity::kIdentifier};
  std::string package_name{identity::kPackageName};
  std::vector<WindowRecord> windows;
  // Shell operations the page may call on its own window; the program's own
  // commands need no grant but are still limited to the program's own pages.
  std::vector<std::string> granted_operations;
  std::span<const EmbeddedFile> files;
};

AppContext build_app_context();

// The six page files under their request keys.
std::span<const EmbeddedFile> embedded_page_files();

}  // namespace brinmor::config
