#pragma once

#include <string>

namespace tavrinvpn {

// Where the local public address lies, as the geolocation service reports it.
struct LocalInfo {
  std::string continent_code;
  std::string country_code;
};

}  // namespace tavrinvpn
