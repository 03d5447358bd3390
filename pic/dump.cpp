// PIC file -> text listing.
#include "pic/dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/atomic_file.h"
#include "pic/pic_format.h"

namespace {

constexpr unsigned kErrorStyle = PIC_MB_OK | PIC_MB_ICONERROR;

// Twenty bytes that are no record code end the dump as its END would: a file
// that has run out, or is no graph at all beyond its header, stops there.
constexpr int kUnrecognisedLimit = 20;

void ShowError(PicOwner window, const char* format, const char* path) {
  char message[1024];
  std::snprintf(message, sizeof message, format, path);
  PicMessageBox(window, message, "Error", kErrorStyle);
}

// A message that ends with the file's name, and then the system's reason.
void ShowErrorWithReason(PicOwner window, const char* format, const char* path, int error) {
  char message[1024];
  std::snprintf(message, sizeof message, format, path, std::strerror(error));
  PicMessageBox(window, message, "Error", kErrorStyle);
}

// The listing is assembled in a large buffer and written in big pieces. The
// first write that fails is reported with the byte count of that moment and
// ends the dump: a listing that cannot be written whole is not written at
// all, and one message says so.
class ListingWriter {
 public:
  ListingWriter(PicOwner window, std::FILE* file, const long* byteCount)
      : window_(window), file_(file), byteCount_(byteCount), buffer_(new char[kCapacity]) {
    // The pieces go to the file as they are, so that a failed write shows
    // at once rather than when the file is closed.
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }

  // Room for a piece of at most size characters; call Commit after it.
  char* Reserve(std::size_t size) {
    if (used_ + size > kCapacity) Flush();
    return buffer_.get() + used_;
  }
  void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

  void Flush() {
    errno = 0;
    if (used_ != 0 && !failed_ && std::fwrite(buffer_.get(), 1, used_, file_) != used_) {
      failed_ = true;
      ReportWriteError(window_, -1, *byteCount_, errno != 0 ? errno : EIO);
    }
    used_ = 0;
  }

  // Writes what is left and makes sure the file has taken it.
  void Finish() {
    Flush();
    errno = 0;
    if (!failed_ && std::fflush(file_) != 0) {
      failed_ = true;
      ReportWriteError(window_, -1, *byteCount_, errno != 0 ? errno : EIO);
    }
  }

  bool Failed() const { return failed_; }

  // Larger than any piece: a TEXT line of 1024 characters and its words.
  static constexpr std::size_t kCapacity = 256 * 1024;

