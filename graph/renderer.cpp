// The PIC renderer: reads a PIC file record by record and draws each record
// at once with the primitives of graph_draw.
//
// After the 17 header bytes come records, each a code byte and its operands
// (words are two bytes, high first, signed):
//   A0 MOVE x y          A2 DRAW x y
//   30 FILL n, n+1 points (x y) drawn filled    D0 FILLO: the same, outlined
//   B0..BF COLOR0..15    AC SIZE w h (text size w/80; h unused)
//   A7 FONT f            A8 TEXT attribute, characters, NUL
//   60 END
// The renderer alone gives FONT 11 to 18 a meaning of its own: ten more
// bytes follow, a code byte that is not looked at and a centre (x, y), then
// another such byte and the radii (rx, ry). FONT 11 draws that ellipse
// outlined, FONT 12 filled; both then leave drawing off until a FONT of 10
// or less, while FONT 13 to 18 switch it back on at once. A TEXT attribute
// holds the direction in its high four bits and the alignment in its low
// four. A byte that is no record code is passed over. A record cut short by
// the end of the file is still drawn, every missing byte reading as -1.
//
// The records come from the format library's reader (ReadPicRecord), as the
// dump's and the compiler's do; only the renderer's own bytes, the ellipse
// after a FONT and the rest of a long text, are read here, through the same
// bounds-checked byte reader.
#include "graph/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/app_state.h"
#include "app/panel_choices.h"
#include "app/records.h"
#include "graph/graph_draw.h"
#include "pic/pic_format.h"

namespace {

constexpr int TEXT_BUFFER_SIZE = 80;

// SetTextAlign flags of the alignment codes 0 to 8 (CENTER, CENTERLEFT,
// CENTERTOP, CENTERRIGHT, CENTERBOTTOM, TOPLEFT, TOPRIGHT, BOTTOMLEFT,
// BOTTOMRIGHT). Codes 9 to 15 leave the device context's alignment alone.
constexpr UINT kTextAlignments[9] = {
    TA_CENTER | TA_BASELINE, TA_LEFT | TA_BASELINE,   TA_CENTER | TA_TOP,
    TA_RIGHT | TA_BASELINE,  TA_CENTER | TA_BASELINE, TA_LEFT | TA_TOP,
    TA_RIGHT | TA_TOP,       TA_LEFT | TA_BASELINE,   TA_RIGHT | TA_BASELINE,
};

// A byte operand, 0 to 255; a missing one reads as 255.
int OperandByte(int operand) { return operand & 0xFF; }

// A word read wholly past the end of the file: both its bytes are PIC_EOF.
constexpr std::int16_t kWordPastEnd = PIC_EOF * 256 + PIC_EOF;

struct Rendering {
  std::int16_t fontValue = 1;
  float textScale = 1.0f;
  bool fill = false;
  std::int16_t lineWidth = 0;
  char text[TEXT_BUFFER_SIZE] = {};
  PicRecord record;
};

// A count lost to the end of the file reads as 255, so the polygon has 256
// points, each of words past the end.
void DrawPolygon(HDC hdc, Rendering& rendering, bool filled) {
  const PicRecord& record = rendering.record;
  int count = OperandByte(record.count);
  for (int i = 0; i <= count; ++i) {
    bool read = i < record.pointCount;
    Drawing.PointBuffer[i].x = read ? record.points[i].x : kWordPastEnd;
    Drawing.PointBuffer[i].y = read ? record.points[i].y : kWordPastEnd;
  }
  rendering.fill = filled;
  if (rendering.fontValue <= 10) {
    GraphPolygon(hdc, Drawing.PointBuffer, static_cast<std::int16_t>(count + 1), rendering.fill);
  }
  rendering.fill = false;
}

// The ellipse bytes of FONT 11 to 18 follow the record as the format knows
// it, so they are read here.
void DrawFont(HDC hdc, PicReader& reader, Rendering& rendering) {
  int value = OperandByte(rendering.record.operand);
  rendering.fontValue = static_cast<std::int16_t>(value);
  if (value < 11 || value > 18) return;
  reader.Byte();
  std::int16_t cx = reader.Word();
  std::int16_t cy = reader.Word();
  reader.Byte();
  std::int16_t rx = reader.Word();
  std::int16_t ry = reader.Word();
  // The corners are formed in 16-bit arithmetic, as the file's words are.
  auto left = static_cast<std::int16_t>(cx - rx), right = static_cast<std::int16_t>(cx + rx);
  auto top = static_cast<std::int16_t>(cy + ry), bottom = static_cast<std::int16_t>(cy - ry);
  if (value == 11) GraphEllipse(hdc, left, top, right, bottom);
  if (value == 12) GraphFilledEllipse(hdc, left, top, right, bottom);
  if (value > 12) rendering.fontValue = 10;
  GraphMoveTo(hdc, cx, cy);
}

// A text longer than the buffer keeps its first 79 characters; the rest of
// it, up to its NUL, is read and dropped (also past the longest text that
// one record of the format holds), so that what follows is read as records
// again.
void DrawText(HDC hdc, PicReader& reader, Rendering& rendering) {
  const PicRecord& record = rendering.record;
  if (!record.textEnded && !reader.AtEnd()) {
    while (reader.Byte() > 0) {
    }
  }
  int length = std::min(record.textLength, TEXT_BUFFER_SIZE - 1);
  std::memcpy(rendering.text, record.text, static_cast<std::size_t>(length));
  rendering.text[length] = '\0';
  if (rendering.fontValue > 10) return;
  int attribute = OperandByte(record.operand);
  int direction = attribute >> 4;
  int alignment = attribute & 0x0F;
  std::int16_t angle = 0;
  if (direction == 1 || direction == 3) {
    angle = 90;
  } else if (direction >= 4) {
    angle = static_cast<std::int16_t>(direction);
  }
  if (alignment <= 8) SetTextAlign(hdc, kTextAlignments[alignment]);
  GraphText(hdc, angle, static_cast<std::int16_t>(alignment), rendering.text, rendering.textScale);
}

void TakeSize(Rendering& rendering) {
  rendering.textScale = static_cast<float>(rendering.record.x) / 80.0f;
  if (!(rendering.textScale > 0.0f)) rendering.textScale = 1.0f;
}

}  // namespace

