#pragma once
// One running copy per user: a later launch hands its working folder and
// arguments to it over a Unix socket in the user's runtime folder.
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <variant>

#include "file_open/hand_over_message.hpp"

namespace brinmor {

struct InstanceChannel {
  std::string folder;  // this user's alone (mode 0700)
  std::string socket_path;
  std::string lock_path;
};

// The channel named from `identifier`, in $XDG_RUNTIME_DIR, or when that is
// unset in a folder of this user's own under /tmp. Creates the folder;
// refuses one that another user owns or that others may enter.
std::expected<InstanceChannel, std::string> instance_channel(const std::string& identifier);

// A running copy took the launch's arguments and acknowledged them.
struct HandedOver {};
// Nobody listened: this process is the running copy now, listening here.
struct ListeningSocket {
  int fd;
};
using LaunchRole = std::variant<HandedOver, ListeningSocket>;

// Decided under the channel's lock file, so that simultaneous first launches
// never both listen. A socket nobody answers (a copy that was killed) is
// replaced. An error when a running copy was reached but did not take the
// hand-over within `patience`: the files would otherwise be lost unseen.
std::expected<LaunchRole, std::string> hand_over_or_listen(const InstanceChannel& channel, const HandOver& message,
                                                           std::chrono::milliseconds patience);

using HandOverReceiver = std::function<void(std::expected<HandOver, std::string> message)>;

// Serves later launches until the socket stops listening. Each connection from a process of this
// user is read whole, bounded in size and time, handed to `receive`, and
// acknowledged once `receive` returns; a refused or unreadable connection
// reaches `receive` as the reason and gets no acknowledgement.
void serve_later_launches(int listening_socket, const HandOverReceiver& receive, std::chrono::milliseconds patience);

}  // namespace brinmor
