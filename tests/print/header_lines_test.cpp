// The text lines at the foot of a printed page with long names, many graphs
// to a page and wide faces: each line stays in its column's share of the
// page, cut with an ellipsis where it is wider, so that no line runs into
// another or beyond the page; the disk line too. Checked on the desktop
// program's print job and on pictool sheet's, by the width of every text
// that the job draws, measured in the font it was drawn with.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/print/print_test_support.h"

extern char** environ;

namespace {

using print_test::JobLog;
using print_test::PrintTest;
using print_test::RecordingPage;

const std::string kEllipsis = "\xE2\x80\xA6";

struct DrawnLine {
  int left, right, baseline;
  std::string text;
};

// "textout X Y "T" font H W E G "F"" with the escapes of the log undone.
bool ParseTextOut(const std::string& line, int* x, int* y, std::string* text, LOGFONT* font) {
  std::istringstream in(line);
  std::string word;
  in >> word >> *x >> *y;
  if (word != "textout") return false;
  auto quoted = [&in](std::string* out) {
    in >> std::ws;
    if (in.get() != '"') return false;
    out->clear();
    for (int c = in.get(); c != EOF && c != '"'; c = in.get()) {
      if (c == '\\') {
        c = in.get();
        if (c == 'x') {
          char digits[3] = {static_cast<char>(in.get()), static_cast<char>(in.get()), 0};
          c = static_cast<int>(std::strtol(digits, nullptr, 16));
        }
      }
      out->push_back(static_cast<char>(c));
    }
    return true;
  };
  if (!quoted(text)) return false;
  int height = 0, width = 0, escapement = 0, weight = 0;
  std::string face;
  in >> word >> height >> width >> escapement >> weight;
  if (!quoted(&face)) return false;
  *font = LOGFONT{};
  font->lfHeight = static_cast<std::int16_t>(height);
  font->lfWidth = static_cast<std::int16_t>(width);
  font->lfEscapement = static_cast<std::int16_t>(escapement);
  font->lfWeight = static_cast<std::int16_t>(weight);
  std::snprintf(font->lfFaceName, sizeof font->lfFaceName, "%s", face.c_str());
  return true;
}

// The text lines of the job's first page, each with the stretch of the page
// it covers, measured as the job's page set-up maps the text.
std::vector<DrawnLine> FirstPageLines(const std::string& log, int pageWidth, int pageHeight) {
  HDC measure = CreateRecordingDC(pageWidth, pageHeight);
  SetMapMode(measure, MM_ANISOTROPIC);
  SetWindowExt(measure, pageWidth, static_cast<int>(pageHeight * 1.02L));
  SetViewportExt(measure, pageWidth, pageHeight);
  std::vector<DrawnLine> lines;
  std::istringstream in(log);
  std::string line;
  int align = 0;
  while (std::getline(in, line)) {
    if (line == "escape NEWFRAME") break;
    if (line.rfind("settextalign ", 0) == 0) align = std::stoi(line.substr(13));
    int x = 0, y = 0;
    std::string text;
    LOGFONT font;
    if (!ParseTextOut(line, &x, &y, &text, &font)) continue;
    HFONT made = CreateFontIndirect(&font);
    HGDIOBJ previous = SelectObject(measure, made);
    const int width = LOWORD(GetTextExtent(measure, text.data(), static_cast<int>(text.size())));
    SelectObject(measure, previous);
    DeleteObject(made);
    const bool right = (align & TA_RIGHT) != 0;
    lines.push_back({right ? x - width : x, right ? x : x + width, y, text});
  }
  DeleteDC(measure);
  return lines;
}

// Every line inside the page, no two of one baseline overlapping; at least
// one line was cut (the test's names are too long for their shares), and
// each cut line is the start of its name, an ellipsis and the date.
void ExpectLinesApart(const std::vector<DrawnLine>& lines, int pageWidth, std::size_t expectedLines,
                      const std::string& what) {
  ASSERT_EQ(lines.size(), expectedLines) << what;
  std::map<int, std::vector<DrawnLine>> rows;
  int cut = 0;
  for (const DrawnLine& line : lines) {
    EXPECT_GE(line.left, 0) << what << ": " << line.text;
    EXPECT_LE(line.right, pageWidth) << what << ": " << line.text;
    rows[line.baseline].push_back(line);
    const std::size_t ellipsis = line.text.find(kEllipsis);
    if (ellipsis != std::string::npos) {
      ++cut;
      const std::string kept = line.text.substr(0, ellipsis);
      const std::string start = "Quarterly results of the northern region ";
      EXPECT_FALSE(kept.empty()) << line.text;
      EXPECT_TRUE(start.compare(0, kept.size(), kept) == 0 || kept.rfind(start, 0) == 0) << line.text;
      EXPECT_EQ(line.text.size() - ellipsis - kEllipsis.size(), std::string(" 13/08/1995  12:00:00").size())
          << line.text;
    }
  }
  EXPECT_GT(cut, 0) << what;
  for (auto& [baseline, row] : rows) {
    std::sort(row.begin(), row.end(), [](const DrawnLine& a, const DrawnLine& b) { return a.left < b.left; });
    for (std::size_t i = 1; i < row.size(); ++i) {
      EXPECT_LE(row[i - 1].right, row[i].left)
          << what << ": \"" << row[i - 1].text << "\" runs into \"" << row[i].text << "\"";
    }
  }
}

struct Layout {
  int perPage;
  bool landscape;
  const char* face;
  int weight;
};

const Layout kLayouts[] = {
    {9, false, "Times New Roman", 700}, {12, false, "Times New Roman", 700},
    {8, true, "Times New Roman", 700},  {12, true, "Times New Roman", 700},
    {9, false, "DejaVu Sans", 700},     {12, false, "DejaVu Sans", 700},
    {8, true, "DejaVu Sans", 700},      {12, true, "DejaVu Sans", 700},
};

std::string Describe(const Layout& layout) {
  return std::to_string(layout.perPage) + (layout.landscape ? " landscape " : " portrait ") + layout.face;
}

class HeaderLinesTest : public PrintTest {
 protected:
  std::vector<std::string> WriteLongNamedGraphs(int count) {
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) {
      const std::string name = "Quarterly results of the northern region " + std::to_string(k + 1) + ".PIC";
      WriteEmptyGraph(name);
      SetFileTime(name, 1995, 8, 13, 12, 0, 0);
      names.push_back(name);
    }
    return names;
  }

