// The View command as a user meets it: "&View" on the panel shows the
// selected graphs full screen, one after another; a left click shows the
// next, a key or the right button ends the sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "tests/app/program_test.h"
#include "tests/graph/pic_builder.h"

namespace {

// Plays a user's session against the running program and checks which graph windows came up and
// what they showed. A test puts graph files in directory_, fills the global App with a selection
// or makes one through the list dialog, and queues its actions in a script that QuitWithYes
// closes. Nothing happens until Run; the queued steps then act on the dialogs and windows as they
// appear and note what they see in the test's own vectors. The checks come after Run, on those
// vectors, on Shown() and on App.
constexpr COLORREF kWhite = RGB(255, 255, 255);

class ViewTest : public ProgramTest {
 protected:
  // A graph filling the middle of the world with one colour.
  void WriteGraph(const std::string& name, int color) {
    // The rectangle is centred on world (1600, 1150), so the pixel in the middle of a window, the
    // one Look reads, has this colour while the borders stay white.
    std::vector<unsigned char> bytes =
        PicBuilder().Color(color).Fill({{800, 575}, {2400, 575}, {2400, 1725}, {800, 1725}}).End().Bytes();
    // The string is built from iterators because the bytes of a graph include zeros, at which a C
    // string would end.
    WriteFile(directory_ / name, std::string(bytes.begin(), bytes.end()));
  }

  // The selection as the Select command leaves it.
  void Select(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      SetFileTableEntry(i, names[i].c_str());
      App.Selection.push_back(i);
    }
    App.SelectedCount = static_cast<std::int16_t>(names.size());
    App.FilesChosen = 1;
  }

  // What a viewer window showed when the user acted on it.
  struct Seen {
    // Title and colour are stored as values because the window is gone by the time the test checks
    // them.
    std::string text;
    COLORREF middle;
  };

  // Call this before sending the click or key, since that may close the window. A client rectangle
  // starts at (0, 0), so half of right and bottom is its middle.
  static Seen Look(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return {automation::WindowText(hwnd), automation::WindowPixel(hwnd, client.right / 2, client.bottom / 2)};
  }

  int GraphWindowsShown() {
    // The list has these windows under the name Graph, while their title is the name of the file,
    // so one count covers all graphs of a run.
    const std::vector<std::string>& windows = Shown().windows;
    return static_cast<int>(std::count(windows.begin(), windows.end(), "Graph"));
  }
};

TEST_F(ViewTest, ALeftClickShowsTheNextGraphAndAKeyEndsTheSequence) {
  WriteGraph("A.PIC", 12);  // red
  WriteGraph("B.PIC", 10);  // green
  WriteGraph("C.PIC", 9);   // blue
  Select({"A.PIC", "B.PIC", "C.PIC"});
  std::vector<Seen> seen;
  automation::Script script;
  // On the KNOPPEN panel 108 is the View button, and 100 opens the selection list.
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
  // The step runs later, inside Run, and holds seen by reference, so the vector has to outlive
  // that call.
  script.Window("Graph", [&](HWND hwnd) {
    seen.push_back(Look(hwnd));
    automation::LeftClick(hwnd);
  });
  script.Window("Graph", [&](HWND hwnd) {
    seen.push_back(Look(hwnd));
    automation::Key(hwnd, VK_SPACE);
  });
  QuitWithYes(script);
  Run(script);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  // An assertion, so that the indexing below is not reached with too few entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "A.PIC");
  EXPECT_EQ(seen[0].middle, RGB(255, 0, 0));
  EXPECT_EQ(seen[1].text, "B.PIC");
  EXPECT_EQ(seen[1].middle, RGB(0, 255, 0));
  EXPECT_EQ(GraphWindowsShown(), 2);  // C.PIC never came
  // The key sets this flag; going through all graphs with left clicks leaves it 0.
  EXPECT_EQ(App.ViewStopped, 1);
  // The name stays that of the last graph shown, not of the last one selected.
  EXPECT_STREQ(App.ViewName, "B.PIC");
}

