// The owner of a loopback connection's other end, read from the kernel's socket tables.
#include "rpc/peer_socket_owner.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on a free loopback port, made while the effective user is `creator`.
class Listener {
 public:
  // If creator differs from the effective user, the socket is made under seteuid(creator) and the
  // user is switched back at once, so the kernel records creator as the socket's owner. If the
  // first switch fails, fd_ stays -1 and Made() reports it.
  Listener(bool dualStack, uid_t creator) {
    const uid_t self = geteuid();
    if (creator != self && seteuid(creator) != 0) return;
    fd_ = socket(dualStack ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (creator != self && seteuid(self) != 0) ADD_FAILURE() << "cannot take back the user";
    if (dualStack) {
      // With IPV6_V6ONLY off, the socket bound to :: also accepts the IPv4 connection Connect
      // makes, which the kernel lists with an IPv4-mapped address.
      int no = 0;
      setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
      sockaddr_in6 any{};
      any.sin6_family = AF_INET6;
      any.sin6_addr = in6addr_any;
      bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any);
    } else {
      sockaddr_in loopback{};
      loopback.sin_family = AF_INET;
      loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(fd_, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback);
    }
    listen(fd_, 4);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // No port was set before bind, so the kernel picked a free one; getsockname reads it back.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(dualStack ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                            : reinterpret_cast<sockaddr_in&>(bound).sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  bool Made() const { return fd_ >= 0; }
  // A connection to it from 127.0.0.1, as the client makes one.
  int Connect() const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port_));
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) ADD_FAILURE() << "connect";
    return fd;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(PeerSocketOwner, IsTheUserOfTheListenerOnIpv4AndDualStackSockets) {
  const uid_t self = geteuid();
  // A listener made under uid 65534 must not count as trusted, while one made by this test's own
  // user must. Those cases run only as root, since only root can switch users.
  const uid_t nobody = 65534;
  struct Case {
    bool dualStack;
    uid_t creator;
    bool trusted;
  } cases[] = {
      {false, self, true},
      {true, self, true},
      {false, nobody, false},
      {true, nobody, false},
  };
  for (const Case& c : cases) {
    if (c.creator != self && self != 0) continue;  // only the superuser can act as another user
    Listener listener(c.dualStack, c.creator);
    ASSERT_TRUE(listener.Made()) << c.dualStack << " " << c.creator;
    int fd = listener.Connect();
    auto owner = httplib::PeerSocketOwner(fd);
    ASSERT_TRUE(owner.has_value()) << c.dualStack << " " << c.creator;
    EXPECT_EQ(*owner, c.creator) << c.dualStack;
    EXPECT_EQ(httplib::TrustedSocketOwner(*owner), c.trusted) << c.dualStack << " " << c.creator;
    close(fd);
  }
}

TEST(PeerSocketOwner, NothingForASocketWithoutAPeer) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // An unconnected socket and an invalid descriptor both give no owner instead of failing.
  EXPECT_FALSE(httplib::PeerSocketOwner(fd).has_value());
  close(fd);
  EXPECT_FALSE(httplib::PeerSocketOwner(-1).has_value());
}

}  // namespace
