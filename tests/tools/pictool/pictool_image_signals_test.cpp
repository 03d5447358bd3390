// pictool ended by SIGTERM while it reads the files of an image that holds
// more of them than a diskette does: none of the copies it made is left
// behind, however many there were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/tools/pictool/copies_on_signal.h"

namespace {

// The graphs are drawn one at a time once they are all read, so pictool is
// still at work when the signal comes.
TEST(PictoolImageSignalsTest, ASignalWhileAnImageOfManyFilesIsReadLeavesNoCopyBehind) {
  pictoolchild::ExpectASignalLeavesNoCopy(
      KORVELT_BIN_DIR "/pictool", {"render", "--out-dir", "out", "-j", "1"},
      [](const std::string& folder) { return ::mkdir((folder + "/out").c_str(), 0700) == 0; });
}

}  // namespace
