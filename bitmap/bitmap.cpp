// Bitmap reader and tiled display.
//
// A BMP or RLE file is a Windows device-independent bitmap, little-endian:
//
//   offset  size  field
//   0       2     bfType       "BM" (0x4D42)
//   2       4     bfSize       size of the whole file
//   6       4     bfReserved1, bfReserved2
//   10      4     bfOffBits    where the pixel bits start in the file; 0: right
//                              after the colour table
//   14      40    BITMAPINFOHEADER: biSize (40; 108 and 124 for the V4 and V5
//                 headers that begin with these fields), biWidth, biHeight
//                 (negative: rows stored top down), biPlanes,
//                 biBitCount, biCompression, biSizeImage (0: computed),
//                 biXPelsPerMeter, biYPelsPerMeter, biClrUsed (0: as many as
//                 the bit count allows), biClrImportant
//   54      4 n   the colour table, n RGBQUAD entries
//   ...           the pixel bits, plain or run-length compressed (RLE8, RLE4)
//
// The reader loads the bfSize - 14 bytes after the file header into one
// movable global block and checks, before any pointer into it is made, that
// the info header, the colour table and the pixel bits all lie inside it.
#include "bitmap/bitmap.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "app/app_state.h"
#include "app/panel_choices.h"

LoadedBitmapRecord LoadedBitmap;

