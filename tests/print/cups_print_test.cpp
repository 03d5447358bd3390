// Printing to a real CUPS queue as a user does: on the panel Select marks
// seven real graphs, six a page is chosen, Print, and the print dialog is
// answered with the queue. The queue (set up by cups_print_test.sh, on a
// CUPS server of the test's own) writes each job as a PDF file through the
// cups-pdf backend, after CUPS's filters and Ghostscript have had it; its
// pages must show the graphs and the header lines where the program's own
// PDF-file route puts them.
#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/user/user_internal.h"
#include "tests/print/print_test_support.h"

namespace {

namespace fs = std::filesystem;
using print_test::PrintTest;

// Runs a program to its end; its standard output, or "" when it failed.
std::string Output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return "";
  return process.readAllStandardOutput().toStdString();
}

// Two pixels a point.
constexpr int kDpi = 144;

// The pages of a PDF file as grey pictures of kDpi dots per inch.
std::vector<QImage> Pages(const fs::path& pdf, const fs::path& folder) {
  fs::create_directories(folder);
  QProcess process;
  process.start("pdftoppm",
                {"-q", "-r", QString::number(kDpi), "-gray", "-png", QString::fromStdString(pdf.string()),
                 QString::fromStdString((folder / "page").string())});
  process.waitForFinished(120000);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<QImage> pages;
  for (const fs::path& file : files) pages.push_back(QImage(QString::fromStdString(file.string())));
  return pages;
}

bool Dark(const QImage& page, int x, int y) { return qGray(page.pixel(x, y)) < 160; }

// The share of the dark pixels of one picture that have a dark pixel of the
// other within radius pixels: 1 when everything drawn on the first is drawn
// on the second, in the same place.
double ShareFound(const QImage& drawn, const QImage& other, int radius, int* darkCount) {
  int dark = 0, found = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (!Dark(drawn, x, y)) continue;
      ++dark;
      bool near = false;
      for (int dy = -radius; dy <= radius && !near; ++dy) {
        for (int dx = -radius; dx <= radius && !near; ++dx) {
          int ox = x + dx, oy = y + dy;
          near = ox >= 0 && oy >= 0 && ox < other.width() && oy < other.height() && Dark(other, ox, oy);
        }
      }
      found += near;
    }
  }
  *darkCount = dark;
  return dark == 0 ? 1.0 : static_cast<double>(found) / dark;
}

// Dark pixels in a band of the page, from top to bottom in shares of its height.
int DarkInBand(const QImage& page, double top, double bottom) {
  int dark = 0;
  for (int y = static_cast<int>(top * page.height()); y < static_cast<int>(bottom * page.height()); ++y) {
    for (int x = 0; x < page.width(); ++x) dark += Dark(page, x, y);
  }
  return dark;
}

class CupsPrintTest : public PrintTest {
 protected:
  // Panel, Select with every graph marked, six a page, Print, the print
  // dialog answered, Quit.
  automation::Script SelectAndPrint(int graphs, const automation::PrintAnswer& answer) {
    automation::Script script;
    script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 100); });
    script.Dialog("LISTSELECT", [graphs](HWND dlg) {
      std::vector<int> rows(graphs);
      for (int i = 0; i < graphs; ++i) rows[i] = i;
      automation::MarkRows(dlg, 101, rows);
      automation::Press(dlg, IDOK);
    });
    script.Dialog("KNOPPEN", [](HWND dlg) {
      automation::Press(dlg, 606);
      automation::Press(dlg, 5);
    });
    script.Print(answer);
    QuitWithYes(script);
    return script;
  }
};

