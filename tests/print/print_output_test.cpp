// What reaches the paper beyond the layout: a PDF of several pages, and the
// bitmaps of a bitmap selection, each stretched over its own cell of the
// printer's page.
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <regex>
#include <set>

#include "tests/bitmap/bitmap_fixtures.h"
#include "tests/print/print_test_support.h"

namespace {

using print_test::JobLines;
using print_test::JobLog;
using print_test::JobsEnded;
using print_test::PrintTest;
using print_test::RecordingPage;
using Lines = std::vector<std::string>;

// Each test runs the program through a scripted session on files placed in directory_, then judges
// the print job by its output: the raw bytes or rendered pages of a PDF, or the call log of a
// recording page. That log reaches JobLog through the hook PrintTest installs, which runs as the
// job ends, so the checks come after Run.
class PrintOutputTest : public PrintTest {
 protected:
  void CopyFixture(const std::filesystem::path& from, const std::string& name) {
    std::filesystem::copy_file(from, directory_ / name, std::filesystem::copy_options::overwrite_existing);
  }
};

// Pages of a PDF file: its page objects.
int PdfPageCount(const std::filesystem::path& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that is missing or empty leaves bytes empty and so also gives -1, which no expected
  // page count can match.
  if (bytes.rfind("%PDF-", 0) != 0) return -1;
  // The lookahead rejects a further letter, so the page tree's /Type /Pages is not counted as a
  // page. The search sees only objects that stand uncompressed in the file.
  std::regex page(R"(/Type\s*/Page(?![a-zA-Z]))");
  return static_cast<int>(
      std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

TEST_F(PrintOutputTest, ThirteenRealGraphsSixToAPageMakeAPdfOfThreePages) {
  std::vector<std::string> names;
  int number = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVELT_TEST_DATA "/realpic")) {
    std::string name = "REAL" + std::to_string(++number) + ".PIC";
    CopyFixture(entry.path(), name);
    names.push_back(name);
  }
  // Directory order is unspecified, so sorting fixes the order of the names. It is by text:
  // REAL1.PIC, REAL10.PIC and so on to REAL13.PIC, then REAL2.PIC.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 13u);

  automation::PrintAnswer pdf;
  pdf.device = automation::PrintAnswer::Device::Pdf;
  pdf.path = (directory_ / "sheet.pdf").string();
  EXPECT_EQ(Run(PrintScript(names, 606, false, pdf)), 0);
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  // Thirteen graphs at six a page fill 6 + 6 + 1 places, hence three pages.
  EXPECT_EQ(PdfPageCount(directory_ / "sheet.pdf"), 3);
}

TEST_F(PrintOutputTest, EachCellOfABitmapSelectionShowsItsOwnBitmapOnThePrinter) {
  CopyFixture(bitmap_fixtures::FixturePath("bmp8_4x4_red_blue.bmp"), "RB.BMP");
  CopyFixture(bitmap_fixtures::FixturePath("bmp24_5x3_offbits_zero.bmp"), "C24.BMP");
  CopyFixture(bitmap_fixtures::FixturePath("rle8_6x4_run_literal_delta_clip.rle"), "R8.RLE");
  automation::Script script =
      PrintScript({"RB.BMP", "C24.BMP", "R8.RLE"}, 606, false, RecordingPage(2400, 3150));
  EXPECT_EQ(Run(script), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();

  Lines cells;
  for (const std::string& line : JobLines(JobLog)) {
    // JobLines also keeps the job's text and mapping calls. Only the calls that place and stretch
    // a bitmap matter here, and rfind at position 0 tests for a prefix.
    if (line.rfind("setviewportorg", 0) == 0 || line.rfind("stretchdibits", 0) == 0 ||
        line.rfind("setstretchbltmode", 0) == 0) {
      cells.push_back(line);
    }
  }
  // Cells fill row by row: the second lies 1320 - 240 = 1080 units to the right of the first, the
  // third 1071 - 126 = 945 below it. All three targets are 1019 x 732, whatever the bitmap's size;
  // the last two numbers are the source size, 4 x 4, 5 x 3 and 6 x 4, and tell which bitmap went
  // into which cell.
  EXPECT_EQ(cells,
            (Lines{"setviewportorg 0 0", "setviewportorg 240 126", "setstretchbltmode 3",
                   "stretchdibits 0 0 1019 732 0 0 4 4", "setviewportorg 1320 126", "setstretchbltmode 3",
                   "stretchdibits 0 0 1019 732 0 0 5 3", "setviewportorg 240 1071", "setstretchbltmode 3",
                   "stretchdibits 0 0 1019 732 0 0 6 4"}));
}

// A 24-bit bitmap of 96 x 96 pixels in many colours, the kind of picture
// for which Qt would choose JPEG.
void WriteColourfulBitmap(const std::filesystem::path& path) {
  // Bitmap rows must fill a multiple of four bytes. 96 * 3 = 288 does, so the loops write no
  // padding; another size might need it.
  const int size = 96, rowBytes = size * 3;
  std::string bits;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      bits.push_back(static_cast<char>((x * 37 + y * 11) & 0xFF));
      bits.push_back(static_cast<char>((x * x + y * 7) & 0xFF));
      bits.push_back(static_cast<char>((x * y * 3) & 0xFF));
    }
  }
  auto put = [](std::string& out, std::uint32_t value, int bytes) {
    // Writes the value with its low byte first: 27702 (0x6C36) in four bytes becomes 36 6C 00 00.
    // Past the fourth byte it writes zeros without shifting, since shifting a 32-bit value by 32
    // or more is undefined; the 16-byte call below relies on this.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(i < 4 ? (value >> (8 * i)) & 0xFF : 0));
  };
  std::string file = "BM";
  // The pixels start after a 14-byte file header and a 40-byte info header, so the offset is 54
  // and the file size 54 + 27648 = 27702. The order and widths of these calls are the file format
  // itself.
  put(file, 54 + static_cast<std::uint32_t>(bits.size()), 4);
  put(file, 0, 4);
  put(file, 54, 4);
  put(file, 40, 4);
  put(file, size, 4);
  put(file, size, 4);
  put(file, 1, 2);
  put(file, 24, 2);
  put(file, 0, 4);
  put(file, static_cast<std::uint32_t>(rowBytes * size), 4);
  put(file, 0, 16);
  std::ofstream(path, std::ios::binary) << file << bits;
}

