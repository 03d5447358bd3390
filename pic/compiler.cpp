// Text listing -> PIC file.
#include "pic/compiler.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/atomic_file.h"
#include "pic/dump.h"
#include "pic/pic_format.h"

namespace {

constexpr unsigned kErrorStyle = PIC_MB_OK | PIC_MB_ICONERROR;

// The listing is read in large pieces and cut into lines at each LF, which
// stays with its line (as does the CR before it). A line holds at most
// PIC_LISTING_LINE_LIMIT characters: one buffer of a few times that serves
// every line, so a listing without a line end costs no more memory than any
// other.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file), buffer_(new char[kBuffer]) {}

  enum class Line { Read, Ended, TooLong };

  // The next line, up to and including its LF (the last line may have
  // none); Ended at the end of the input, TooLong for a line of more than
  // PIC_LISTING_LINE_LIMIT characters.
  Line Next(const char** begin, const char** end) {
    std::size_t scanned = start_;
    for (;;) {
      char* base = buffer_.get();
      const void* lineEnd = std::memchr(base + scanned, '\n', filled_ - scanned);
      if (lineEnd != nullptr) {
        *begin = base + start_;
        *end = static_cast<const char*>(lineEnd) + 1;
        start_ = static_cast<std::size_t>(*end - base);
        return *end - *begin > PIC_LISTING_LINE_LIMIT ? Line::TooLong : Line::Read;
      }
      scanned = filled_;
      if (filled_ - start_ > static_cast<std::size_t>(PIC_LISTING_LINE_LIMIT)) return Line::TooLong;
      if (ended_) {
        if (start_ == filled_) return Line::Ended;
        *begin = base + start_;
        *end = base + filled_;
        start_ = filled_;
        return Line::Read;
      }
      std::size_t pending = filled_ - start_;
      if (start_ != 0) {
        std::memmove(base, base + start_, pending);
        scanned -= start_;
        start_ = 0;
        filled_ = pending;
      }
      std::size_t got = std::fread(base + filled_, 1, kBuffer - filled_, file_);
      if (got == 0) ended_ = true;
      filled_ += got;
    }
  }

  bool AtEnd() const { return ended_ && start_ == filled_; }

 private:
  // Room for the longest line and one more read behind it.
  static constexpr std::size_t kBuffer = 256 * 1024;
  static_assert(kBuffer > 2 * PIC_LISTING_LINE_LIMIT, "a line and a read fit the buffer");

  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;   // first character not yet handed out
  std::size_t filled_ = 0;  // characters in the buffer
  bool ended_ = false;
};

// The PIC file is assembled in a buffer and written in big pieces, each
// ending where a record ends: the buffer goes out only when a whole record
// is committed.
class PicWriter {
 public:
  explicit PicWriter(std::FILE* file)
      : file_(file), capacity_(kFlushSize * 2), buffer_(new unsigned char[kFlushSize * 2]) {
    // The file's own buffer would only copy the pieces once more, and hide
    // a failed write until the file is closed.
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }

  void Put(int byte) {
    if (used_ == capacity_) Grow();
    buffer_[used_++] = static_cast<unsigned char>(byte);
  }
  // A word as its 16-bit two's complement, high byte first (for 0 to 32767
  // the same bytes as value / 256, value % 256).
  void PutWord(std::int16_t value) {
    std::uint16_t bits = static_cast<std::uint16_t>(value);
    Put(bits >> 8);
    Put(bits & 0xFF);
  }
  void PutBytes(const void* bytes, std::size_t size) {
    while (capacity_ - used_ < size) Grow();
    std::memcpy(buffer_.get() + used_, bytes, size);
    used_ += size;
  }

  // The record assembled so far is whole.
  void Commit() {
    if (used_ >= kFlushSize) Flush();
  }

  // Writes the bytes of the whole records; false once any write has failed.
  bool Flush() {
    if (used_ != 0 && !failed_) {
      std::size_t put = std::fwrite(buffer_.get(), 1, used_, file_);
      written_ += static_cast<long>(put);
      if (put != used_) failed_ = true;
    }
    used_ = 0;
    return !failed_;
  }

  // Writes the bytes of the whole records and makes sure the file has taken them;
  // false when any write failed.
  bool Finish() {
    Flush();
    if (!failed_ && std::fflush(file_) != 0) failed_ = true;
    return !failed_;
  }

  bool Failed() const { return failed_; }
  long Written() const { return written_; }

 private:
  static constexpr std::size_t kFlushSize = 64 * 1024;