TEST_F(CupsPrintTest, SevenGraphsSixAPageReachTheQueueWhereThePdfFileRoutePutsThem) {
  const char* queue = std::getenv("KORVELT_CUPS_QUEUE");
  const char* output = std::getenv("KORVELT_CUPS_OUTPUT");
  if (queue == nullptr || output == nullptr)
    GTEST_SKIP() << "cups_print_test.sh starts the CUPS server and runs this";

  EnsureApplication();
  ASSERT_TRUE(QPrinterInfo::availablePrinterNames().contains(QString::fromLocal8Bit(queue)))
      << "Qt does not list the queue " << queue << " of CUPS_SERVER=" << std::getenv("CUPS_SERVER")
      << ": is Qt's CUPS print support plugin there (libcupsprintersupport.so, from libqt6printsupport6)?";
  // The page that the printer offers: A4 less the margins that Qt keeps,
  // in whole points here.
  QPrinter probe(QPrinter::HighResolution);
  probe.setPrinterName(QString::fromLocal8Bit(queue));
  probe.setResolution(300);
  const QRect printable = probe.pageLayout().paintRectPixels(300);
  const QMarginsF margins = probe.pageLayout().margins(QPageLayout::Point);
  ASSERT_EQ(margins.left(), std::round(margins.left()));
  ASSERT_EQ(margins.top(), std::round(margins.top()));

  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(KORVELT_TEST_DATA "/realpic"))
    sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  ASSERT_GE(sources.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    std::string name = "REAL" + std::to_string(i + 1) + ".PIC";
    fs::copy_file(sources[i], directory_ / name);
    SetFileTime(name, 1995, 8, 13, 12, 34, 56);
  }

  automation::PrintAnswer printer;
  printer.device = automation::PrintAnswer::Device::Printer;
  printer.printerName = queue;
  EXPECT_EQ(Run(SelectAndPrint(7, printer)), 0);
  for (const std::string& failure : Shown().failures) ADD_FAILURE() << failure;

  // The job goes through CUPS's filters and Ghostscript; cups-pdf writes
  // the file when the job is done.
  fs::path printed;
  for (int i = 0; i < 1200 && printed.empty(); ++i) {
    if (Output("lpstat", {"-o", queue}).empty()) {
      for (const auto& entry : fs::directory_iterator(output)) {
        if (entry.path().extension() == ".pdf") printed = entry.path();
      }
    }
    if (printed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(printed.empty()) << "no PDF from the queue in " << output;

  // The same job through the PDF-file route, on a page of the printable
  // size.
  automation::PrintAnswer file;
  file.device = automation::PrintAnswer::Device::Pdf;
  file.path = (directory_ / "route.pdf").string();
  file.pageWidth = printable.width();
  file.pageHeight = printable.height();
  ResetAppState();
  EXPECT_EQ(Run(SelectAndPrint(7, file)), 0);

  std::string info = Output("pdfinfo", {QString::fromStdString(printed.string())});
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  std::vector<QImage> fromQueue = Pages(printed, directory_ / "queue");
  std::vector<QImage> fromFile = Pages(directory_ / "route.pdf", directory_ / "route");
  ASSERT_EQ(fromQueue.size(), 2u);
  ASSERT_EQ(fromFile.size(), 2u);
  for (int page = 0; page < 2; ++page) {
    // The PDF printer's page lies 12 points (50 of its dots) inside its
    // sheet, as a printer's printable area lies inside its paper.
    constexpr int kSheetMargin = 12 * kDpi / 72;
    const QImage b =
        fromFile[page].copy(kSheetMargin, kSheetMargin, fromFile[page].width() - 2 * kSheetMargin,
                            fromFile[page].height() - 2 * kSheetMargin);
    // The printable part of the printed page; outside it the paper stays
    // white.
    const int left = static_cast<int>(margins.left()) * kDpi / 72,
              top = static_cast<int>(margins.top()) * kDpi / 72;
    const QImage a = fromQueue[page].copy(left, top, b.width(), b.height());
    EXPECT_EQ(DarkInBand(fromQueue[page].copy(0, 0, fromQueue[page].width(), top), 0, 1), 0)
        << "page " << page + 1;
    EXPECT_EQ(DarkInBand(fromQueue[page].copy(0, 0, left, fromQueue[page].height()), 0, 1), 0)
        << "page " << page + 1;
    int darkA = 0, darkB = 0;
    EXPECT_GE(ShareFound(a, b, 2, &darkA), 0.99)
        << "page " << page + 1 << ": the queue printed what the file has not";
    EXPECT_GE(ShareFound(b, a, 2, &darkB), 0.99)
        << "page " << page + 1 << ": the queue left out what the file has";
    EXPECT_GT(darkB, 3000) << "page " << page + 1;
    // The header lines stand in the bottom tenth of the page, below the
    // graphs: the same characters in the same places, to a pixel.
    const int band = b.height() * 9 / 10;
    const QImage headerA = a.copy(0, band, a.width(), a.height() - band);
    const QImage headerB = b.copy(0, band, b.width(), b.height() - band);
    int textA = 0, textB = 0;
    EXPECT_GE(ShareFound(headerA, headerB, 1, &textA), 0.98) << "page " << page + 1;
    EXPECT_GE(ShareFound(headerB, headerA, 1, &textB), 0.98) << "page " << page + 1;
    EXPECT_GT(textB, 1000) << "page " << page + 1;
    EXPECT_NEAR(textA, textB, textB / 10) << "page " << page + 1;
  }
  // The second page holds one graph in its first cell, the rest stays white.
  EXPECT_EQ(DarkInBand(fromQueue[1], 0.40, 0.85), 0);
  EXPECT_GT(DarkInBand(fromQueue[0], 0.40, 0.85), 3000);
}

}  // namespace
