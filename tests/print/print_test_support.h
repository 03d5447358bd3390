// What the print tests share: a run of the desktop program in a directory of
// its own that is drive C: with the label KORVELTDISK, dated graph files, the
// selection an earlier Select would have left, and the recording of the job.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pic/pic_format.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/dos.h"
#include "print/print_job.h"
#include "tests/app/program_test.h"

namespace print_test {

inline const char kLandscapeAdvice[] = "Choose SETUP in dialogbox\nSelect LANDSCAPE orientation";
inline std::string JobLog;
inline int JobsEnded = 0;

inline void KeepJobLog(HDC printer) {
  JobLog = RecordingLog(printer);
  ++JobsEnded;
}

// The lines of a log that the print job itself draws: the graphs' own
// drawing (colours, lines, polygons, graph text) is the renderer's business.
inline std::vector<std::string> JobLines(const std::string& log) {
  static const char* const kJobWords[] = {
      "escape",  "setmapmode",   "setwindowext", "setviewportext",    "setviewportorg",
      "setrop2", "settextalign", "textout",      "setstretchbltmode", "stretchdibits"};
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::string word = line.substr(0, line.find(' '));
    for (const char* kept : kJobWords) {
      if (word == kept) {
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

inline automation::PrintAnswer RecordingPage(int width, int height) {
  automation::PrintAnswer answer;
  answer.device = automation::PrintAnswer::Device::Recording;
  answer.pageWidth = width;
  answer.pageHeight = height;
  return answer;
}

class PrintTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    DosMapDrive(3, directory_.c_str());
    ASSERT_EQ(DosSetVolumeLabel(3, "KORVELTDISK"), 0);
    JobLog.clear();
    JobsEnded = 0;
    PrintJobEnded = KeepJobLog;
  }
  void TearDown() override {
    PrintJobEnded = nullptr;
    DosResetDrives();
    ProgramTest::TearDown();
  }

  // Sets the file's time of last write to the local date and time given.
  void SetFileTime(const std::string& name, int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    utimbuf times{};
    times.actime = times.modtime = std::mktime(&local);
    ASSERT_EQ(utime((directory_ / name).c_str(), &times), 0) << name;
  }

  // A graph that holds the header alone: it draws nothing, so the job's own
  // lines are all that the recording shows.
  void WriteEmptyGraph(const std::string& name) {
    WriteFile(directory_ / name, std::string(reinterpret_cast<const char*>(PicHeader), PIC_HEADER_SIZE) +
                                     std::string(1, '\x60'));
  }

  // Graphs G1.PIC, G2.PIC ...; the k-th (from 0) was written on day k + 1 of
  // March 1994 at 8 + k hours, 30 minutes and 10 + 2 k seconds.
  std::vector<std::string> WriteDatedGraphs(int count) {
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) {
      std::string name = "G" + std::to_string(k + 1) + ".PIC";
      WriteEmptyGraph(name);
      SetFileTime(name, 1994, 3, k + 1, 8 + k, 30, 10 + 2 * k);
      names.push_back(name);
    }
    return names;
  }

  // The selection as an earlier Select leaves it.
  static void ChooseFiles(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      SetFileTableEntry(i, names[i].c_str());
      App.Selection.push_back(i);
    }
    App.SelectedCount = static_cast<std::int16_t>(names.size());
    ApplySelectionDefaults();
  }

  // The user's path: on the panel, the selection is there, he picks the
  // graphs per page (and landscape), presses Print, answers the advice, and
  // takes the page from the print dialog; then he quits.
  automation::Script PrintScript(const std::vector<std::string>& names, int panelChoice, bool landscape,
                                 const automation::PrintAnswer& page) {
    automation::Script script;
    script.Dialog("KNOPPEN", [names, panelChoice, landscape](HWND dlg) {
      ChooseFiles(names);
      automation::Press(dlg, panelChoice);
      if (landscape) automation::Press(dlg, 104);
      automation::Press(dlg, 5);
    });
    if (landscape) script.MessageBox(kLandscapeAdvice, IDOK);
    script.Print(page);
    QuitWithYes(script);
    return script;
  }
};

}  // namespace print_test
