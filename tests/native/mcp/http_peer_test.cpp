#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mcp/http_peer.hpp"

namespace brinmor {
namespace {

using Lookup = std::optional<unsigned> (*)(const TcpEnds&);

struct Source {
  const char* name;
  Lookup lookup;
};

const Source kSources[] = {
    {"netlink", &peer_uid_from_netlink},
    {"/proc", &peer_uid_from_proc},
    {"both", &loopback_peer_uid},
};

// A listener on 127.0.0.1 and one accepted connection from a client of the
// given family (AF_INET, or AF_INET6 through ::ffff:127.0.0.1).
struct Connection {
  int listener = -1;
  int client = -1;
  int accepted = -1;
  TcpEnds ends;  // as the server sees them

  explicit Connection(int family) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 4);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (family == AF_INET) {
      ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
      sockaddr_in6 mapped{};
      mapped.sin6_family = AF_INET6;
      mapped.sin6_port = address.sin_port;
      ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
      ::connect(client, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped);
    }
    length = sizeof ends.peer;
    accepted = ::accept(listener, reinterpret_cast<sockaddr*>(&ends.peer), &length);
    length = sizeof ends.local;
    ::getsockname(accepted, reinterpret_cast<sockaddr*>(&ends.local), &length);
  }
  ~Connection() {
    for (const int fd : {client, accepted, listener}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

TEST(LoopbackPeer, FindsTheClientSocketsOwnerInEveryTable) {
  for (const auto& source : kSources) {
    for (const int family : {AF_INET, AF_INET6}) {
      Connection connection(family);
      ASSERT_GE(connection.accepted, 0);
      const auto& ends = connection.ends;
      const std::string label = std::string(source.name) + (family == AF_INET ? " IPv4" : " IPv6");
      // Only the /proc tables list a dual-stack client under its mapped address;
      // netlink may find it either way, and must never report a stranger.
      const auto found = source.lookup(ends);
      if (family == AF_INET || source.lookup != &peer_uid_from_netlink) {
        EXPECT_EQ(found, ::geteuid()) << label;
      } else if (found) {
        EXPECT_EQ(*found, ::geteuid()) << label;
      }
      // Our own (server) side is not mistaken for the client's.
      EXPECT_EQ(source.lookup(TcpEnds{ends.local, ends.peer}), ::geteuid()) << label;
      TcpEnds elsewhere = ends;
      elsewhere.local.sin_addr.s_addr = htonl(0x7f000002);
      EXPECT_EQ(source.lookup(elsewhere), std::nullopt) << label;
    }
  }
}

// Mended fault: once a client closed its socket the kernel reported uid 0
// for it, which let any account pass for root.
TEST(LoopbackPeer, ClosedClientSocketHasNoOwnerButAHalfClosedOneKeepsIt) {
  for (const auto& source : kSources) {
    Connection half(AF_INET);
    ASSERT_EQ(::shutdown(half.client, SHUT_WR), 0);
    EXPECT_EQ(source.lookup(half.ends), ::geteuid()) << source.name << " half-closed";

    Connection closed(AF_INET);
    const std::string request = "POST /mcp HTTP/1.1\r\n\r\n";
    ::send(closed.client, request.data(), request.size(), MSG_NOSIGNAL);
    ::close(closed.client);
    closed.client = -1;
    EXPECT_EQ(source.lookup(closed.ends), std::nullopt) << source.name << " closed";
  }
}

}  // namespace
}  // namespace brinmor
