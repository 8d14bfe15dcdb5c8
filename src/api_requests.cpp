/*
 * Builds the request bodies for the service's login, sync and logout calls as JSON text by
 * concatenation. Every field is quoted with JsonQuote except the OS code, which goes in bare. The
 * last two functions decide from a sync reply's code and message whether the sync goes on.
 */
#include "api_requests.h"

#include "json_text.h"

namespace tavrinvpn {

std::string MakePostJsonLogin(const BindDevice& device, const std::string& email,
                              const std::string& password, const std::string& deskVersion) {
  // device_os goes in unquoted, so it must already be JSON number text: "3" gives "device_os":3,
  // while a non-numeric value would make the body invalid JSON.
  return "{\"device_id\":" + JsonQuote(device.device_id) +
         ",\"device_name\":" + JsonQuote(device.device_name) +
         ",\"device_os\":" + device.device_os + ",\"desk_version\":" + JsonQuote(deskVersion) +
         ",\"email\":" + JsonQuote(email) + ",\"password\":" + JsonQuote(password) + "}";
}

std::string MakePostJsonSync(const std::string& protocol, const std::string& deviceOsDesk,
                             const std::string& deviceIdDesk, const std::string& deviceIdPhone,
                             const std::string& email, const std::string& deskVersion,
                             const std::string& targetCountryCode,
                             const std::string& localContinentCode,
                             const std::string& localCountryCode) {
  return "{\"protocol\":" + JsonQuote(protocol) +
         ",\"device_id_phone\":" + JsonQuote(deviceIdPhone) +
         ",\"device_id_desk\":" + JsonQuote(deviceIdDesk) + ",\"device_os_desk\":" + deviceOsDesk +
         ",\"desk_version\":" + JsonQuote(deskVersion) + ",\"email\":" + JsonQuote(email) +
         ",\"target_country_code\":" + JsonQuote(targetCountryCode) +
         ",\"local_continent_code\":" + JsonQuote(localContinentCode) +
         ",\"local_country_code\":" + JsonQuote(localCountryCode) + "}";
}

std::string MakePostJsonSync(const std::string& protocol, const std::string& deviceOsDesk,
                             const std::string& deviceIdDesk, const std::string& deviceIdPhone,
                             const std::string& email, const std::string& deskVersion,
                             const std::string& targetCountryCode) {
  // Both local keys are still present in the body, with empty values, not omitted.
  return MakePostJsonSync(protocol, deviceOsDesk, deviceIdDesk, deviceIdPhone, email, deskVersion,
                          targetCountryCode, "", "");
}

std::string MakePostJsonLogout(const std::string& deviceId) {
  // This body alone has a space after the colon and a camelCase key, unlike the other two.
  return "{\"deviceId\": " + JsonQuote(deviceId) + "}";
}

bool NeedGoOnDoingSync(int code, const std::string& msg) {
  // Example: code 501 with message "expired" still goes on; code 200 with any non-empty message
  // stops; an empty message always goes on.
  return msg.empty() || IsLogoutCodeWhenSync(code);
}

bool IsLogoutCodeWhenSync(int code) { return code == 501; }

}  // namespace tavrinvpn
