#pragma once

#include <string>

namespace tavrinvpn {

// A device bound to the account, or this computer.
struct BindDevice {
  BindDevice() = default;
  BindDevice(const std::string& device_id, const std::string& device_name,
             const std::string& device_os);

  std::string device_id;
  std::string device_name;
  // Decimal text of the operating-system code.
  std::string device_os;
};

}  // namespace tavrinvpn