std::int16_t RenderPic(HDC hdc, const char* fileName) {
  auto rendering = std::make_unique<Rendering>();
  for (POINT& point : Drawing.PointBuffer) point = {0, 0};
  std::FILE* file = PicOpenFile(fileName, "rb");
  if (file == nullptr) return 0;
  rendering->lineWidth = static_cast<std::int16_t>(App.LineChoice - PANEL_LINE_BASE);
  GraphSetColor(hdc, 0, rendering->lineWidth);
  PicReader reader(file);
  if (!reader.CheckHeader()) {
    std::fclose(file);
    return 0;
  }
  const PicRecord& record = rendering->record;
  for (;;) {
    ReadPicRecord(reader, &rendering->record);
    int code = record.code;
    if (code < 0 || code == PIC_END) break;
    switch (code) {
      case PIC_FILL:
        DrawPolygon(hdc, *rendering, true);
        break;
      case PIC_FILLO:
        DrawPolygon(hdc, *rendering, false);
        break;
      case PIC_MOVE:
        if (rendering->fontValue <= 10) GraphMoveTo(hdc, record.x, record.y);
        break;
      case PIC_DRAW:
        if (rendering->fontValue <= 10) GraphLineTo(hdc, record.x, record.y);
        break;
      case PIC_FONT:
        DrawFont(hdc, reader, *rendering);
        break;
      case PIC_TEXT:
        DrawText(hdc, reader, *rendering);
        break;
      case PIC_SIZE:
        TakeSize(*rendering);
        break;
      default:
        if (code >= PIC_COLOR0 && code <= PIC_COLOR15) {
          GraphSetColor(hdc, static_cast<std::int16_t>(code - PIC_COLOR0), rendering->lineWidth);
        }
        break;
    }
    if (reader.AtEnd()) break;
  }
  std::fclose(file);
  return 1;
}
