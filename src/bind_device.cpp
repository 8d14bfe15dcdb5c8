/*
 * Stores the three given strings unchanged; no field is checked or converted.
 */
#include "bind_device.h"

namespace tavrinvpn {

BindDevice::BindDevice(const std::string& device_id, const std::string& device_name,
                       const std::string& device_os)
    : device_id(device_id), device_name(device_name), device_os(device_os) {}

}  // namespace tavrinvpn
