#pragma once
// Who is at the other end of a loopback TCP connection: the owner of the
// client's socket, read from the kernel's socket tables.
#include <netinet/in.h>

#include <optional>

namespace brinmor {

// Both ends of an accepted connection, as seen from our side.
struct TcpEnds {
  sockaddr_in peer{};
  sockaddr_in local{};
};

// The client's socket is the one whose local end is our peer and whose
// remote end is our local address. Nothing is found for a socket that no
// process holds any more (closed by its client): the kernel reports uid 0
// for it, which must never pass for root's own.
std::optional<unsigned> peer_uid_from_netlink(const TcpEnds& ends);
std::optional<unsigned> peer_uid_from_proc(const TcpEnds& ends);

// Netlink first; the /proc tables where netlink is unavailable or finds nothing.
std::optional<unsigned> loopback_peer_uid(const TcpEnds& ends);

}  // namespace brinmor
