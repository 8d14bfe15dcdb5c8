#pragma once

#include <QSslConfiguration>

#include <cstdint>

namespace tavrinvpn {

// The TLS settings of one server checker's requests. Only ever owned through a
// std::shared_ptr made from the concrete class, so no virtual destructor is needed.
class SslConfigHolder {
 public:
  virtual QSslConfiguration GetSslConfig() = 0;

 protected:
  SslConfigHolder() = default;
  ~SslConfigHolder() = default;
};

// Seed servers: the second configuration until the certificate switch-over moment, then the
// main one.
class SslConfigHolderNode : public SslConfigHolder {
 public:
  QSslConfiguration GetSslConfig() override;
  // The choice at `now` (seconds since 1970, unsigned 32-bit as the switch-over time).
  static QSslConfiguration GetSslConfigAt(uint32_t now);
};

// API servers: always the main configuration.
class SslConfigHolderWeb : public SslConfigHolder {
 public:
  QSslConfiguration GetSslConfig() override;
};

}  // namespace tavrinvpn
