/*
 * Copies each identity and status field from the arguments; the default constructor leaves both
 * statuses at -1.
 */
#include "country.h"

namespace tavrinvpn {

Country::Country(const std::string& id, const std::string& countryName,
                 const std::string& countryCode, int fnetStatus, int pnetStatus, bool vip)
    : id(id),
      countryName(countryName),
      countryCode(countryCode),
      fnetStatus(fnetStatus),
      pnetStatus(pnetStatus),
      vip(vip) {}

}  // namespace tavrinvpn
