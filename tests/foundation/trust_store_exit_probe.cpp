// Starts the background read of the system's trust store and ends at once, as a client that is
// told to quit right after start-up does. It must end cleanly, never crash or hang.
#include "ssl_config.h"

#include <QCoreApplication>
#include <QSslConfiguration>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  tavrinvpn::StartReadingSystemCaCertificates();
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  return config.isNull() ? 1 : 0;
}