  void Grow() {
    std::unique_ptr<unsigned char[]> larger(new unsigned char[capacity_ * 2]);
    std::memcpy(larger.get(), buffer_.get(), used_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }

  std::FILE* file_;
  std::size_t capacity_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t used_ = 0;
  long written_ = 0;
  bool failed_ = false;
};

using SeparatorSet = std::array<bool, 256>;

constexpr SeparatorSet Separators(const char* characters) {
  SeparatorSet set{};
  for (const char* c = characters; *c != '\0'; ++c) set[static_cast<unsigned char>(*c)] = true;
  return set;
}

constexpr SeparatorSet kNameSeparators = Separators(", ;");
constexpr SeparatorSet kNumberSeparators = Separators(" ,");
constexpr SeparatorSet kCountSeparators = Separators(" ,;");
constexpr SeparatorSet kTextSeparators = Separators("\"");

struct Token {
  const char* begin;
  const char* end;
  std::size_t size() const { return static_cast<std::size_t>(end - begin); }
  std::string text() const { return std::string(begin, end); }
};

// The words of one line, each taken with its own separators: separators at
// the current place are skipped, the token runs to the next separator (which
// is consumed) or to the end of the line. Nothing beyond the line is read.
class LineTokens {
 public:
  LineTokens(const char* begin, const char* end) : next_(begin), end_(end) {}

  // Whether nothing but blanks, separators and the line end is left.
  bool OnlyEndLeft() const {
    for (const char* c = next_; c < end_; ++c) {
      if (*c != ' ' && *c != ',' && *c != ';' && *c != '\r' && *c != '\n') return false;
    }
    return true;
  }

  bool Take(const SeparatorSet& separators, Token* token) {
    while (next_ < end_ && separators[static_cast<unsigned char>(*next_)]) ++next_;
    if (next_ == end_) return false;
    token->begin = next_;
    while (next_ < end_ && !separators[static_cast<unsigned char>(*next_)]) ++next_;
    token->end = next_;
    if (next_ < end_) ++next_;
    return true;
  }

