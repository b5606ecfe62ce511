#pragma once
// The page's calls: the top frame's script posts {cmd, args} to the shell,
// which takes its own operations and hands the rest to the program.
#include <webkit2/webkit2.h>

#include <string>

namespace brinmor::webview {

// A fresh secret for the top frame's invoke script.
std::string new_top_frame_key();

// Adds the invoke script to the top frame and answers each call it posts.
void install_invoke(WebKitUserContentManager* content);

}  // namespace brinmor::webview
