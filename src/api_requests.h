#pragma once

#include "bind_device.h"

#include <string>

namespace tavrinvpn {

// Body of "/open/pc/login": compact JSON, keys in the service's order, "device_os" bare.
std::string MakePostJsonLogin(const BindDevice& device, const std::string& email,
                              const std::string& password, const std::string& deskVersion);

// Body of "/open/pc/sync-nodes"; the parameter order differs from the key order of the body.
std::string MakePostJsonSync(const std::string& protocol, const std::string& deviceOsDesk,
                             const std::string& deviceIdDesk, const std::string& deviceIdPhone,
                             const std::string& email, const std::string& deskVersion,
                             const std::string& targetCountryCode,
                             const std::string& localContinentCode,
                             const std::string& localCountryCode);
// The same with both local codes empty.
std::string MakePostJsonSync(const std::string& protocol, const std::string& deviceOsDesk,
                             const std::string& deviceIdDesk, const std::string& deviceIdPhone,
                             const std::string& email, const std::string& deskVersion,
                             const std::string& targetCountryCode);

// Body of "/open/pc/logout".
std::string MakePostJsonLogout(const std::string& deviceId);

// Whether a sync reply goes to the session: no message, or the service's logout.
bool NeedGoOnDoingSync(int code, const std::string& msg);
// The code with which a sync reply logs the client out.
bool IsLogoutCodeWhenSync(int code);

}  // namespace tavrinvpn