namespace {

constexpr WORD kBitmapMagic = 0x4D42;  // "BM"
constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kInfoHeaderSize = 40;

// Offsets of the info header's fields in the block.
constexpr DWORD kOffWidth = 4;
constexpr DWORD kOffHeight = 8;
constexpr DWORD kOffBitCount = 14;
constexpr DWORD kOffCompression = 16;
constexpr DWORD kOffSizeImage = 20;
constexpr DWORD kOffClrUsed = 32;

const char kReadError[] = "Read error";
const char kInfoHeaderUnreadable[] = "Error: Unable to read bitmap info header";

// Little-endian fields of the block, read and written only where the caller
// has checked that they lie inside it.
DWORD Get32(const BYTE* data, DWORD offset) {
  return static_cast<DWORD>(data[offset]) | (static_cast<DWORD>(data[offset + 1]) << 8) |
         (static_cast<DWORD>(data[offset + 2]) << 16) | (static_cast<DWORD>(data[offset + 3]) << 24);
}
WORD Get16(const BYTE* data, DWORD offset) {
  return static_cast<WORD>(data[offset] | (data[offset + 1] << 8));
}
void Put32(BYTE* data, DWORD offset, DWORD value) {
  for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

// The file being read, and the files whose failure has been told. A tile is
// painted again at every repaint, and the message box itself uncovers the
// viewer; each file's message is shown once, and its tile stays empty after.
std::string g_fileBeingRead;
std::set<std::string> g_reportedFiles;
HWND g_reportingWindow = nullptr;  // whose paints the files were told of in

void Report(HWND owner, const char* text, const char* caption) {
  if (!g_fileBeingRead.empty() && !g_reportedFiles.insert(g_fileBeingRead).second) return;
  MessageBox(owner, text, caption, MB_ICONERROR);
}

int ReportUnreadable(HWND owner) {
  Report(owner, kInfoHeaderUnreadable, kReadError);
  return 0;
}

// The plain header (40 bytes) and the longer ones that begin with it: the
// two with colour masks (52, 56), V4 (108) and V5 (124). What they add to
// the plain header (masks aside) does not change how the bits are drawn.
bool IsKnownInfoHeaderSize(DWORD size) {
  return size == kInfoHeaderSize || size == 52 || size == 56 || size == 108 || size == 124;
}

// What is left of the file from its current position, or -1 when the file
// cannot tell.
long BytesLeft(HFILE file) {
  long here = _llseek(file, 0, 1);
  if (here < 0) return -1;
  long end = _llseek(file, 0, 2);
  _llseek(file, here, 0);
  return end < here ? -1 : end - here;
}

}  // namespace

void ForgetBitmapReports() { g_reportedFiles.clear(); }

void ReleaseBitmap() {
  if (LoadedBitmap.Block != nullptr) {
    if (LoadedBitmap.Info != nullptr) GlobalUnlock(LoadedBitmap.Block);
    GlobalFree(LoadedBitmap.Block);
    LoadedBitmap.Block = nullptr;
  }
  LoadedBitmap.BlockSize = 0;
  LoadedBitmap.Info = nullptr;
  LoadedBitmap.ColorTable = nullptr;
  LoadedBitmap.Bits = nullptr;
  std::memset(&LoadedBitmap.FileHeader, 0, sizeof LoadedBitmap.FileHeader);
}

void UnlockBitmap() {
  if (LoadedBitmap.Block != nullptr && LoadedBitmap.Info != nullptr) GlobalUnlock(LoadedBitmap.Block);
  LoadedBitmap.Info = nullptr;
  LoadedBitmap.ColorTable = nullptr;
  LoadedBitmap.Bits = nullptr;
}

int ParseBitmapInfo(HWND owner) {
  if (LoadedBitmap.Block == nullptr || LoadedBitmap.Info == nullptr) return 0;
  BYTE* block = reinterpret_cast<BYTE*>(LoadedBitmap.Info);
  const DWORD blockSize = LoadedBitmap.BlockSize;

  if (blockSize < 4) return ReportUnreadable(owner);
  const DWORD infoSize = Get32(block, 0);
  if (!IsKnownInfoHeaderSize(infoSize)) {
    Report(nullptr, "Error: Illegal structure size found in info header", "File error");
    return 0;
  }
  if (blockSize < infoSize) return ReportUnreadable(owner);

  const DWORD width = Get32(block, kOffWidth);
  // A negative height is a picture stored top down, as today's tools may
  // write it; its rows are as many.
  const auto signedHeight = static_cast<std::int32_t>(Get32(block, kOffHeight));
  const DWORD height =
      signedHeight < 0 ? 0u - static_cast<DWORD>(signedHeight) : static_cast<DWORD>(signedHeight);
  const WORD bitCount = Get16(block, kOffBitCount);
  const DWORD compression = Get32(block, kOffCompression);
  const DWORD clrUsed = Get32(block, kOffClrUsed);
  // The colour masks of BI_BITFIELDS follow a plain header; a V4 or V5
  // header holds them itself.
  const DWORD tableStart = infoSize + (compression == BI_BITFIELDS && infoSize == kInfoHeaderSize ? 12 : 0);

  // Depths other than 1, 4 and 8 have no colour table of their own.
  DWORD colorCount = clrUsed;
  if (colorCount == 0 && (bitCount == 1 || bitCount == 4 || bitCount == 8)) colorCount = 1u << bitCount;
  if (clrUsed == 0) Put32(block, kOffClrUsed, colorCount);

  // Each row is padded to whole 32-bit words. Widths and heights that are
  // negative or too large make sizes beyond 32 bits, which no file holds.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
  const bool imageFits = height == 0 || rowBytes <= 0xFFFFFFFFu / height;
  const std::uint64_t imageBytes = imageFits ? rowBytes * height : UINT64_MAX;
  if (Get32(block, kOffSizeImage) == 0) {
    if (!imageFits) return ReportUnreadable(owner);
    Put32(block, kOffSizeImage, static_cast<DWORD>(imageBytes));
  }

  const std::uint64_t tableEnd = tableStart + 4 * static_cast<std::uint64_t>(colorCount);
  if (tableEnd > blockSize) return ReportUnreadable(owner);
  const DWORD offBits = LoadedBitmap.FileHeader.bfOffBits;
  std::uint64_t bitsOffset = tableEnd;
  if (offBits != 0) {
    if (offBits < kFileHeaderSize + infoSize) return ReportUnreadable(owner);
    bitsOffset = offBits - kFileHeaderSize;
  }
  // Plain rows must all be there; compressed bits are biSizeImage bytes.
  const bool plain = compression == BI_RGB || compression == BI_BITFIELDS;
  const std::uint64_t bitsSize = plain ? imageBytes : Get32(block, kOffSizeImage);
  if (bitsOffset > blockSize || bitsSize > blockSize - bitsOffset) return ReportUnreadable(owner);

  LoadedBitmap.ColorCount = colorCount;
  LoadedBitmap.ColorTable = reinterpret_cast<RGBQUAD*>(block + tableStart);
  LoadedBitmap.Bits = block + bitsOffset;
  return 1;
}

int ReadBitmapFile(HWND window, HFILE file) {
  // At most one bitmap is in memory.
  if (LoadedBitmap.Block != nullptr) ReleaseBitmap();

  BYTE header[kFileHeaderSize];
  if (_hread(file, header, kFileHeaderSize) != static_cast<long>(kFileHeaderSize)) {
    Report(window, "Error: Unable to read bitmap file header", kReadError);
    return 0;
  }
  BITMAPFILEHEADER& fileHeader = LoadedBitmap.FileHeader;
  fileHeader.bfType = Get16(header, 0);
  fileHeader.bfSize = Get32(header, 2);
  fileHeader.bfReserved1 = Get16(header, 6);
  fileHeader.bfReserved2 = Get16(header, 8);
  fileHeader.bfOffBits = Get32(header, 10);

  if (fileHeader.bfType != kBitmapMagic) {
    char text[64];
    wsprintf(text, "Bad magic number (0x%04x) in bitmap", fileHeader.bfType);
    Report(window, text, kReadError);
    return 0;
  }

  // A block that cannot hold the info header's size field, or more than the
  // file has left, cannot be read; nothing is allocated for it.
  if (fileHeader.bfSize < kFileHeaderSize + 4) return ReportUnreadable(window);
  const DWORD blockSize = fileHeader.bfSize - kFileHeaderSize;
  const long left = BytesLeft(file);
  if (left >= 0 && static_cast<std::uint64_t>(left) < blockSize) return ReportUnreadable(window);

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, blockSize);
  if (block == nullptr) {
    Report(window, "Error: Unable to allocate space for bitmap", kReadError);
    return 0;
  }
  LoadedBitmap.Block = block;
  LoadedBitmap.BlockSize = blockSize;
  LoadedBitmap.Info = static_cast<BITMAPINFO*>(GlobalLock(block));
  if (LoadedBitmap.Info == nullptr) {
    Report(window, "Error: Unable to allocate space for bitmap", kReadError);
    return 0;
  }
  if (_hread(file, LoadedBitmap.Info, static_cast<long>(blockSize)) != static_cast<long>(blockSize)) {
    UnlockBitmap();
    return ReportUnreadable(window);
  }

