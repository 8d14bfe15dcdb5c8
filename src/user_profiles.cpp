/*
 * Moves both strings into the fields, so by-value arguments aren't copied a second time.
 */
#include "user_profiles.h"

#include <utility>

namespace tavrinvpn {

UserProfiles::UserProfiles(std::string username, std::string password)
    : username(std::move(username)), password(std::move(password)) {}

}  // namespace tavrinvpn
