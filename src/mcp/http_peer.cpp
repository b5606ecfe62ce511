/*
 * Finds the user id that owns the client's end of an accepted loopback TCP connection. The kernel
 * is asked first through a sock_diag netlink query for the one socket whose source is the
 * connection's peer and whose destination is our local end. Failing that, the /proc/net/tcp and
 * tcp6 tables are searched as text for the same pair of ends. Both paths pass their result through
 * held_owner, so a socket with inode 0 yields nothing rather than uid 0.
 */
#include "mcp/http_peer.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace brinmor {

namespace {

// A socket without an inode belongs to no process: its client closed it.
std::optional<unsigned> held_owner(unsigned uid, unsigned long inode) {
  if (inode == 0) return std::nullopt;
  return uid;
}

// How /proc/net/tcp and tcp6 print an IPv4 end (tcp6 as a v4-mapped address).
std::string proc_end(const sockaddr_in& end, bool mapped) {
  char text[48];
  const auto address = static_cast<unsigned>(end.sin_addr.s_addr);
  const unsigned port = ntohs(end.sin_port);
  if (mapped) {
    std::snprintf(text, sizeof text, "0000000000000000FFFF0000%08X:%04X", address, port);
  } else {
    std::snprintf(text, sizeof text, "%08X:%04X", address, port);
  }
  return text;
}

std::optional<unsigned> find_in_proc_table(const char* path, const TcpEnds& ends, bool mapped) {
  std::ifstream table(path);
  const std::string client_end = proc_end(ends.peer, mapped);
  const std::string server_end = proc_end(ends.local, mapped);
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned uid = 0;
    std::string timeout;
    unsigned long inode = 0;
    // Fields are slot, local end, remote end, state, queues, timer, retransmits, uid, timeout and
    // inode in that order; a line that does not parse that far is skipped, and a table that cannot
    // be opened reads as empty and finds nothing.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
      continue;
    }
    if (local == client_end && remote == server_end) return held_owner(uid, inode);
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned> peer_uid_from_netlink(const TcpEnds& ends) {
  // Ask for exactly the client's socket rather than reading the whole table.
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST;
  query.request.sdiag_family = AF_INET;
  query.request.sdiag_protocol = IPPROTO_TCP;
  // Every state matches, so a connection that is already closing is still found; without
  // NLM_F_DUMP the kernel looks up this one socket instead of listing all of them.
  query.request.idiag_states = ~0u;
  query.request.id.idiag_sport = ends.peer.sin_port;
  query.request.id.idiag_dport = ends.local.sin_port;
  query.request.id.idiag_src[0] = ends.peer.sin_addr.s_addr;
  query.request.id.idiag_dst[0] = ends.local.sin_addr.s_addr;
  // No cookie is known, so the lookup goes by addresses and ports alone.
  query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  const int socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (socket < 0) return std::nullopt;
  std::optional<unsigned> uid;
  alignas(nlmsghdr) char answer[8192];
  if (::send(socket, &query, sizeof query, 0) == static_cast<ssize_t>(sizeof query)) {
    const ssize_t length = ::recv(socket, answer, sizeof answer, 0);
    const auto* message = reinterpret_cast<const nlmsghdr*>(answer);
    // Only the first reply message is read; an error reply has another type and leaves uid empty,
    // which sends the caller on to /proc.
    if (length > 0 && NLMSG_OK(message, static_cast<unsigned>(length)) && message->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
      const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      uid = held_owner(found->idiag_uid, found->idiag_inode);
    }
  }
  ::close(socket);
  return uid;
}

std::optional<unsigned> peer_uid_from_proc(const TcpEnds& ends) {
  if (auto uid = find_in_proc_table("/proc/net/tcp", ends, false)) return uid;
  // A client on a dual-stack IPv6 socket reaches 127.0.0.1 through a mapped address.
  return find_in_proc_table("/proc/net/tcp6", ends, true);
}

std::optional<unsigned> loopback_peer_uid(const TcpEnds& ends) {
  if (auto uid = peer_uid_from_netlink(ends)) return uid;
  return peer_uid_from_proc(ends);
}

}  // namespace brinmor
