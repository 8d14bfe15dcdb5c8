#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

namespace tavrinvpn {

// The whole life of the tray client: start-up checks, the main window, the event loop and an
// orderly shut-down. Returns the process exit value.
int RunMain(bool test, int argc, char** argv);

// The client writes no log: every Qt message ends here.
void logHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace tavrinvpn
