// Graphs drawn on several threads at once, as pictool's batch render draws
// them, come out as they do drawn one after another: the same pixels and the
// same recording log, whatever each thread drew before.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "graph/graph_target.h"
#include "platform/gdi/gdi_internal.h"
#include "tests/graph/graph_test_support.h"
#include "tests/graph/pic_builder.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 575;

const char* const kGraphs[] = {"DISK0571_PAYROLL.PIC",  "DISK0588_DEMI.PIC",     "DISK0588_DEMO.PIC",
                               "DISK1875_RFP_ASET.PIC", "DISK1875_RFP_RETN.PIC", "DISK1988_DIFFAFT.PIC",
                               "DISK1988_DIFFBEFO.PIC", "DISK1988_EXPONENT.PIC", "DISK1988_INTAFT.PIC",
                               "DISK1988_LINEAR.PIC",   "DISK1988_LOG1.PIC",     "DISK1988_PLOTSRCH.PIC",
                               "DISK1988_POLYNOM3.PIC"};
constexpr int kCount = sizeof kGraphs / sizeof kGraphs[0];

std::string RealPic(const char* name) { return std::string(KORVELT_TEST_DATA) + "/realpic/" + name; }

struct Drawn {
  QImage image;
  std::string log;
};

// The graph drawn from the state a viewer paint starts from, into an image
// and onto the recording device context, with the widest standard pen so
// that the wide lines take part.
Drawn Draw(int graph) {
  Drawn drawn;
  const std::string path = RealPic(kGraphs[graph]);
  PrepareGraphState(kWidth, kHeight, 206);
  HDC image = CreateImageDC(kWidth, kHeight);
  DrawGraphOn(image, kWidth, kHeight, path.c_str());
  drawn.image = ImageOfDC(image)->copy();
  DeleteDC(image);
  PrepareGraphState(kWidth, kHeight, 206);
  HDC recording = CreateRecordingDC(kWidth, kHeight);
  DrawGraphOn(recording, kWidth, kHeight, path.c_str());
  drawn.log = RecordingLog(recording);
  DeleteDC(recording);
  return drawn;
}

TEST(ThreadsTest, GraphsDrawnAtOnceAreTheGraphsDrawnOneAfterAnother) {
  EnsureGuiApplication();
  std::vector<Drawn> alone;
  for (int graph = 0; graph < kCount; ++graph) alone.push_back(Draw(graph));

  constexpr int kThreads = 6;
  std::atomic<int> differentImages{0}, differentLogs{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &alone, &differentImages, &differentLogs] {
      // Each thread starts at another graph and draws every one twice.
      for (int i = 0; i < 2 * kCount; ++i) {
        const int graph = (t * 5 + i) % kCount;
        Drawn drawn = Draw(graph);
        if (drawn.image != alone[graph].image) ++differentImages;
        if (drawn.log != alone[graph].log) ++differentLogs;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(differentImages, 0);
  EXPECT_EQ(differentLogs, 0);
}

}  // namespace
