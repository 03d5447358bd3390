// The dump and the compiler write whole files or none: whatever fails on
// the way leaves the old listing or graph as it was, with the message of
// what failed, and an output that is the input is refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "tests/pic/pic_test_util.h"

namespace {

using pictest::PicBuilder;
using pictest::ReadFile;
using pictest::WriteFile;

class WholeFilesTest : public pictest::PicFileTest {
 protected:
  void TearDown() override {
    AtomicFileFault = nullptr;
    pictest::PicFileTest::TearDown();
  }
  int Convert(bool dump, const std::string& input, const std::string& output) {
    return dump ? DumpPicToText(nullptr, input.c_str(), output.c_str())
                : CompileTextToPic(nullptr, input.c_str(), output.c_str());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The step of the writing that fails, and the message each converter shows.
TEST_F(WholeFilesTest, AFailedStepLeavesTheOldFileAndSaysWhat) {
  static AtomicStep failing;
  AtomicFileFault = [](AtomicStep step) { return step == failing ? ENOSPC : 0; };
  WriteFile(directory_ / "IN.PIC", PicBuilder().Move(1, 2).End().bytes());
  WriteFile(directory_ / "IN.PRN", "MOVE 1 2;\r\nEND;\r\n");
  const struct {
    AtomicStep step;
    const char* dumpMessage;     // @ stands for the output's name
    const char* compileMessage;  // the compiler counts the bytes it wrote
  } cases[] = {
      {AtomicStep::Create, "cannot open output file @: No space left on device\n",
       "cannot open output file @: No space left on device\n"},
      {AtomicStep::Write, "write error -1 at bytecount 40: No space left on device\n",
       "write error -1 at bytecount 0: No space left on device\n"},
      {AtomicStep::Sync, "write error -1 at bytecount 40: No space left on device\n",
       "write error -1 at bytecount 24: No space left on device\n"},
      {AtomicStep::Close, "write error -1 at bytecount 40: No space left on device\n",
       "write error -1 at bytecount 24: No space left on device\n"},
      {AtomicStep::Rename, "cannot replace @: No space left on device\n",
       "cannot replace @: No space left on device\n"},
  };
  for (bool dump : {true, false}) {
    const std::string input = PathOf(dump ? "IN.PIC" : "IN.PRN");
    const std::string output = PathOf(dump ? "OUT.PRN" : "OUT.PIC");
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(dump ? "dump, step " : "compile, step ") +
                   std::to_string(static_cast<int>(c.step)));
      WriteFile(output, "what the user had");
      failing = c.step;
      ClearShownMessages();
      EXPECT_EQ(Convert(dump, input, output), 0);
      EXPECT_EQ(ReadFile(output), "what the user had");
      std::string expected = dump ? c.dumpMessage : c.compileMessage;
      if (std::size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, output);
      ASSERT_EQ(ShownMessages().size(), 1u);
      EXPECT_EQ(ShownMessages()[0].text, expected);
      EXPECT_EQ(ShownMessages()[0].caption, "Error");
      EXPECT_EQ(ShownMessages()[0].style, PIC_MB_OK | PIC_MB_ICONERROR);
      EXPECT_EQ(Names(), (std::vector<std::string>{"IN.PIC", "IN.PRN", dump ? "OUT.PRN" : "OUT.PIC"}));
    }
    std::filesystem::remove(output);
  }
}

// dump A.PIC A.PIC, and the same through a hard or a symbolic link: the
// input would be lost, so nothing is written.
TEST_F(WholeFilesTest, AnOutputThatIsTheInputIsRefused) {
  const std::string graph = PicBuilder().Move(1, 2).End().bytes();
  const std::string listing = "MOVE 1 2;\r\nEND;\r\n";
  WriteFile(directory_ / "A.PIC", graph);
  WriteFile(directory_ / "A.PRN", listing);
  ASSERT_EQ(link(PathOf("A.PIC").c_str(), PathOf("HARD.PIC").c_str()), 0);
  ASSERT_EQ(symlink(PathOf("A.PRN").c_str(), PathOf("SOFT.PRN").c_str()), 0);
  const struct {
    bool dump;
    const char* input;
    const char* output;
  } cases[] = {
      {true, "A.PIC", "A.PIC"},  {true, "A.PIC", "HARD.PIC"},  {true, "HARD.PIC", "A.PIC"},
      {false, "A.PRN", "A.PRN"}, {false, "A.PRN", "SOFT.PRN"}, {false, "SOFT.PRN", "A.PRN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
    ClearShownMessages();
    EXPECT_EQ(Convert(c.dump, PathOf(c.input), PathOf(c.output)), 0);
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].text, "output file " + PathOf(c.output) + " is the input file\n");
    EXPECT_EQ(ShownMessages()[0].caption, "Error");
    EXPECT_EQ(ReadFile(directory_ / "A.PIC"), graph);
    EXPECT_EQ(ReadFile(directory_ / "A.PRN"), listing);
    EXPECT_TRUE(std::filesystem::is_symlink(directory_ / "SOFT.PRN"));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.PIC", "A.PRN", "HARD.PIC", "SOFT.PRN"}));
}

// A graph whose text holds lines of a shell script, and a listing name that
// is a link to the user's start-up file: the listing replaces the link and
// the start-up file is untouched. The compiled graph does the same.
TEST_F(WholeFilesTest, APlantedLinkIsReplacedNotFollowed) {
  const std::string profile = PathOf("profile");
  WriteFile(profile, "# the user's own lines\n");
  WriteFile(directory_ / "IN.PIC", ReadFile(std::string(KORVELT_TEST_DATA) + "/hostile/shell_lines.pic"));
  ASSERT_EQ(symlink(profile.c_str(), PathOf("PIC.PRN").c_str()), 0);
  ASSERT_EQ(DumpPicToText(nullptr, PathOf("IN.PIC").c_str(), PathOf("PIC.PRN").c_str()), 1);
  EXPECT_EQ(ReadFile(profile), "# the user's own lines\n");
  EXPECT_FALSE(std::filesystem::is_symlink(directory_ / "PIC.PRN"));
  EXPECT_NE(ReadFile(directory_ / "PIC.PRN").find("\ntouch SHELL_RAN #"), std::string::npos);

  WriteFile(directory_ / "IN.PRN", "MOVE 1 2;\r\nEND;\r\n");
  ASSERT_EQ(symlink(profile.c_str(), PathOf("PIC.PIC").c_str()), 0);
  ASSERT_EQ(CompileTextToPic(nullptr, PathOf("IN.PRN").c_str(), PathOf("PIC.PIC").c_str()), 1);
  EXPECT_EQ(ReadFile(profile), "# the user's own lines\n");
  EXPECT_FALSE(std::filesystem::is_symlink(directory_ / "PIC.PIC"));
  EXPECT_EQ(ReadFile(directory_ / "PIC.PIC").substr(0, PIC_HEADER_SIZE), pictest::Header());
}

}  // namespace
