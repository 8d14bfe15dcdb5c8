/*
 * Picks the TLS configuration for a checker's requests from the shared base configuration, by
 * checker kind and, for seed servers, by the clock.
 */
#include "ssl_config_holder.h"

#include "config.h"

#include <QDateTime>

namespace tavrinvpn {

QSslConfiguration SslConfigHolderNode::GetSslConfig() {
  return GetSslConfigAt(static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch()));
}

QSslConfiguration SslConfigHolderNode::GetSslConfigAt(uint32_t now) {
  // Inclusive: at exactly the switch-over second the second configuration is still used.
  if (now <= Config::config_base_.cert_switch_time) {
    return Config::config_base_.ssl_config2;
  }
  return Config::config_base_.ssl_config;
}

QSslConfiguration SslConfigHolderWeb::GetSslConfig() { return Config::config_base_.ssl_config; }

}  // namespace tavrinvpn