 private:
  PicOwner window_;
  std::FILE* file_;
  const long* byteCount_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

char* Append(char* out, const char* text) {
  std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

// printf's %Nd: the signed decimal, right-aligned in at least width places.
char* AppendNumber(char* out, int value, int width) {
  char digits[12];
  char* start = digits + sizeof digits;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--start = '-';
  int length = static_cast<int>(digits + sizeof digits - start);
  for (int pad = width - length; pad > 0; --pad) *out++ = ' ';
  std::memcpy(out, start, static_cast<std::size_t>(length));
  return out + length;
}

// Longest piece of a MOVE, DRAW, SIZE, FONT or COLOR line, or a FILL head
// or point: the words take at most six places each.
constexpr std::size_t kShortPiece = 64;

}  // namespace

int ReportWriteError(PicOwner window, int code, long byteCount, int error) {
  char message[1024];
  if (error != 0) {
    std::snprintf(message, sizeof message, "write error %d at bytecount %ld: %s\n", code, byteCount,
                  std::strerror(error));
  } else {
    std::snprintf(message, sizeof message, "write error %d at bytecount %ld\n", code, byteCount);
  }
  PicMessageBox(window, message, "Error", kErrorStyle);
  return 0;
}

int ReportCommitFailure(PicOwner window, const AtomicFile& file, const char* name, long byteCount) {
  if (file.FailedStep() != AtomicStep::Rename) return ReportWriteError(window, -1, byteCount, file.Error());
  char message[1024];
  std::snprintf(message, sizeof message, "cannot replace %s: %s\n", name, std::strerror(file.Error()));
  PicMessageBox(window, message, "Error", kErrorStyle);
  return 0;
}

int DumpPicToText(PicOwner window, const char* inputPath, const char* outputPath) {
  errno = 0;
  std::FILE* input = PicOpenFile(inputPath, "rb");
  if (input == nullptr) {
    ShowErrorWithReason(window, "cannot open input file %s: %s\n", inputPath, errno != 0 ? errno : ENOENT);
    return 0;
  }
  // The listing is written as a new file and replaces the old one only when
  // it is complete: whatever stops the dump leaves the old listing as it
  // was.
  AtomicFile listing;
  errno = 0;
  if (!PicCreateFile(&listing, outputPath)) {
    const int error = errno != 0 ? errno : EIO;
    std::fclose(input);
    ShowErrorWithReason(window, "cannot open output file %s: %s\n", outputPath, error);
    return 0;
  }
  if (listing.IsFileOf(fileno(input))) {
    std::fclose(input);
    listing.Abort();
    ShowError(window, "output file %s is the input file\n", outputPath);
    return 0;
  }
  std::FILE* output = listing.Stream();

  PicReader reader(input);
  if (!reader.CheckHeader()) {
    std::fclose(input);
    listing.Abort();
    ShowError(window, "%s is geen PIC-file\n", inputPath);
    return 0;
  }

  // The byte count serves only the write-error message. It starts at 35
  // with the first record code and grows by the operands of every record
  // read (nothing for a point count or a colour) and by one for every
  // further code byte.
  long byteCount = 35;
  int unrecognised = 0;
  ListingWriter writer(window, output, &byteCount);
  auto record = std::make_unique<PicRecord>();

  ReadPicRecord(reader, record.get());
  while (record->code != PIC_END && unrecognised < kUnrecognisedLimit && !writer.Failed()) {
    const int code = record->code;
    const char* name = StatementName(code);
    if (name == nullptr) {
      ++unrecognised;
    } else if (code == PIC_MOVE || code == PIC_DRAW) {
      byteCount += 4;
      char* out = writer.Reserve(kShortPiece);
      out = Append(out, code == PIC_MOVE ? "MOVE    " : "DRAW    ");
      out = AppendNumber(out, record->x, 6);
      *out++ = ' ';
      out = AppendNumber(out, record->y, 6);
      out = Append(out, ";\r\n");
      writer.Commit(out);
    } else if (code == PIC_SIZE) {
      byteCount += 4;
      char* out = writer.Reserve(kShortPiece);
      out = Append(out, "SIZE ");
      out = AppendNumber(out, record->x, 4);
      *out++ = ' ';
      out = AppendNumber(out, record->y, 4);
      out = Append(out, ";\r\n");
      writer.Commit(out);
    } else if (code == PIC_FILL || code == PIC_FILLO) {
      char* out = writer.Reserve(kShortPiece);
      out = Append(out, code == PIC_FILL ? "FILL " : "FILLO ");
      out = AppendNumber(out, record->count, 3);
      writer.Commit(out);
      for (int i = 0; i < record->pointCount; ++i) {
        byteCount += 4;
        out = writer.Reserve(kShortPiece);
        *out++ = ' ';
        out = AppendNumber(out, record->points[i].x, 4);
        *out++ = ' ';
        out = AppendNumber(out, record->points[i].y, 4);
        writer.Commit(out);
      }
      out = writer.Reserve(kShortPiece);
      writer.Commit(Append(out, ";\r\n"));
    } else if (code == PIC_FONT) {
      byteCount += 1;
      char* out = writer.Reserve(kShortPiece);
      out = Append(out, "FONT ");
      out = AppendNumber(out, record->operand, 2);
      writer.Commit(Append(out, ";\r\n"));
    } else if (code == PIC_TEXT) {
      // A missing attribute byte lists as 0xFF, a name the compiler reads.
      const int attribute = record->operand & 0xFF;
      byteCount += 1 + record->textLength + (record->textEnded ? 1 : 0);
      const std::size_t length = static_cast<std::size_t>(record->textLength);
      char* out = writer.Reserve(kShortPiece + length);
      out = Append(out, "TEXT ");
      out = AppendNumber(out, (attribute >> 4) * 90, 3);
      *out++ = ' ';
      out = Append(out, AlignmentName(attribute & 0x0F));
      out = Append(out, " \"");
      std::memcpy(out, record->text, length);
      out += length;
      writer.Commit(Append(out, "\";\r\n"));
    } else {
      // COLOR0 to COLOR15.
      char* out = writer.Reserve(kShortPiece);
      out = Append(out, name);
      writer.Commit(Append(out, ";\r\n"));
    }
    ReadPicRecord(reader, record.get());
    byteCount += 1;
  }

  if (!writer.Failed()) {
    char* out = writer.Reserve(kShortPiece);
    writer.Commit(Append(out, "END;\r\n"));
    writer.Finish();
  }
  std::fclose(input);
  if (writer.Failed()) return 0;  // reported; the unfinished new file is dropped with listing
  if (!listing.Commit()) return ReportCommitFailure(window, listing, outputPath, byteCount);
  return 1;
}
