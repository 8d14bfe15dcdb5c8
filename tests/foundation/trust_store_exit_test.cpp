// A program that ends while the system's trust store is still being read in the background.
#include "run_program.h"

#include <gtest/gtest.h>

TEST(TrustStoreRead, ProgramThatEndsDuringTheReadEndsCleanly) {
  // The read takes about 100 ms and the probe ends well within it; a fault shows in most runs.
  for (int run = 0; run < 20; ++run) {
    EXPECT_FALSE(RunProgram(TRUST_STORE_EXIT_PROBE, {}, QByteArray(), 10000).isNull())
        << "run " << run << " crashed, hung or failed";
  }
}
