// The floor of SVG output: a small program that writes the geometry of a PIC
// file straight as SVG, with nothing between the records and the text (no
// window system, no device context, no font): `svg_floor IN.PIC OUT.svg`.
// Lines one after the other in one colour are one path, a filled polygon one
// element, a text a text element at the current point, all in the graph's
// own coordinates under one transform. svg_bench measures pictool against
// it.
#include <charconv>
#include <cstdio>
#include <string>

#include "pic/pic_format.h"

namespace {

// The sixteen colours of the records, as the graphs draw them.
const char* const kColors[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                 "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                 "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

class Writer {
 public:
  explicit Writer(std::FILE* file) : file_(file) { out_.reserve(1 << 17); }
  void Text(const char* text) { out_ += text; }
  void Char(char c) { out_ += c; }
  void Number(int value) {
    char digits[16];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }
  void Pair(int x, int y) {
    Number(x);
    out_ += ' ';
    Number(y);
  }
  bool Flush(bool last) {
    if (out_.size() < (1 << 16) && !last) return true;
    const bool written = std::fwrite(out_.data(), 1, out_.size(), file_) == out_.size();
    out_.clear();
    return written;
  }

 private:
  std::FILE* file_;
  std::string out_;
};

int Convert(std::FILE* in, std::FILE* outFile) {
  PicReader reader(in);
  if (reader.CheckHeader() != 1) return 1;
  Writer out(outFile);
  out.Text(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1600\" "
      "height=\"1150\" viewBox=\"0 0 1600 1150\">\n<g transform=\"matrix(0.5 0 0 -0.5 0 1150)\" "
      "fill=\"none\" "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\" font-family=\"Liberation Sans\" "
      "font-size=\"40\">\n");
  static PicRecord record;
  int color = 0, x = 0, y = 0;
  bool path = false, pathEnds = false;
  int endX = 0, endY = 0;
  bool written = true;
  auto endPath = [&] {
    if (path) out.Text("\"/>\n");
    path = false;
  };
  for (;;) {
    ReadPicRecord(reader, &record);
    const int code = record.code;
    if (code == PIC_EOF || code == PIC_END) break;
    if (code == PIC_MOVE) {
      x = record.x;
      y = record.y;
    } else if (code == PIC_DRAW) {
      if (!path) {
        out.Text("<path stroke=\"");
        out.Text(kColors[color]);
        out.Text("\" d=\"");
        path = true;
        pathEnds = false;
      }
      if (!pathEnds || endX != x || endY != y) {
        out.Char('M');
        out.Pair(x, y);
      }
      out.Char(' ');
      out.Pair(record.x, record.y);
      x = endX = record.x;
      y = endY = record.y;
      pathEnds = true;
    } else if (code == PIC_FILL || code == PIC_FILLO) {
      endPath();
      out.Text("<polygon fill=\"");
      out.Text(kColors[color]);
      out.Text(code == PIC_FILLO ? "\" stroke=\"#000000\" points=\"" : "\" points=\"");
      for (int i = 0; i < record.pointCount; ++i) {
        if (i > 0) out.Char(' ');
        out.Pair(record.points[i].x, record.points[i].y);
      }
      out.Text("\"/>\n");
    } else if (code >= PIC_COLOR0 && code <= PIC_COLOR15) {
      if (code - PIC_COLOR0 != color) endPath();
      color = code - PIC_COLOR0;
    } else if (code == PIC_TEXT) {
      endPath();
      out.Text("<text transform=\"matrix(1 0 0 -1 ");
      out.Pair(x, y);
      out.Text(")\" fill=\"");
      out.Text(kColors[color]);
      out.Text("\">");
      for (int i = 0; i < record.textLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(record.text[i]);
        if (c == '&') {
          out.Text("&amp;");
        } else if (c == '<') {
          out.Text("&lt;");
        } else if (c >= 0x80) {
          out.Char(static_cast<char>(0xC0 | (c >> 6)));
          out.Char(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c >= 0x20) {
          out.Char(static_cast<char>(c));
        }
      }
      out.Text("</text>\n");
    } else if (!IsRecordCode(code)) {
      break;
    }
    written = out.Flush(false) && written;
  }
  endPath();
  out.Text("</g>\n</svg>\n");
  written = out.Flush(true) && written;
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: svg_floor IN.PIC OUT.svg\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = in != nullptr ? std::fopen(argv[2], "wb") : nullptr;
  if (out == nullptr) {
    if (in != nullptr) std::fclose(in);
    return 1;
  }
  const int result = Convert(in, out);
  std::fclose(in);
  return std::fclose(out) == 0 ? result : 1;
}