TEST_F(PrintOutputTest, BitmapsReachAPdfWithoutLossyCompression) {
  WriteColourfulBitmap(directory_ / "COLOURS.BMP");
  automation::PrintAnswer pdf;
  pdf.device = automation::PrintAnswer::Device::Pdf;
  pdf.path = (directory_ / "bitmap.pdf").string();
  EXPECT_EQ(Run(PrintScript({"COLOURS.BMP"}, 601, false, pdf)), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  std::ifstream in(directory_ / "bitmap.pdf", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Proves that an image is in the file at all; without it the next check would also pass on a PDF
  // with no bitmap. DCTDecode is the name of PDF's JPEG filter.
  EXPECT_NE(bytes.find("/Subtype /Image"), std::string::npos);
  EXPECT_EQ(bytes.find("DCTDecode"), std::string::npos);
}

TEST_F(PrintOutputTest, ABitmapCellThatCannotBeReadStaysEmptyAndTheJobGoesOn) {
  CopyFixture(bitmap_fixtures::FixturePath("bmp8_4x4_red_blue.bmp"), "RB.BMP");
  CopyFixture(std::filesystem::path(KORVELT_TEST_DATA) / "realpic" / "DISK1988_LINEAR.PIC", "LINEAR.BMP");
  automation::Script script;
  // The script is built by hand because PrintScript puts the quitting right after the print
  // dialog, while here two error messages come between them.
  script.Dialog("KNOPPEN", [](HWND dlg) {
    PrintTest::ChooseFiles({"RB.BMP", "GONE.BMP", "LINEAR.BMP", "RB.BMP"});
    automation::Press(dlg, 606);
    automation::Press(dlg, 5);
  });
  script.Print(RecordingPage(2400, 3150));
  script.MessageBox("Unable to open file 'GONE.BMP': No such file or directory", IDOK);
  script.MessageBox("Bad magic number (0x0001) in bitmap", IDOK);
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
  ASSERT_EQ(JobsEnded, 1);

  // Guards the indexing below, as ASSERT_GE ends the test when fewer boxes were shown.
  ASSERT_GE(Shown().messageBoxes.size(), 2u);
  EXPECT_EQ(Shown().messageBoxes[0].caption, "Open error");
  EXPECT_EQ(Shown().messageBoxes[1].caption, "Read error");
  EXPECT_EQ(Shown().messageBoxes[1].style, MB_ICONERROR);
  Lines drawn;
  for (const std::string& line : JobLines(JobLog)) {
    if (line.rfind("stretchdibits", 0) == 0) drawn.push_back(line);
  }
  // Four files were chosen and two could not be read, so only the first and the last, both RB.BMP,
  // are stretched.
  EXPECT_EQ(drawn, (Lines{"stretchdibits 0 0 1019 732 0 0 4 4", "stretchdibits 0 0 1019 732 0 0 4 4"}));
}

// The pages of a PDF file as images, drawn without smoothing by poppler's
// pdftoppm so that every pixel keeps the colour it was printed in; empty
// when pdftoppm is not there.
std::vector<QImage> PdfPageImages(const std::filesystem::path& pdf, int pages) {
  std::vector<QImage> images;
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) return images;
  const QString prefix = QString::fromStdString((pdf.parent_path() / "page").string());
  const QStringList arguments{"-r",
                              "50",
                              "-aa",
                              "no",
                              "-aaVector",
                              "no",
                              "-f",
                              "1",
                              "-l",
                              QString::number(pages),
                              QString::fromStdString(pdf.string()),
                              prefix};
  // A failed run gives an empty vector too, so the caller treats it like a missing tool.
  if (QProcess::execute("pdftoppm", arguments) != 0) return images;
  for (int page = 1; page <= pages; ++page) {
    // pdftoppm pads page numbers to the width of the document's last one, so these names fit
    // documents of up to nine pages. An image that cannot be loaded is null, which the caller must
    // check.
    images.emplace_back(prefix + "-" + QString::number(page) + ".ppm");
  }
  return images;
}

// The colours of the printed pixels in the band at the page's foot where
// the disk line and the header lines stand, below every cell.
std::set<QRgb> InkAtTheFoot(const QImage& page) {
  std::set<QRgb> ink;
  // Integer arithmetic: a page 600 pixels high is scanned from row 558 down.
  for (int y = page.height() * 93 / 100; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      // QRgb carries alpha in its top byte; masking it off lets black compare equal to 0x000000.
      QRgb pixel = page.pixel(x, y) & 0xFFFFFF;
      if (pixel != 0xFFFFFF) ink.insert(pixel);
    }
  }
  return ink;
}