TEST_F(ViewTest, EveryGraphComesWithLeftClicksAndTheRightButtonAlsoEnds) {
  WriteGraph("A.PIC", 12);
  WriteGraph("B.PIC", 10);
  WriteGraph("C.PIC", 9);
  Select({"A.PIC", "B.PIC", "C.PIC"});
  std::vector<Seen> seen;
  automation::Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
  // One step for each graph: a step serves a single window.
  for (int i = 0; i < 3; ++i) {
    script.Window("Graph", [&](HWND hwnd) {
      seen.push_back(Look(hwnd));
      automation::LeftClick(hwnd);
    });
  }
  // A second View, ended at once with the right button.
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
  script.Window("Graph", [&](HWND hwnd) {
    seen.push_back(Look(hwnd));
    automation::RightClick(hwnd);
  });
  QuitWithYes(script);
  Run(script);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].text, "C.PIC");
  // Entry 2 is the last graph of the first View and entry 3 the only one of the second.
  EXPECT_EQ(seen[2].middle, RGB(0, 0, 255));
  EXPECT_EQ(seen[3].text, "A.PIC");
  // Three windows of the first View and one of the second.
  EXPECT_EQ(GraphWindowsShown(), 4);
  EXPECT_EQ(App.ViewStopped, 1);
}

// Alt and what is pressed with it are the system's keys, not "any key": a
// bare Alt or Alt+Tab leaves the graph up, and Alt+F4 closes it as closing
// the window does, so the next graph follows.
TEST_F(ViewTest, AltAndAltTabKeepTheGraphAndAltF4GoesOnToTheNext) {
  WriteGraph("A.PIC", 12);
  WriteGraph("B.PIC", 10);
  WriteGraph("C.PIC", 9);
  Select({"A.PIC", "B.PIC", "C.PIC"});
  std::vector<std::string> titles;
  std::vector<bool> stillOpen;
  auto keepsOpen = [&](HWND hwnd, UINT virtualKey) {
    automation::SysKey(hwnd, virtualKey);
    // Dispatching what is queued gives a close that was only posted the chance to happen; without
    // it IsWindow could report a window that is about to go.
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
    stillOpen.push_back(IsWindow(hwnd) != FALSE);
  };
  automation::Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
  script.Window("Graph", [&](HWND hwnd) {
    titles.push_back(automation::WindowText(hwnd));
    keepsOpen(hwnd, VK_MENU);
    keepsOpen(hwnd, VK_TAB);
    // No check follows on this window; that the next step finds B.PIC shows that it closed and the
    // sequence went on.
    automation::SysKey(hwnd, VK_F4);
  });
  script.Window("Graph", [&](HWND hwnd) {
    titles.push_back(automation::WindowText(hwnd));
    automation::SysKey(hwnd, VK_F4);
  });
  script.Window("Graph", [&](HWND hwnd) {
    titles.push_back(automation::WindowText(hwnd));
    // C.PIC is the last graph, so it is this key, and not the end of the list, that sets
    // ViewStopped.
    automation::Key(hwnd, VK_ESCAPE);
  });
  QuitWithYes(script);
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  // Alt and Tab were both tried on the first window, which gives the two entries.
  EXPECT_EQ(stillOpen, (std::vector<bool>{true, true}));
  EXPECT_EQ(titles, (std::vector<std::string>{"A.PIC", "B.PIC", "C.PIC"}));
  EXPECT_EQ(App.ViewStopped, 1);
}

