// GDI's paged devices: PDF pages, the printer's page, and vector files (PDF,
// SVG) written when their device context is deleted.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user.h"
#include "platform/user/user_internal.h"
#include "tests/platform/gdi/gdi_test_support.h"

namespace {

using namespace gditest;

int PdfPages(const std::string& path) {
  std::string pdf = ReadAll(path);
  int pages = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1)) {
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  return pages;
}

void DrawSomething(HDC hdc) {
  MoveTo(hdc, 100, 100);
  LineTo(hdc, 1000, 1000);
  TextOut(hdc, 200, 200, "page", 4);
}

TEST_F(GdiTest, PdfPagesGoOutAtNewFrame) {
  std::string path = TempPath("pages.pdf");
  std::filesystem::remove(path);
  HDC hdc = CreatePdfDC(path.c_str(), 2400, 3150);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 2400);
  EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 3150);
  EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 300);
  EXPECT_GT(Escape(hdc, STARTDOC, 11, "KORVELT JOB", nullptr), 0);
  DrawSomething(hdc);
  Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  DrawSomething(hdc);
  Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  // Drawn after the last page was sent out: the printer never got it.
  DrawSomething(hdc);
  Escape(hdc, ENDDOC, 0, nullptr, nullptr);
  DeleteDC(hdc);
  EXPECT_EQ(PdfPages(path), 2);
  // The job's name is the document's title, in UTF-16.
  std::string title;
  for (char c : std::string("KORVELT JOB")) title += std::string(1, '\0') + c;
  EXPECT_NE(ReadAll(path).find(title), std::string::npos);
}

TEST_F(GdiTest, PdfDrawnWithoutAJobIsOnePage) {
  std::string path = TempPath("single.pdf");
  std::filesystem::remove(path);
  HDC hdc = CreatePdfDC(path.c_str(), 0, 0);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 2480);  // A4 at 300 dots per inch
  EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 3508);
  DrawSomething(hdc);
  DeleteDC(hdc);
  EXPECT_EQ(PdfPages(path), 1);
  // A job that sends out no page still leaves a document of one page.
  std::string empty = TempPath("empty_job.pdf");
  hdc = CreatePdfDC(empty.c_str(), 0, 0);
  Escape(hdc, STARTDOC, 11, "KORVELT JOB", nullptr);
  DrawSomething(hdc);
  Escape(hdc, ENDDOC, 0, nullptr, nullptr);
  DeleteDC(hdc);
  EXPECT_EQ(PdfPages(empty), 1);
}

// A page is kept until NEWFRAME only while it is small: past its first 256
// calls it goes out as it is drawn, so that memory does not grow with it,
// and then it can no longer be dropped at ENDDOC.
TEST_F(GdiTest, ALargePdfPageGoesOutAsItIsDrawn) {
  struct Case {
    int callsOnTheFirstPage, callsAfterTheLastNewFrame, pages;
  } cases[] = {{300, 10, 1}, {10, 10, 1}, {300, 300, 2}, {2000, 0, 1}};
  for (const Case& c : cases) {
    std::string path = TempPath("large.pdf");
    std::filesystem::remove(path);
    HDC hdc = CreatePdfDC(path.c_str(), 2400, 3150);
    Escape(hdc, STARTDOC, 11, "KORVELT JOB", nullptr);
    for (int i = 0; i < c.callsOnTheFirstPage; ++i) LineTo(hdc, i, 3000 - i);
    Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
    for (int i = 0; i < c.callsAfterTheLastNewFrame; ++i) LineTo(hdc, 3000 - i, i);
    Escape(hdc, ENDDOC, 0, nullptr, nullptr);
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_EQ(PdfPages(path), c.pages) << c.callsOnTheFirstPage << " " << c.callsAfterTheLastNewFrame;
  }
}

// A file that cannot be written whole is a failure of DeleteDC, which
// completes it: a folder that does not exist, or a full disk.
TEST_F(GdiTest, VectorFilesThatCannotBeWrittenFailAtDeleteDC) {
  for (const char* path : {"/nonexistent-folder/out", "/dev/full"}) {
    HDC svg = CreateSvgDC(path, 320, 230);
    ASSERT_NE(svg, nullptr);
    DrawSomething(svg);
    EXPECT_FALSE(DeleteDC(svg)) << path;
    HDC pdf = CreatePdfDC(path, 0, 0);
    ASSERT_NE(pdf, nullptr);
    DrawSomething(pdf);
    EXPECT_FALSE(DeleteDC(pdf)) << path;
  }
  std::string path = TempPath("written.svg");
  HDC svg = CreateSvgDC(path.c_str(), 320, 230);
  DrawSomething(svg);
  EXPECT_TRUE(DeleteDC(svg));
}

TEST_F(GdiTest, APrinterPageIsItsPrintableAreaAt300DotsPerInch) {
  std::string path = TempPath("printer.pdf");
  std::filesystem::remove(path);
  auto* printer = new QPrinter(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(path));
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  printer->setPageOrientation(QPageLayout::Landscape);
  HDC hdc = CreatePrinterDC(printer);
  // A4 less 20 mm each way, turned: 277 x 190 mm.
  EXPECT_NEAR(GetDeviceCaps(hdc, HORZRES), 3272, 2);
  EXPECT_NEAR(GetDeviceCaps(hdc, VERTRES), 2244, 2);
  EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), 300);
  Escape(hdc, STARTDOC, 11, "KORVELT JOB", nullptr);
  DrawSomething(hdc);
  Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  DrawSomething(hdc);
  Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  Escape(hdc, ENDDOC, 0, nullptr, nullptr);
  DeleteDC(hdc);
  EXPECT_EQ(PdfPages(path), 2);
}

TEST_F(GdiTest, SvgIsWrittenWhenTheDeviceContextIsDeleted) {
  std::string path = TempPath("drawing.svg");
  std::filesystem::remove(path);
  HDC hdc = CreateSvgDC(path.c_str(), 320, 230);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 320);
  LOGFONT logFont = SerifFont(21);
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ previous = SelectObject(hdc, font);
  DrawSomething(hdc);
  SelectObject(hdc, previous);
  DeleteObject(font);
  DeleteDC(hdc);
  std::string svg = ReadAll(path);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("320"), std::string::npos);
  EXPECT_NE(svg.find("Liberation Serif"), std::string::npos);
  EXPECT_NE(svg.find("page"), std::string::npos);
}

// The image device context saved as the PNG file name holds every pixel
// of its image.

}  // namespace
