#pragma once
// What the page hears of files dropped on the window, decided without GTK.
#include <optional>
#include <string>
#include <string_view>

namespace brinmor::webview {

// The window's drag-and-drop event; the page subscribes to it like any other.
inline constexpr std::string_view kDragDropEvent = "brinmorwrite:drag-drop";

// {"kind":"drop","paths":[…]} with the absolute paths of a dropped
// text/uri-list, or nullopt when it names no local file.
std::optional<std::string> drop_event_payload(std::string_view uri_list);

}  // namespace brinmor::webview