TEST_F(ViewTest, TheRealGraphsOfOldDisksAllShowThroughSelectAndView) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(KORVELT_TEST_DATA "/realpic")) {
    // The program lists 8.3 names only, so each file gets a short one.
    std::string name = "REAL" + std::to_string(names.size() + 1) + ".PIC";
    std::filesystem::copy_file(entry.path(), directory_ / name);
    names.push_back(name);
  }
  ASSERT_EQ(names.size(), 13u);
  std::vector<int> rows(names.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);

  std::vector<std::string> titles;
  std::vector<int> darkPixels;
  automation::Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 100); });
  script.Dialog("LISTSELECT", [&rows](HWND dlg) {
    automation::MarkRows(dlg, 101, rows);
    automation::Press(dlg, IDOK);
  });
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
  for (std::size_t i = 0; i < names.size(); ++i) {
    script.Window("Graph", [&](HWND hwnd) {
      titles.push_back(automation::WindowText(hwnd));
      RECT client{};
      GetClientRect(hwnd, &client);
      int dark = 0;
      for (int y = 0; y < client.bottom; y += 4) {
        for (int x = 0; x < client.right; x += 4) {
          if (automation::WindowPixel(hwnd, x, y) != kWhite) ++dark;
        }
      }
      darkPixels.push_back(dark);
      automation::LeftClick(hwnd);
    });
  }
  QuitWithYes(script);
  Run(script);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  std::vector<std::string> sorted = names;
  // In the order of the list: REAL2 before REAL10.
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return CompareNamesNaturally(a.c_str(), b.c_str()) < 0;
  });
  EXPECT_EQ(titles, sorted);
  ASSERT_EQ(darkPixels.size(), names.size());
  for (std::size_t i = 0; i < darkPixels.size(); ++i) EXPECT_GT(darkPixels[i], 200) << titles[i];
  EXPECT_EQ(App.SelectedCount, 13);
  EXPECT_EQ(App.PanelChoice, 612);
}

// The whole extension decides, without regard to case: a long name in
// small letters is a graph as an 8.3 name is; an extension that only begins
// with PIC is none.
TEST_F(ViewTest, TheWholeExtensionInAnyCaseDecides) {
  struct Case {
    const char* name;
    int windows;
  } cases[] = {{"a.pic", 1}, {"Demo graph.Pic", 1}, {"graph.pictures", 0}, {"graph.pi", 0}};
  for (const Case& c : cases) {
    // App is global, so the selection and flags of the previous case have to go first.
    ResetAppState();
    WriteGraph(c.name, 12);
    Select({c.name});
    std::vector<Seen> seen;
    automation::Script script;
    script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
    // For a name that is no graph no window step is queued, because View must lead straight back
    // to the panel, where the script quits.
    if (c.windows > 0) {
      script.Window("Graph", [&](HWND hwnd) {
        seen.push_back(Look(hwnd));
        automation::LeftClick(hwnd);
      });
    }
    QuitWithYes(script);
    Run(script);
    EXPECT_EQ(Shown().failures, std::vector<std::string>{}) << c.name;
    // The count covers this case's run alone: the third case expects 0 after two cases that each
    // showed a window.
    EXPECT_EQ(GraphWindowsShown(), c.windows) << c.name;
    if (c.windows > 0) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].text, c.name);
      EXPECT_EQ(seen[0].middle, RGB(255, 0, 0)) << c.name;
    }
  }
}

TEST_F(ViewTest, AFileThatIsNoGraphLeavesItsWindowWhite) {
  WriteGraph("A.PIC", 12);
  // Nothing in these bytes is a PIC header, so the renderer rejects the file and draws nothing.
  WriteFile(directory_ / "B.BMP", "BM not a graph");
  Select({"A.PIC", "B.BMP"});
  std::vector<Seen> seen;
  automation::Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
  for (int i = 0; i < 2; ++i) {
    script.Window("Graph", [&](HWND hwnd) {
      seen.push_back(Look(hwnd));
      automation::LeftClick(hwnd);
    });
  }
  QuitWithYes(script);
  Run(script);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  ASSERT_EQ(seen.size(), 2u);
  // The window still opens under the file's name and takes its click like any other; only the
  // drawing is absent.
  EXPECT_EQ(seen[1].text, "B.BMP");
  EXPECT_EQ(seen[1].middle, kWhite);
  // Both windows ended with a left click, so the sequence ran out and was not stopped.
  EXPECT_EQ(App.ViewStopped, 0);
}

TEST_F(ViewTest, NothingSelectedShowsNoGraph) {
  SetFileTableEntry(0, "OLD.PIC");
  App.SelectedCount = 0;
  automation::Script script;
  script.Dialog("KNOPPEN", [](HWND dlg) { automation::Press(dlg, 108); });
  script.MessageBox("No File(s) Selected", IDOK);
  QuitWithYes(script);
  Run(script);
  EXPECT_EQ(Shown().failures, std::vector<std::string>{});
  EXPECT_EQ(GraphWindowsShown(), 0);
}

}  // namespace
