#include "rpc/peer_socket_owner.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace httplib {

namespace {

// An address as the kernel prints it in /proc/net/tcp*: each 32-bit word of the address in
// network order, printed as this machine's number, in hex; then the port as a number.
struct TableAddress {
  uint32_t words[4] = {0, 0, 0, 0};
  int count = 0;
  unsigned port = 0;
};

bool ParseTableAddress(const std::string& text, TableAddress& address) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || (colon != 8 && colon != 32)) return false;
  address.count = static_cast<int>(colon / 8);
  for (int i = 0; i < address.count; ++i) {
    address.words[i] =
        static_cast<uint32_t>(std::strtoul(text.substr(i * 8, 8).c_str(), nullptr, 16));
  }
  address.port = static_cast<unsigned>(std::strtoul(text.c_str() + colon + 1, nullptr, 16));
  return true;
}

// The same form for a socket address; an IPv4 address also as the IPv4-mapped IPv6 address
// that a dual-stack listener's table shows.
bool ToTableAddress(const sockaddr_storage& socketAddress, bool asIpv6, TableAddress& address) {
  if (socketAddress.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(socketAddress);
    address.port = ntohs(in.sin_port);
    if (!asIpv6) {
      address.count = 1;
      address.words[0] = in.sin_addr.s_addr;
      return true;
    }
    address.count = 4;
    address.words[2] = htonl(0xffff);
    address.words[3] = in.sin_addr.s_addr;
    return true;
  }
  if (socketAddress.ss_family == AF_INET6 && asIpv6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(socketAddress);
    address.port = ntohs(in6.sin6_port);
    address.count = 4;
    for (int i = 0; i < 4; ++i) {
      std::memcpy(&address.words[i], in6.sin6_addr.s6_addr + 4 * i, 4);
    }
    return true;
  }
  return false;
}

bool Same(const TableAddress& a, const TableAddress& b) {
  if (a.count != b.count || a.port != b.port) return false;
  for (int i = 0; i < a.count; ++i) {
    if (a.words[i] != b.words[i]) return false;
  }
  return true;
}

// Finds the socket whose local end is `local` and remote end `remote` in one table.
std::optional<uid_t> FindOwner(const char* table, const TableAddress& local,
                               const TableAddress& remote) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, localText, remoteText, state, queues, timer, retransmits;
    long long uid = -1;
    if (!(fields >> slot >> localText >> remoteText >> state >> queues >> timer >> retransmits >>
          uid)) {
      continue;
    }
    TableAddress rowLocal, rowRemote;
    if (!ParseTableAddress(localText, rowLocal) || !ParseTableAddress(remoteText, rowRemote)) {
      continue;
    }
    if (Same(rowLocal, local) && Same(rowRemote, remote) && uid >= 0) {
      return static_cast<uid_t>(uid);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<uid_t> PeerSocketOwner(int fd) {
  sockaddr_storage mine{}, peer{};
  socklen_t mineLength = sizeof mine, peerLength = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mineLength) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    return std::nullopt;
  }
  // The other end's row has the peer's address as its local end and ours as its remote end.
  for (bool ipv6 : {false, true}) {
    TableAddress local, remote;
    if (!ToTableAddress(peer, ipv6, local) || !ToTableAddress(mine, ipv6, remote)) continue;
    auto owner = FindOwner(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp", local, remote);
    if (owner) return owner;
  }
  return std::nullopt;
}

bool TrustedSocketOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

}  // namespace httplib