  if (ParseBitmapInfo(window)) return 1;
  UnlockBitmap();
  return 0;
}

int DrawBitmapFile(HWND window, HDC hdc, const char* fileName, int x, int y, int width, int height) {
  ReleaseBitmap();
  // Another window's tiles are told of afresh.
  if (window != g_reportingWindow) {
    g_reportedFiles.clear();
    g_reportingWindow = window;
  }
  errno = 0;
  HFILE file = _lopen(fileName, OF_READ);
  if (file == HFILE_ERROR) {
    // The name, then the system's reason.
    const int error = errno != 0 ? errno : ENOENT;
    char text[FILE_NAME_SIZE + 128];
    std::snprintf(text, sizeof text, "Unable to open file '%s': %s", fileName, std::strerror(error));
    g_fileBeingRead = fileName;
    Report(window, text, "Open error");
    g_fileBeingRead.clear();
    return 0;
  }
  g_fileBeingRead = fileName;
  if (!ReadBitmapFile(window, file)) ReleaseBitmap();
  g_fileBeingRead.clear();
  _lclose(file);

  if (LoadedBitmap.Info != nullptr) {
    const BITMAPINFOHEADER& info = LoadedBitmap.Info->bmiHeader;
    SetStretchBltMode(hdc, COLORONCOLOR);
    // The picture's size goes to the GDI as 16-bit values.
    const LONG rows = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    StretchDIBits(hdc, x, y, width, height, 0, 0, static_cast<std::int16_t>(info.biWidth),
                  static_cast<std::int16_t>(rows), LoadedBitmap.Bits, LoadedBitmap.Info, DIB_RGB_COLORS,
                  SRCCOPY);
    UnlockBitmap();
  }
  return 1;
}

void DrawBitmapTiles(HWND window) {
  // The tiles lie as the cells of a page on its side: the screen is wider
  // than tall.
  const PageGridSize grid = PageGrid(App.PanelChoice, true);
  const int columns = grid.columns;
  const int rows = grid.rows;
  const int tileWidth = App.TargetWidth / columns;
  const int tileHeight = App.TargetHeight / rows;
  // The paint in progress is the one that called us: a message box below
  // lets other windows paint meanwhile, and their paints take over the paint
  // record.
  HDC hdc = App.PaintRecord.hdc;
  int x = 0;
  int y = 0;
  int column = 0;
  for (int k = 0; k < App.SelectedCount && k < App.GraphsPerPage; ++k) {
    // A file that cannot be opened ends the tiling; one that cannot be read
    // leaves its tile empty.
    if (!DrawBitmapFile(window, hdc, SelectedFile(k), x, y, tileWidth, tileHeight)) {
      break;
    }
    x += tileWidth;
    if (++column == columns) {
      x = 0;
      y += tileHeight;
      column = 0;
    }
  }
}

bool IsBitmapName(const char* fileName) {
  char extension[_MAX_EXT] = "";
  _splitpath(fileName, nullptr, nullptr, nullptr, extension);
  return lstrcmpi(extension, ".BMP") == 0 || lstrcmpi(extension, ".RLE") == 0;
}
