// The host's files as vorlix-host and vorlix-launch write them, against what is shipped.
#include "tools/common/host_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// The example installed with the programs is the commented VORLIX.CFG the demo and the launcher
// write, with a title for any board.
TEST(HostFiles, TheInstalledExampleIsTheCommentedListerConfig) {
  std::ifstream in(VORLIX_SOURCE_DIR "/docs/examples/VORLIX.CFG", std::ios::binary);
  std::stringstream example;
  example << in.rdbuf();
  EXPECT_EQ(example.str(), ListerConfigText("@X0EYour Board @X07- @X0Bnewest files first",
                                            DefaultListerColours()));
}
