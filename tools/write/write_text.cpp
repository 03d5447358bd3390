// Latin-1 bytes <-> the editor's text.
#include "tools/write/write_text.h"

namespace {

// Converts file bytes to editor text and back around a line-end style chosen once per file.
// Loading makes two passes: the first counts LFs with and without a CR before them to pick the
// style, the second builds the text. Saving is given that style by its caller and puts a CR before
// every line end when it is CR LF.
constexpr char16_t kCarriageReturnSymbol = 0x240D;
constexpr char16_t kNulSymbol = 0x2400;

}  // namespace

EditableText TextForEditing(const QByteArray& bytes) {
  qsizetype crLf = 0;
  qsizetype bareLf = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (i > 0 && bytes[i - 1] == '\r') {
      ++crLf;
    } else {
      ++bareLf;
    }
  }
  EditableText result;
  result.lineEnd = crLf >= bareLf ? LineEnd::CrLf : LineEnd::Lf;
  result.text.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    // In an LF file the CR of a CR LF pair fails this test and is shown as a symbol: "a\nb\nc\r\n"
    // has one CR LF against two bare LFs, so its CR stays visible.
    if (byte == '\r' && result.lineEnd == LineEnd::CrLf && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;  // the CR of a CR LF line end
    }
    if (byte == '\r') {
      result.text.append(QChar(kCarriageReturnSymbol));
    } else if (byte == 0) {
      result.text.append(QChar(kNulSymbol));
    } else {
      result.text.append(QChar(byte));
    }
  }
  return result;
}

QByteArray BytesForSaving(const QString& text, LineEnd lineEnd, int* unsaveable) {
  QByteArray bytes;
  bytes.reserve(text.size() + text.size() / 16);
  int lost = 0;
  for (QChar c : text) {
    const char16_t code = c.unicode();
    // The editor's own paragraph and line separators are line ends too.
    if (code == '\n' || code == QChar::ParagraphSeparator || code == QChar::LineSeparator) {
      if (lineEnd == LineEnd::CrLf) bytes.append('\r');
      bytes.append('\n');
    } else if (code == kCarriageReturnSymbol) {
      bytes.append('\r');
    } else if (code == kNulSymbol) {
      bytes.append('\0');
    } else if (code <= 0xFF) {
      bytes.append(static_cast<char>(code));
    } else {
      bytes.append('?');
      ++lost;
    }
  }
  if (unsaveable != nullptr) *unsaveable = lost;
  return bytes;
}
