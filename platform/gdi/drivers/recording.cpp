// The recording driver: every call of pictool's trace table that reaches
// it becomes one line of its log, with the logical values the call was
// given and the pen, brush or font selected at that moment; nothing is
// drawn. The words of each line are those of the table in pictool's manual,
// on which scripts and the project's checks rely.
#include <cstdio>
#include <cstring>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

namespace {

std::string Hex(COLORREF color) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
  return buffer;
}

std::string Quoted(const char* text, std::size_t length) {
  std::string result = "\"";
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\') {
      result += "\\\\";
    } else if (byte == '"') {
      result += "\\\"";
    } else if (byte < 0x20 || byte > 0x7E) {
      char buffer[5];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
      result += buffer;
    } else {
      result += static_cast<char>(byte);
    }
  }
  return result + "\"";
}

std::string PenWords(const DcState& state) {
  const LOGPEN& pen = state.pen->pen;
  return "pen " + std::to_string(pen.lopnWidth.x) + " " + Hex(pen.lopnColor);
}

std::string BrushWords(const DcState& state) {
  const LOGBRUSH& brush = state.brush->brush;
  return "brush " + (brush.lbStyle == BS_NULL ? std::string("NULL") : Hex(brush.lbColor));
}

std::string Pair(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

class RecordingDriver : public Driver {
 public:
  RecordingDriver(int width, int height) : width_(width), height_(height) {}

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  std::string* RecordingLog() override { return &log_; }

  void SetMapMode(int mode) override { Record("setmapmode " + std::to_string(mode)); }
  void SetWindowExt(int x, int y) override { Record("setwindowext " + Pair(x, y)); }
  void SetViewportExt(int x, int y) override { Record("setviewportext " + Pair(x, y)); }
  void SetViewportOrg(int x, int y) override { Record("setviewportorg " + Pair(x, y)); }
  void SetROP2(int rop) override { Record("setrop2 " + std::to_string(rop)); }
  void SetTextAlign(UINT align) override { Record("settextalign " + std::to_string(align)); }
  void SetTextColor(COLORREF color) override { Record("settextcolor " + Hex(color)); }
  void SetStretchBltMode(int mode) override { Record("setstretchbltmode " + std::to_string(mode)); }
  void MoveTo(int x, int y) override { Record("moveto " + Pair(x, y)); }

  void LineTo(const DcState& state, int x, int y) override {
    Record("lineto " + Pair(x, y) + " " + PenWords(state));
  }

  void Polygon(const DcState& state, const POINT* points, int count) override {
    std::string line = "polygon " + std::to_string(count);
    for (int i = 0; i < count; ++i) {
      line += ' ';
      line += Pair(points[i].x, points[i].y);
    }
    Record(line + " " + PenWords(state) + " " + BrushWords(state));
  }

  void Ellipse(const DcState& state, int left, int top, int right, int bottom) override {
    Record("ellipse " + Pair(left, top) + " " + Pair(right, bottom) + " " + PenWords(state) + " " +
           BrushWords(state));
  }

  // Rectangle is no call of the table.
  void Rectangle(const DcState&, int, int, int, int) override {}

  // The current position moves on by the estimated width of the text, as
  // nothing is measured here.
  bool TextOut(const DcState& state, int x, int y, const char* text, int length, int* advance) override {
    const LOGFONT& font = state.font->font;
    Record("textout " + Pair(x, y) + " " + Quoted(text, length) + " font " + std::to_string(font.lfHeight) +
           " " + std::to_string(font.lfWidth) + " " + std::to_string(font.lfEscapement) + " " +
           std::to_string(font.lfWeight) + " " +
           Quoted(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)));
    *advance = EstimatedText(font, length).width;
    return true;
  }

  void StretchDIBits(const DcState&, int x, int y, int w, int h, int sx, int sy, int sw, int sh, QSize,
                     const QImage&) override {
    Record("stretchdibits " + Pair(x, y) + " " + Pair(w, h) + " " + Pair(sx, sy) + " " + Pair(sw, sh));
  }

  // StretchBlt is no call of the table.
  void StretchBlt(const DcState&, int, int, int, int, int, int, int, int, const QImage&) override {}

  int Escape(int escape, const std::string& name) override {
    switch (escape) {
      case STARTDOC:
        Record("escape STARTDOC " + Quoted(name.data(), name.size()));
        return 1;
      case NEWFRAME:
        Record("escape NEWFRAME");
        return 1;
      case ENDDOC:
        Record("escape ENDDOC");
        return 1;
      default:
        return 0;
    }
  }

 private:
  void Record(const std::string& line) {
    log_ += line;
    log_ += '\n';
  }

  std::string log_;
  int width_, height_;
};

}  // namespace

}  // namespace gdi

HDC CreateRecordingDC(int width, int height) {
  return gdi::NewDC(std::make_unique<gdi::RecordingDriver>(width, height));
}
