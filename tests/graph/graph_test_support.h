// What the graph tests share: the program state that the main window and a
// viewer paint leave behind, and the recording log cut into lines.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/records.h"
#include "graph/graph_draw.h"

// The state of a viewer paint of width x height with the main window's
// client at 1024 x 768 and the graph font as the program starts it.
inline void PrepareGraphState(int width = 1600, int height = 1150, int lineChoice = 202) {
  ResetAppState();
  App.LineChoice = static_cast<std::int16_t>(lineChoice);
  App.GraphFont.lfHeight = 21;
  App.GraphFont.lfWeight = 700;
  App.GraphFont.lfPitchAndFamily = FF_ROMAN;
  std::snprintf(App.GraphFont.lfFaceName, sizeof App.GraphFont.lfFaceName, "Times New Roman");
  App.MainClientWidth = 1024;
  App.MainClientHeight = 768;
  App.TargetWidth = static_cast<std::int16_t>(width);
  App.TargetHeight = static_cast<std::int16_t>(height);
  Drawing.MapWidth = App.TargetWidth;
  Drawing.MapHeight = App.TargetHeight;
  Drawing.CurrentPoint = {0, 0};
}

inline std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
