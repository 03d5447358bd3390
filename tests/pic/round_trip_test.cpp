// Every listing the dump writes compiles back to the records it was listed
// from: generated files of every kind of record, and the real graphs.
#include <random>

#include "tests/pic/pic_test_util.h"

namespace {

using pictest::PicBuilder;

// Sends PIC files through the dump and the compiler and compares what comes back with what went
// in. Generated files go from PicBuilder to ExpectSameBytesBack, which expects them to finish with
// a single END, since the compiler adds one of its own after the listed one. The stored graphs are
// compared by records and by a second listing instead of by bytes. The generators start from fixed
// seeds, so a failing round comes back when the same build is run again.
class RoundTripTest : public pictest::PicFileTest {
 protected:
  // Dumps and compiles the file; the compiled file must hold its records
  // byte for byte, followed by the compiler's two END codes.
  void ExpectSameBytesBack(const std::string& bytes, const std::string& what) {
    int dumped = 0, compiled = 0;
    std::string listing = Dump(bytes, &dumped);
    std::string back = Compile(listing, &compiled);
    // A failed ASSERT leaves this helper only, not the test that called it; a caller that loops
    // has to ask HasFatalFailure itself.
    ASSERT_EQ(dumped, 1) << what;
    ASSERT_EQ(compiled, 1) << what << "\n" << (ShownMessages().empty() ? "" : ShownMessages().back().text);
    // 60 is END: a file ending in 60 must come back ending in 60 60.
    EXPECT_TRUE(back == bytes + "\x60") << what;
    EXPECT_EQ(pictest::DescribeRecords(back), pictest::DescribeRecords(bytes)) << what;
  }
};

// A text of the kind the listing carries unchanged: no double quote, no line
// end, no NUL, no leading semicolon.
std::string RandomText(std::mt19937& random, int length) {
  std::string text;
  while (static_cast<int>(text.size()) < length) {
    // The remainder is 0 to 254, so adding one gives 1 to 255 and never a NUL. Refused characters
    // are drawn again, so the text still reaches its full length.
    char c = static_cast<char>(random() % 255 + 1);
    if (c == '"' || c == '\r' || c == '\n' || (text.empty() && c == ';')) continue;
    text.push_back(c);
  }
  return text;
}

TEST_F(RoundTripTest, EveryWordValue) {
  PicBuilder file;
  // Each step uses an even value and the odd one after it, from -32768, -32767 to 32766, 32767, so
  // every 16-bit word occurs exactly once.
  for (int value = -32768; value < 32768; value += 2) {
    // Bits 1 and 2 choose the record: 0 gives MOVE, 2 gives DRAW, and both 4 and 6 give SIZE.
    switch (value & 6) {
      case 0:
        file.Move(value, value + 1);
        break;
      case 2:
        file.Draw(value, value + 1);
        break;
      default:
        file.Size(value, value + 1);
        break;
    }
  }
  ExpectSameBytesBack(file.End().bytes(), "every word");
}

TEST_F(RoundTripTest, EveryAttributeOfText) {
  std::mt19937 random(7);
  PicBuilder file;
  for (int attribute = 0; attribute < 256; ++attribute) {
    // Every third attribute gets an empty text, the others 0 to 39 characters.
    file.Text(attribute, RandomText(random, attribute % 3 == 0 ? 0 : static_cast<int>(random() % 40)));
  }
  // The longest text that still ends with its NUL, then a leading blank and the listing's own
  // separators, which must survive inside a text.
  file.Text(0x31, RandomText(random, 1023)).Text(0x00, " leading blank").Text(0x00, "a;b,c d").End();
  ExpectSameBytesBack(file.bytes(), "every attribute");
}

TEST_F(RoundTripTest, PolygonsOfOneAndTwoHundredFiftySixPoints) {
  std::mt19937 random(11);
  auto points = [&](int count) {
    std::vector<std::pair<int, int>> list;
    for (int i = 0; i < count; ++i)
      list.push_back({static_cast<std::int16_t>(random()), static_cast<std::int16_t>(random())});
    return list;
  };
  PicBuilder file;
  file.Fill(PIC_FILL, points(1))
      .Fill(PIC_FILLO, points(1))
      .Fill(PIC_FILL, points(256))
      .Fill(PIC_FILLO, points(256));
  // -32768 is the longest word in decimal, six characters, so 512 of them make the longest listing
  // a polygon can have.
  file.Fill(PIC_FILL, std::vector<std::pair<int, int>>(256, {-32768, -32768}));
  // The step of 17 is odd, so the counts 2, 19, 36 and on to 240 alternate between FILLO and FILL.
  for (int count = 2; count < 256; count += 17) file.Fill(count % 2 ? PIC_FILL : PIC_FILLO, points(count));
  ExpectSameBytesBack(file.End().bytes(), "polygons");
}

TEST_F(RoundTripTest, FontsColoursAndEllipses) {
  PicBuilder file;
  for (int f = 0; f < 256; ++f) file.Font(f);
  for (int c = 0; c < 16; ++c) file.Color(c);
  // The renderer's ellipses: FONT 11 or 12, then the centre and the radii as
  // records of the MOVE, DRAW or SIZE shape.
  file.Font(11).Move(800, 600).Move(100, 50).Font(12).Draw(1600, 1150).Size(300, 300).Font(1);
  ExpectSameBytesBack(file.End().bytes(), "fonts");
}

TEST_F(RoundTripTest, RandomFilesOfKnownRecords) {
  std::mt19937 random(1994);
  for (int round = 0; round < 150; ++round) {
    PicBuilder file;
    // Zero is allowed and gives a file of just the header and END.
    int records = static_cast<int>(random() % 300);
    for (int i = 0; i < records; ++i) {
      auto word = [&] { return static_cast<std::int16_t>(random()); };
      // Polygons and texts each own two of the nine values, so they come up twice as often as the
      // others.
      switch (random() % 9) {
        case 0:
          file.Move(word(), word());
          break;
        case 1:
          file.Draw(word(), word());
          break;
        case 2:
          file.Size(word(), word());
          break;
        case 3:
        case 4: {
          // At least one point: the count byte stores the size less one, so an empty list would be
          // written as FF and claim 256 points.
          std::vector<std::pair<int, int>> points(random() % 256 + 1);
          for (auto& p : points) p = {word(), word()};
          file.Fill(random() % 2 ? PIC_FILL : PIC_FILLO, points);
          break;
        }
        case 5:
          file.Color(static_cast<int>(random() % 16));
          break;
        case 6:
          file.Font(static_cast<int>(random() % 256));
          break;
        default:
          file.Text(static_cast<int>(random() % 256), RandomText(random, static_cast<int>(random() % 100)));
          break;
      }
    }
    ExpectSameBytesBack(file.End().bytes(), "round " + std::to_string(round));
    // Stops after a round that could not be dumped or compiled; a mere difference in the bytes is
    // not fatal and lets the rounds go on.
    if (HasFatalFailure()) return;
  }
}

class RealGraphTest : public pictest::PicFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RealGraphTest, ListingCompilesBackToTheSameRecords) {
  std::string original = pictest::ReadFile(std::string(KORVELT_TEST_DATA) + "/realpic/" + GetParam());
  // ReadFile returns an empty string for a file it cannot open, so a missing graph fails here.
  ASSERT_GT(original.size(), static_cast<std::size_t>(PIC_HEADER_SIZE));
  int dumped = 0, compiled = 0;
  std::string listing = Dump(original, &dumped);
  std::string back = Compile(listing, &compiled);
  EXPECT_EQ(dumped, 1);
  EXPECT_EQ(compiled, 1);
  std::vector<std::string> records = pictest::DescribeRecords(original);
  // Keeps two empty lists from passing as equal when the header is refused.
  EXPECT_GT(records.size(), 10u);
  EXPECT_EQ(pictest::DescribeRecords(back), records);
  // The listing of the compiled file is the listing of the original.
  EXPECT_EQ(Dump(back), listing);
}

INSTANTIATE_TEST_SUITE_P(Disks, RealGraphTest,
                         ::testing::Values("DISK0571_PAYROLL.PIC", "DISK0588_DEMI.PIC", "DISK0588_DEMO.PIC",
                                           "DISK1875_RFP_ASET.PIC", "DISK1875_RFP_RETN.PIC",
                                           "DISK1988_DIFFAFT.PIC", "DISK1988_DIFFBEFO.PIC",
                                           "DISK1988_EXPONENT.PIC", "DISK1988_INTAFT.PIC",
                                           "DISK1988_LINEAR.PIC", "DISK1988_LOG1.PIC",
                                           "DISK1988_PLOTSRCH.PIC", "DISK1988_POLYNOM3.PIC"));

}  // namespace