 private:
  const char* next_;
  const char* end_;
};

// Decimal in the C library's way: leading blanks and line ends skipped, a
// sign, the digits up to the first other character; no digits make 0. The
// value is taken modulo 2^16 as a signed 16-bit number.
std::int16_t TokenNumber(const Token& token) {
  const char* p = token.begin;
  while (p < token.end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  bool negative = false;
  if (p < token.end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::uint16_t value = 0;
  while (p < token.end && *p >= '0' && *p <= '9')
    value = static_cast<std::uint16_t>(value * 10 + (*p++ - '0'));
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

// The operands of one statement, written after its code; Incomplete when the
// line runs out of tokens first. CutShort is the listing of a polygon whose
// file ended before its count.
enum class Operands { Complete, Incomplete, UnknownAlignment, CutShort };

Operands CompileOperands(unsigned char code, LineTokens& tokens, PicWriter& out, Token* alignment) {
  Token token;
  switch (code) {
    case PIC_MOVE:
    case PIC_DRAW:
    case PIC_SIZE:
      for (int i = 0; i < 2; ++i) {
        if (!tokens.Take(kNumberSeparators, &token)) return Operands::Incomplete;
        out.PutWord(TokenNumber(token));
      }
      return Operands::Complete;
    case PIC_FILL:
    case PIC_FILLO: {
      if (!tokens.Take(kCountSeparators, &token)) return Operands::Incomplete;
      // The dump lists a polygon whose file ends right after its code with
      // the end-of-file value -1 as its count and no points. Its file held
      // the code alone, and so does the file compiled from the listing.
      if (TokenNumber(token) == -1 && tokens.OnlyEndLeft()) return Operands::CutShort;
      const int count = TokenNumber(token) & 0xFF;
      out.Put(count);
      for (int i = 0; i < 2 * (count + 1); ++i) {
        if (!tokens.Take(kNumberSeparators, &token)) return Operands::Incomplete;
        out.PutWord(TokenNumber(token));
      }
      return Operands::Complete;
    }
    case PIC_FONT:
      if (!tokens.Take(kNumberSeparators, &token)) return Operands::Incomplete;
      out.Put(TokenNumber(token) & 0xFF);
      return Operands::Complete;
    case PIC_TEXT: {
      if (!tokens.Take(kNumberSeparators, &token)) return Operands::Incomplete;
      const int angle = TokenNumber(token);
      if (!tokens.Take(kNumberSeparators, alignment)) return Operands::Incomplete;
      unsigned char alignmentCode = 0;
      if (!LookupAlignment(alignment->begin, alignment->size(), &alignmentCode))
        return Operands::UnknownAlignment;
      // The text runs between double quotes. An empty text leaves as its
      // token the ";" behind the quotes, so a token that begins with ";"
      // stands for no characters.
      if (!tokens.Take(kTextSeparators, &token)) return Operands::Incomplete;
      out.Put((angle / 90 * 16 + alignmentCode) & 0xFF);
      if (*token.begin != ';') out.PutBytes(token.begin, token.size());
      out.Put(0);
      return Operands::Complete;
    }
    default:
      // COLOR0 to COLOR15 carry nothing; END is handled by the caller.
      return Operands::Complete;
  }
}

}  // namespace

int CompileTextToPic(PicOwner window, const char* inputPath, const char* outputPath) {
  char message[1024];
  // Messages that end with a file's name add the system's reason.
  errno = 0;
  std::FILE* input = PicOpenFile(inputPath, "rb");
  if (input == nullptr) {
    std::snprintf(message, sizeof message, "cannot open input file %s: %s\n", inputPath,
                  std::strerror(errno != 0 ? errno : ENOENT));
    PicMessageBox(window, message, "Error", kErrorStyle);
    return 0;
  }
  // The PIC file is written as a new file and replaces the old one only
  // when the END statement has been compiled and every byte is written: a
  // compilation that stops halfway leaves the old file whole.
  AtomicFile compiled;
  errno = 0;
  if (!PicCreateFile(&compiled, outputPath)) {
    const int error = errno != 0 ? errno : EIO;
    std::fclose(input);
    std::snprintf(message, sizeof message, "cannot open output file %s: %s\n", outputPath,
                  std::strerror(error));
    PicMessageBox(window, message, "Error", kErrorStyle);
    return 0;
  }
  if (compiled.IsFileOf(fileno(input))) {
    std::fclose(input);
    compiled.Abort();
    std::snprintf(message, sizeof message, "output file %s is the input file\n", outputPath);
    PicMessageBox(window, message, "Error", kErrorStyle);
    return 0;
  }
  std::FILE* output = compiled.Stream();

  PicWriter out(output);
  out.PutBytes(PicHeader, PIC_HEADER_SIZE);
  out.Commit();
  LineReader lines(input);
  // The position shown with an unknown name: 30, then every character read.
  long position = 30;
  // A polygon without its count (see CompileOperands) ends the file: any
  // byte after it would be read as its count. Only END may follow, and adds
  // nothing; the polygon's name and position are kept for the message when
  // another statement does.
  std::string cutShortName;
  long cutShortPosition = 0;

  // Closes the listing, drops the new file and shows the message of a
  // failed compilation.
  auto fail = [&](const char* text) {
    std::fclose(input);
    compiled.Abort();
    PicMessageBox(window, text, "Error", kErrorStyle);
    return 0;
  };
  auto endedWithoutEnd = [&] {
    std::snprintf(message, sizeof message, "%s eindigt zonder END\n", inputPath);
    return fail(message);
  };
  auto unknownKeyword = [&](const std::string& token) {
    std::snprintf(message, sizeof message, "onbekend keyword \"%s\" in regel %4ld\n", token.c_str(),
                  position);
    return fail(message);
  };

  long lineNumber = 0;
  for (;;) {
    const char* begin = nullptr;
    const char* end = nullptr;
    ++lineNumber;
    const LineReader::Line line = lines.Next(&begin, &end);
    if (line == LineReader::Line::Ended) return endedWithoutEnd();
    if (line == LineReader::Line::TooLong) {
      std::snprintf(message, sizeof message, "%s: regel %ld is langer dan %d tekens\n", inputPath, lineNumber,
                    PIC_LISTING_LINE_LIMIT);
      return fail(message);
    }
    position += static_cast<long>(end - begin);
    // A line is text: a NUL byte ends what the line says.
    if (const void* nul = std::memchr(begin, '\0', static_cast<std::size_t>(end - begin))) {
      end = static_cast<const char*>(nul);
    }

    LineTokens tokens(begin, end);
    Token name;
    if (!tokens.Take(kNameSeparators, &name)) {
      // Nothing but separators: the last line, without a line end, ends
      // the listing there; any other such line was cut short by a NUL.
      if (lines.AtEnd()) return endedWithoutEnd();
      return unknownKeyword(std::string());
    }
    unsigned char code = 0;
    if (!LookupStatement(name.begin, name.size(), &code)) {
      return unknownKeyword(name.text());
    }

    if (!cutShortName.empty() && code != PIC_END) {
      std::snprintf(message, sizeof message, "onvolledig statement \"%s\" in regel %4ld\n",
                    cutShortName.c_str(), cutShortPosition);
      return fail(message);
    }
    if (code == PIC_END) {
      if (cutShortName.empty()) {
        out.Put(PIC_END);
        out.Put(PIC_END);
      }
      out.Commit();
      std::fclose(input);
      if (!out.Finish()) {
        const int error = compiled.Error() != 0 ? compiled.Error() : EIO;
        compiled.Abort();
        return ReportWriteError(window, -1, out.Written(), error);
      }
      if (!compiled.Commit()) return ReportCommitFailure(window, compiled, outputPath, out.Written());
      std::snprintf(message, sizeof message, "Conversie klaar\n gesaved als %s file\n", outputPath);
      PicMessageBox(window, message, "Translation", kErrorStyle);
      return 1;
    }

    out.Put(code);
    Token alignment{};
    switch (CompileOperands(code, tokens, out, &alignment)) {
      case Operands::Complete:
        break;
      case Operands::CutShort:
        cutShortName = name.text();
        cutShortPosition = position;
        break;
      case Operands::Incomplete:
        std::snprintf(message, sizeof message, "onvolledig statement \"%s\" in regel %4ld\n",
                      name.text().c_str(), position);
        return fail(message);
      case Operands::UnknownAlignment:
        return unknownKeyword(alignment.text());
    }
    out.Commit();
    if (out.Failed()) {
      const int error = compiled.Error() != 0 ? compiled.Error() : EIO;
      std::fclose(input);
      compiled.Abort();
      return ReportWriteError(window, -1, out.Written(), error);
    }
  }
}
