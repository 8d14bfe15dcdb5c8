/*
 * Entry point: passes the command line to RunMain, with its first argument false.
 */
#include "run_main.h"

int main(int argc, char** argv) { return tavrinvpn::RunMain(false, argc, argv); }