  int Pictool(std::vector<std::string> arguments, std::string* out) {
    arguments.insert(arguments.begin(), KORVELT_BIN_DIR "/pictool");
    return RunTool(arguments, out);
  }
  // Runs a program with an argument vector; its standard output into out.
  int RunTool(std::vector<std::string> arguments, std::string* out) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string outPath = (directory_ / "pictool.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    *out = ReadFile(outPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(HeaderLinesTest, TheDesktopProgramsLinesNeverOverlapNorLeaveThePage) {
  const std::vector<std::string> names = WriteLongNamedGraphs(12);
  for (const Layout& layout : kLayouts) {
    ResetAppState();
    const int width = layout.landscape ? 3150 : 2400, height = layout.landscape ? 2400 : 3150;
    const std::vector<std::string> chosen(names.begin(), names.begin() + layout.perPage);
    JobLog.clear();
    // The font first, then the user's path of a print.
    automation::Script both;
    both.Dialog("KNOPPEN", [&layout, chosen](HWND dlg) {
      std::snprintf(App.GraphFont.lfFaceName, sizeof App.GraphFont.lfFaceName, "%s", layout.face);
      App.GraphFont.lfWeight = static_cast<std::int16_t>(layout.weight);
      PrintTest::ChooseFiles(chosen);
      automation::Press(dlg, 600 + layout.perPage);
      if (layout.landscape) automation::Press(dlg, 104);
      automation::Press(dlg, 5);
    });
    if (layout.landscape) both.MessageBox(print_test::kLandscapeAdvice, IDOK);
    both.Print(RecordingPage(width, height));
    QuitWithYes(both);
    EXPECT_EQ(Run(both), 0);
    ExpectNoFailures();
    ExpectLinesApart(FirstPageLines(JobLog, width, height), width, chosen.size() + 1, Describe(layout));
  }
}

TEST_F(HeaderLinesTest, PictoolSheetsLinesNeverOverlapNorLeaveThePage) {
  const std::vector<std::string> names = WriteLongNamedGraphs(12);
  for (const Layout& layout : kLayouts) {
    const int width = layout.landscape ? 3150 : 2400, height = layout.landscape ? 2400 : 3150;
    std::vector<std::string> arguments = {
        "sheet",         "--trace",
        "--page",        std::to_string(width) + "x" + std::to_string(height),
        "--per-page",    std::to_string(layout.perPage),
        "--label",       "KORVELTDISK",
        "--font-face",   layout.face,
        "--font-weight", std::to_string(layout.weight)};
    if (layout.landscape) arguments.push_back("--landscape");
    arguments.insert(arguments.end(), names.begin(), names.begin() + layout.perPage);
    std::string log;
    ASSERT_EQ(Pictool(arguments, &log), 0) << Describe(layout);
    ExpectLinesApart(FirstPageLines(log, width, height), width, static_cast<std::size_t>(layout.perPage) + 1,
                     Describe(layout));
  }
}

// On the PDF printer's A4 sheet every word stands inside the printable area,
// a sixth of an inch (12 points) from each edge: the disk line too, which
// once sat at the sheet's very edge.
TEST_F(HeaderLinesTest, PictoolSheetsPdfKeepsEveryWordInsideThePrintableArea) {
  if (::access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::vector<std::string> names = WriteLongNamedGraphs(12);
  std::vector<std::string> arguments = {
      "sheet", (directory_ / "out.pdf").string(), "--per-page", "12", "--label", "KORVELTDISK"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  std::string ignored;
  ASSERT_EQ(Pictool(arguments, &ignored), 0);
  std::string boxes;
  ASSERT_EQ(RunTool({"/usr/bin/pdftotext", "-bbox", (directory_ / "out.pdf").string(), "-"}, &boxes), 0);
  std::istringstream in(boxes);
  std::string line;
  int words = 0;
  bool disk = false;
  while (std::getline(in, line)) {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    const std::size_t at = line.find("<word ");
    if (at == std::string::npos) continue;
    ASSERT_EQ(std::sscanf(line.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                          &xMin, &yMin, &xMax, &yMax),
              4)
        << line;
    ++words;
    disk = disk || line.find(">Disk:KORVELTDISK<") != std::string::npos;
    EXPECT_GE(xMin, 11.9) << line;
    EXPECT_LE(xMax, 595.3 - 11.9) << line;
    EXPECT_GE(yMin, 11.9) << line;
    EXPECT_LE(yMax, 841.9 - 11.9) << line;
  }
  EXPECT_GT(words, 12);
  EXPECT_TRUE(disk);
}

// pictool sheet prints its files in the order of the Select list, whatever
// the order of the command line: numbers inside names by their value.
TEST_F(HeaderLinesTest, PictoolSheetPrintsInTheOrderOfTheSelectList) {
  for (const char* name : {"graph 10.PIC", "graph 2.PIC", "Graph 1.pic"}) {
    WriteEmptyGraph(name);
    SetFileTime(name, 1995, 8, 13, 12, 0, 0);
  }
  std::string log;
  ASSERT_EQ(Pictool({"sheet", "--trace", "--page", "2400x3150", "--per-page", "6", "--label", "KORVELTDISK",
                     "graph 10.PIC", "graph 2.PIC", "Graph 1.pic"},
                    &log),
            0);
  std::vector<std::string> order;
  for (const DrawnLine& line : FirstPageLines(log, 2400, 3150)) {
    if (line.text.rfind("Disk:", 0) != 0) order.push_back(line.text.substr(0, line.text.find(".")));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Graph 1", "graph 2", "graph 10"}));
}

}  // namespace