// Each graph leaves the printer's text colour red behind it; the header
// lines of the next page are black all the same, at either grid.
TEST_F(PrintOutputTest, HeaderLinesAreBlackOnEveryPage) {
  struct Case {
    int panelChoice;
    int files;
  } cases[] = {{606, 7}, {612, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panelChoice);
    std::vector<std::string> names;
    for (int k = 0; k < c.files; ++k) {
      names.push_back("RED" + std::to_string(k + 1) + ".PIC");
      // The graph is a header, one colour command and the end mark: it changes the text colour but
      // draws nothing itself.
      WriteFile(directory_ / names.back(),
                std::string(reinterpret_cast<const char*>(PicHeader), PIC_HEADER_SIZE) +
                    std::string{static_cast<char>(PIC_COLOR0 + 12), static_cast<char>(PIC_END)});
    }
    automation::PrintAnswer pdf;
    pdf.device = automation::PrintAnswer::Device::Pdf;
    pdf.path = (directory_ / "headers.pdf").string();
    // ChooseFiles appends to App.Selection, so the second case must not start with the first one's
    // files still selected.
    ResetAppState();
    EXPECT_EQ(Run(PrintScript(names, c.panelChoice, false, pdf)), 0);
    ASSERT_TRUE(Shown().failures.empty()) << Shown().failures.front();
    ASSERT_EQ(PdfPageCount(directory_ / "headers.pdf"), 2);

    std::vector<QImage> pages = PdfPageImages(directory_ / "headers.pdf", 2);
    // Stands after the page count, which is thus checked even where the pages cannot be rendered.
    if (pages.empty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    for (const QImage& page : pages) {
      ASSERT_FALSE(page.isNull());
      // Comparing the whole set also fails when the foot is blank, since the set is then empty.
      EXPECT_EQ(InkAtTheFoot(page), std::set<QRgb>{0x000000});
    }
  }
}

}  // namespace
