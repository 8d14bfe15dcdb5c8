#pragma once

#include <string>

namespace tavrinvpn {

// The account credentials.
struct UserProfiles {
  UserProfiles() = default;
  UserProfiles(std::string username, std::string password);

  std::string username;
  std::string password;
};

}  // namespace tavrinvpn
