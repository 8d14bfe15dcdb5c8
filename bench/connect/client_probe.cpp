// The client's start-up as shipped (RunMain), reporting its first window (the login dialog).
#include "first_window.h"
#include "run_main.h"

int main(int argc, char** argv) {
  qAddPreRoutine(&FirstWindowReporter::Install);
  return tavrinvpn::RunMain(false, argc, argv);
}
