#pragma once

#include <sys/types.h>

#include <optional>

namespace httplib {

// The user that owns the other end of the connected loopback TCP socket `fd`: the kernel's
// socket tables (/proc/net/tcp and tcp6) list the listener's accepted socket with the user of
// the listening socket. Nothing when the other end is not found (not on this machine, gone).
std::optional<uid_t> PeerSocketOwner(int fd);

// Whether a program of that user may receive this process's secrets: the superuser or this
// process's own user.
bool TrustedSocketOwner(uid_t owner);

}  // namespace httplib
