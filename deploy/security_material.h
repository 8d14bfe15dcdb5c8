#pragma once

#include <map>
#include <string>

namespace tavrinvpn::deployment {

// The built-in certificates, keys, passwords and settings keys, by name ("ca.test", ...).
const std::map<std::string, std::string>& SecurityMaterial();

}  // namespace tavrinvpn::deployment
