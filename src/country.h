#pragma once

#include <QMetaType>

#include <string>

namespace tavrinvpn {

// A selectable location of the account.
struct Country {
  Country() = default;
  Country(const std::string& id, const std::string& countryName, const std::string& countryCode,
          int fnetStatus, int pnetStatus, bool vip);

  std::string id;
  std::string countryName;
  std::string countryCode;
  int fnetStatus = -1;
  int pnetStatus = -1;
  bool vip = false;
};

}  // namespace tavrinvpn

// Menu actions carry a Country in their QVariant data.
Q_DECLARE_METATYPE(tavrinvpn::Country)
