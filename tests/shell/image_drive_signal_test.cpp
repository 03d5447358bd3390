// The program, started with an image that holds more files than a diskette
// does and ended by SIGTERM while it copies them for drive A:, leaves none
// of the copies behind, however many there were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/tools/pictool/copies_on_signal.h"

namespace {

// The program as a user starts it, on a screen of its own, with settings
// of the test's own.
TEST(ImageDriveSignalTest, ASignalWhileAnImageOfManyFilesIsCopiedLeavesNoCopyBehind) {
  pictoolchild::ExpectASignalLeavesNoCopy(KORVELT_BIN_DIR "/korvelt", {}, [](const std::string& folder) {
    return setenv("HOME", folder.c_str(), 1) == 0 &&
           setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1) == 0 &&
           setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
  });
}

}  // namespace
