// Graphs as PDF files whose pages go to Qt's writer in pieces: the file has
// the pages of the job, each drawn as the whole page drawn at once draws it,
// as poppler's pdftoppm draws them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "graph/graph_target.h"
#include "platform/gdi/gdi_internal.h"
#include "tests/graph/graph_test_support.h"
#include "tests/graph/pic_builder.h"

namespace {

extern "C" char** environ;

namespace fs = std::filesystem;

fs::path Folder() {
  static const fs::path path = [] {
    fs::path folder = fs::temp_directory_path() / ("korvelt_pdf_pieces." + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
  }();
  return path;
}

// The exit code of a program, its standard output into out when named.
int RunProgram(std::vector<std::string> arguments, const std::string& out = "/dev/null") {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pages of a PDF file as pdftoppm draws them at 40 dots per inch.
std::vector<QImage> Pages(const std::string& pdf, const std::string& name) {
  const std::string stem = (Folder() / name).string();
  for (int page = 1; fs::remove(stem + "-" + std::to_string(page) + ".png"); ++page) {
  }
  EXPECT_EQ(RunProgram({"pdftoppm", "-r", "40", "-png", pdf, stem}), 0) << "pdftoppm (poppler-utils)";
  std::vector<QImage> pages;
  for (int page = 1;; ++page) {
    QImage image(QString::fromStdString(stem + "-" + std::to_string(page) + ".png"));
    if (image.isNull()) break;
    pages.push_back(image.convertToFormat(QImage::Format_RGB32));
  }
  return pages;
}

// The graphs drawn onto a PDF device context of callsPerPiece, each on a
// page of its own when there are several, in a job as the Print command
// makes one.
std::string Pdf(const std::vector<std::string>& graphs, std::size_t callsPerPiece) {
  const std::string path = (Folder() / ("piece" + std::to_string(callsPerPiece) + ".pdf")).string();
  PrepareGraphState(1600, 1150);
  HDC hdc = gdi::CreatePdfDCInPieces(path.c_str(), 1600, 1150, callsPerPiece);
  if (graphs.size() > 1) Escape(hdc, STARTDOC, 3, "JOB", nullptr);
  for (const std::string& graph : graphs) {
    DrawGraphOn(hdc, 1600, 1150, graph.c_str());
    if (graphs.size() > 1) Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
  }
  if (graphs.size() > 1) Escape(hdc, ENDDOC, 0, nullptr, nullptr);
  EXPECT_TRUE(DeleteDC(hdc));
  return path;
}

class PdfPiecesTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(PdfPiecesTest, PagesInPiecesDrawAsPagesDrawnWhole) {
  const std::string realpic = KORVELT_TEST_DATA "/realpic/";
  // A page of one graph, and a job of three pages, one of them of few calls
  // (the graphs of over 400 calls are drawn as they come, past the 256 that
  // a page keeps).
  const std::vector<std::vector<std::string>> jobs = {
      {realpic + "DISK1988_DIFFAFT.PIC"},
      {realpic + "DISK1988_DIFFBEFO.PIC", KORVELT_TEST_DATA "/hostile/shell_lines.pic",
       realpic + "DISK1988_INTAFT.PIC"}};
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.front());
    const std::vector<QImage> whole = Pages(Pdf(job, 0), "whole");
    ASSERT_EQ(whole.size(), job.size());
    for (std::size_t piece : {1u, 7u, 100u}) {
      const std::vector<QImage> pieces = Pages(Pdf(job, piece), "pieces");
      ASSERT_EQ(pieces.size(), job.size()) << piece;
      for (std::size_t page = 0; page < job.size(); ++page)
        EXPECT_TRUE(pieces[page] == whole[page]) << "page " << page + 1 << " in pieces of " << piece;
      // The pieces were joined by an update of the file.
      std::ifstream in(Folder() / ("piece" + std::to_string(piece) + ".pdf"), std::ios::binary);
      const std::string pdf((std::istreambuf_iterator<char>(in)), {});
      EXPECT_NE(pdf.find("/Prev "), std::string::npos) << piece;
    }
  }
}

// A pipe cannot take the update that joins the pieces: a page of many calls
// goes into it whole.
TEST_F(PdfPiecesTest, APipeGetsItsPagesWhole) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0)
        received.append(buffer, static_cast<std::size_t>(n));
      else if (errno != EINTR)
        break;
    }
  });
  PrepareGraphState(1600, 1150);
  const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
  HDC hdc = gdi::CreatePdfDCInPieces(path.c_str(), 1600, 1150, 7);
  DrawGraphOn(hdc, 1600, 1150, KORVELT_TEST_DATA "/realpic/DISK1988_DIFFAFT.PIC");
  EXPECT_TRUE(DeleteDC(hdc));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received.rfind("%PDF-", 0), 0u);
  EXPECT_EQ(received.find("/Prev "), std::string::npos);
  const std::string copy = (Folder() / "piped.pdf").string();
  std::ofstream(copy, std::ios::binary) << received;
  const std::vector<QImage> piped = Pages(copy, "piped");
  const std::vector<QImage> whole =
      Pages(Pdf({KORVELT_TEST_DATA "/realpic/DISK1988_DIFFAFT.PIC"}, 0), "whole");
  ASSERT_EQ(piped.size(), 1u);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_TRUE(piped[0] == whole[0]);
}

}  // namespace
