// The control panel's own controls, by id: its template (resources/), its
// dialog procedure (shell/) and whoever reads the choices that AppState keeps
// from them (PanelChoice, Orientation, LineChoice) name them here. The ids of
// the command buttons, with which the panel ends, are in app/messages.h.
#pragma once

#include <cstdint>

// Graphs per page: the radio's id is 600 plus the number of graphs.
constexpr std::int16_t PANEL_PER_PAGE_BASE = 600;
constexpr std::int16_t PANEL_PER_PAGE_1 = 601;
constexpr std::int16_t PANEL_PER_PAGE_2 = 602;
constexpr std::int16_t PANEL_PER_PAGE_6 = 606;
constexpr std::int16_t PANEL_PER_PAGE_8 = 608;
constexpr std::int16_t PANEL_PER_PAGE_9 = 609;
constexpr std::int16_t PANEL_PER_PAGE_12 = 612;

// Line thickness: the radio's id is 200 plus the pen width in device units.
// The buttons read "1" to "4" and draw 1, 2, 4 and 6 units wide.
constexpr std::int16_t PANEL_LINE_BASE = 200;
constexpr std::int16_t PANEL_LINE_1 = 201;
constexpr std::int16_t PANEL_LINE_2 = 202;
constexpr std::int16_t PANEL_LINE_4 = 204;
constexpr std::int16_t PANEL_LINE_6 = 206;

// Orientation of the printed page.
constexpr std::int16_t PANEL_PORTRAIT = 102;
constexpr std::int16_t PANEL_LANDSCAPE = 104;

// The editor's name.
constexpr int PANEL_EDITOR_NAME = 122;

// The grid that a graphs-per-page choice lays over a page: upright, one,
// two or three cells across; on a page lying on its side, and on the
// screen, which is wider than tall, across and down change places. An id
// that is no graphs-per-page choice gives one cell.
struct PageGridSize {
  std::int16_t columns;
  std::int16_t rows;
};

constexpr PageGridSize PageGrid(int panelChoice, bool landscape) {
  std::int16_t across = 1;
  std::int16_t down = 1;
  switch (panelChoice) {
    case PANEL_PER_PAGE_2:
      across = 1, down = 2;
      break;
    case PANEL_PER_PAGE_6:
      across = 2, down = 3;
      break;
    case PANEL_PER_PAGE_8:
      across = 2, down = 4;
      break;
    case PANEL_PER_PAGE_9:
      across = 3, down = 3;
      break;
    case PANEL_PER_PAGE_12:
      across = 3, down = 4;
      break;
    default:
      break;
  }
  return landscape ? PageGridSize{down, across} : PageGridSize{across, down};
}
