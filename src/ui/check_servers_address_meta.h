#pragma once

#include <string>

namespace tavrinvpn {

// One server-list request of the health check.
struct CheckServersAddressMeta {
  // The full URL of the request.
  std::string url;
  // Empty for a GET, else the body of a POST.
  std::string body;
};

}  // namespace tavrinvpn
