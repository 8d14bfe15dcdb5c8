#pragma once

#include "config_base.h"

#include <QtGlobal>

#include <string>

class QMessageLogContext;
class QString;

namespace tavrinvpn {

// The whole life of the tray client: start-up checks, the main window, the event loop and an
// orderly shut-down. Returns the process exit value.
int RunMain(bool test, int argc, char** argv);

// The build settings of the client in the application directory `exePath`: its local ports,
// intervals, retry limit and version.
ConfigBase MakeClientConfigBase(bool test, const std::string& exePath);

// The client writes no log: every Qt message ends here.
void logHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace tavrinvpn
