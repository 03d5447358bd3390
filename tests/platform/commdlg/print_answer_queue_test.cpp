// The print dialog answered without a user on a machine with a print server
// and a default queue (run by tests/print/with_print_server.sh, which fails
// the run when any job reaches the queue): each queue asked for is the
// queue given, and an answer that asks for no device context makes none,
// so that it prints nothing and writes no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPrinterInfo>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/script_internal.h"
#include "platform/user/user_internal.h"

namespace {

using automation::PrintAnswer;

// The device that the dialog's DEVNAMES block names, and the block freed.
std::string AnsweredDevice(PRINTDLG& request) {
  std::string device;
  if (auto* names = static_cast<const char*>(GlobalLock(request.hDevNames))) {
    device = names + reinterpret_cast<const WORD*>(names)[1];
    GlobalUnlock(request.hDevNames);
  }
  if (request.hDevMode != nullptr) GlobalFree(request.hDevMode);
  if (request.hDevNames != nullptr) GlobalFree(request.hDevNames);
  return device;
}

BOOL Answer(const PrintAnswer& answer, PRINTDLG& request) {
  automation::UseConsole(answer);
  std::memset(&request, 0, sizeof request);
  request.lStructSize = 52;
  request.Flags = PD_NOPAGENUMS | PD_NOSELECTION;
  return PrintDlg(&request);
}

TEST(PrintAnswerQueueTest, EachQueueAskedForIsTheQueueGiven) {
  EnsureApplication();
  const QStringList queues = QPrinterInfo::availablePrinterNames();
  const QString defaultQueue = QPrinterInfo::defaultPrinterName();
  ASSERT_FALSE(queues.isEmpty()) << "no print queue: the test runs under with_print_server.sh";
  ASSERT_FALSE(defaultQueue.isEmpty()) << "no default print queue";
  struct Case {
    std::string asked, given;
  };
  std::vector<Case> cases{{"", defaultQueue.toStdString()}};
  for (const QString& queue : queues) cases.push_back({queue.toStdString(), queue.toStdString()});
  for (const Case& c : cases) {
    PrintAnswer answer;
    answer.device = PrintAnswer::Device::Printer;
    answer.printerName = c.asked;
    PRINTDLG request;
    ASSERT_EQ(Answer(answer, request), TRUE) << c.asked;
    EXPECT_EQ(request.hDC, nullptr);
    EXPECT_EQ(AnsweredDevice(request), c.given) << c.asked;
  }
  // A queue the server lacks is not replaced by the default one.
  PrintAnswer missing;
  missing.device = PrintAnswer::Device::Printer;
  missing.printerName = defaultQueue.toStdString() + "-not-there";
  PRINTDLG request;
  EXPECT_EQ(Answer(missing, request), FALSE);
  EXPECT_EQ(request.hDC, nullptr);
  EXPECT_EQ(CommDlgExtendedError(), PDERR_PRINTERNOTFOUND);
}

TEST(PrintAnswerQueueTest, APdfAnswerWithoutADeviceContextLeavesTheFileAlone) {
  EnsureApplication();
  const std::string path = "/tmp/korvelt-print-answer-queue-" + std::to_string(getpid()) + ".pdf";
  const std::string kept = "the user's own file\n";
  std::ofstream(path) << kept;
  PrintAnswer answer;
  answer.device = PrintAnswer::Device::Pdf;
  answer.path = path;
  PRINTDLG request;
  ASSERT_EQ(Answer(answer, request), TRUE);
  EXPECT_EQ(request.hDC, nullptr);
  EXPECT_EQ(AnsweredDevice(request), "PDF");
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept);
  std::filesystem::remove(path);
}

}  // namespace
