// The print dialog answered without a user, as pictool answers it from its
// options: the device context of each kind of answer, its page, the
// dialog's handles, and the answers that cannot be carried out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/commdlg/commdlg.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

namespace {

using automation::PrintAnswer;

// Puts a prepared answer in the place of the user and checks what PrintDlg makes of it: its
// result, the device context with its page size, and the extended error. Print hands the answer to
// automation::UseConsole before it calls PrintDlg, so that the answer is there when the dialog
// needs it, and returns the result together with the filled request. Tests whose call succeeds
// pass that request to Release.
struct PrintCall {
  BOOL result;
  PRINTDLG request;
};

PrintCall Print(const PrintAnswer& answer, DWORD flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION) {
  automation::UseConsole(answer);
  PrintCall call{};
  call.request.lStructSize = 52;
  call.request.Flags = flags;
  call.result = PrintDlg(&call.request);
  return call;
}

// The handles in a PRINTDLG are the caller's to free. Each is tested first, as a request made
// without PD_RETURNDC comes back with a null hDC.
void Release(PRINTDLG& request) {
  if (request.hDC != nullptr) DeleteDC(request.hDC);
  if (request.hDevMode != nullptr) GlobalFree(request.hDevMode);
  if (request.hDevNames != nullptr) GlobalFree(request.hDevNames);
}

TEST(PrintAnswerTest, RecordingPagesOfEveryShape) {
  EnsureApplication();
  struct Case {
    int width, height;
    bool landscape;
    int horzres, vertres;
  } cases[] = {
      // The printable area of the PDF printer's A4 sheet, a sixth of an inch
      // (50 dots) inside its edges.
      {0, 0, false, 2380, 3408},
      {0, 0, true, 3408, 2380},
      {2400, 3150, false, 2400, 3150},
      {3150, 2400, true, 3150, 2400},
  };
  // At 300 dots to the inch an A4 sheet is 2480 x 3508 dots; 50 off each edge leaves 2380 x 3408,
  // and landscape swaps the two. A page with a size of its own comes back as given: 3150 x 2400
  // with landscape set is not turned again.
  for (const Case& c : cases) {
    PrintAnswer answer;
    answer.device = PrintAnswer::Device::Recording;
    answer.pageWidth = c.width;
    answer.pageHeight = c.height;
    answer.landscape = c.landscape;
    PrintCall call = Print(answer);
    ASSERT_EQ(call.result, TRUE);
    ASSERT_NE(call.request.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(call.request.hDC, HORZRES), c.horzres);
    EXPECT_EQ(GetDeviceCaps(call.request.hDC, VERTRES), c.vertres);
    EXPECT_NE(call.request.hDevMode, nullptr);
    EXPECT_NE(call.request.hDevNames, nullptr);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    Release(call.request);
  }
}

TEST(PrintAnswerTest, PdfPageInTheChosenOrientation) {
  EnsureApplication();
  std::string path = "/tmp/korvelt-print-answer-" + std::to_string(getpid()) + ".pdf";
  PrintAnswer answer;
  answer.device = PrintAnswer::Device::Pdf;
  answer.path = path;
  answer.landscape = true;
  PrintCall call = Print(answer);
  ASSERT_EQ(call.result, TRUE);
  EXPECT_EQ(GetDeviceCaps(call.request.hDC, HORZRES), 3408);
  EXPECT_EQ(GetDeviceCaps(call.request.hDC, VERTRES), 2380);
  // The device context goes before the file it prints to is removed.
  Release(call.request);
  std::filesystem::remove(path);
}

TEST(PrintAnswerTest, WithoutReturnDcNoDeviceContextIsLeft) {
  EnsureApplication();
  PrintAnswer answer;
  PrintCall call = Print(answer, 0);
  EXPECT_EQ(call.result, TRUE);
  EXPECT_EQ(call.request.hDC, nullptr);
  Release(call.request);
}

TEST(PrintAnswerTest, AnswersThatCannotBeCarriedOutFail) {
  EnsureApplication();
  PrintAnswer noFile;
  noFile.device = PrintAnswer::Device::Pdf;
  // A PDF answer without a path fails with the same code as the unknown queue below.
  PrintCall call = Print(noFile);
  EXPECT_EQ(call.result, FALSE);
  EXPECT_EQ(call.request.hDC, nullptr);
  EXPECT_EQ(CommDlgExtendedError(), PDERR_PRINTERNOTFOUND);

  PrintAnswer noQueue;
  noQueue.device = PrintAnswer::Device::Printer;
  noQueue.printerName = "korvelt-no-such-queue";
  call = Print(noQueue);
  EXPECT_EQ(call.result, FALSE);
  EXPECT_EQ(call.request.hDC, nullptr);
  EXPECT_EQ(CommDlgExtendedError(), PDERR_PRINTERNOTFOUND);
}

}  // namespace
