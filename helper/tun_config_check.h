#pragma once

#include <string>

namespace httplib {

// Whether `configJson` is a TUN-core configuration of the shape the client builds: the members
// "dns", "inbounds", "outbounds" and "route" only; one inbound, a "tun"; outbounds of the types
// "trojan", "direct", "block" and "dns"; rule sets read from a plain file name in the core's
// working directory. The helper runs the core with its own rights for any local caller, so
// nothing else gets through: no log or cache file, no other listener, nothing fetched from a
// URL, no file named by a path. Each object may hold only the members listed for it, each of
// the expected type, and no member twice (the core's reader would take a different one).
bool TunConfigAccepted(const std::string& configJson);

}  // namespace httplib
