// pictool render and pictool trace: a PIC file drawn as one paint of the
// viewer window draws it, on an image, an SVG or PDF file, or the recording
// device context.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "graph/graph_target.h"
#include "pic/atomic_file.h"
#include "pic/pic_format.h"
#include "tools/pictool/pictool.h"

namespace {

// Standard error carries pictool's own messages only; Qt's notes about its
// environment (no runtime directory and the like) stay out of it.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Fonts need a window system; pictool runs without a display.
void EnsureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  qInstallMessageHandler(QuietQtMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "pictool";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> application = std::make_unique<QGuiApplication>(argc, argv);
}

// The state that the main window's creation leaves behind, beside what the
// options set.
void PrepareViewerState() {
  App.GraphFont.lfPitchAndFamily = FF_ROMAN;
  App.FontRequest.lpLogFont = &App.GraphFont;
}

// The viewer says nothing about a file it cannot draw and stays white;
// pictool tells why, and writes no picture then.
bool CheckPicFile(const std::string& path) {
  std::FILE* file = PicOpenFile(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "pictool: %s: cannot be opened\n", path.c_str());
    return false;
  }
  bool header = PicReader(file).CheckHeader() == 1;
  std::fclose(file);
  if (!header) std::fprintf(stderr, "pictool: %s: not a PIC file\n", path.c_str());
  return header;
}

bool EndsWith(const std::string& text, const char* ending) {
  std::string tail(ending);
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

}  // namespace

int PictoolRender(const std::vector<std::string>& args, const PictoolOptions& options) {
  if (args.size() != 2) return PictoolUsage("render takes IN and OUT");
  const std::string& in = args[0];
  const std::string& out = args[1];
  // A thumbnailer names its output as it likes; --format says what to write.
  PictoolPicture kind;
  if (options.format == "png" || (options.format.empty() && EndsWith(out, ".png"))) {
    kind = PictoolPicture::Png;
  } else if (options.format == "svg" || (options.format.empty() && EndsWith(out, ".svg"))) {
    kind = PictoolPicture::Svg;
  } else if (options.format == "pdf" || (options.format.empty() && EndsWith(out, ".pdf"))) {
    kind = PictoolPicture::Pdf;
  } else {
    return PictoolUsage("render: OUT must end in .png, .svg or .pdf, or --format name the kind");
  }
  if (!CheckPicFile(in) || IsPictoolInput(out, {in})) return PICTOOL_FAILED;
  // The picture is drawn into a new file that replaces OUT only when it is
  // whole: nothing of OUT changes when the drawing or the writing fails.
  AtomicFile output;
  if (!OpenPictoolOutput(&output, out)) return PICTOOL_FAILED;
  EnsureGuiApplication();
  PrepareViewerState();
  const int width = options.viewWidth, height = options.viewHeight;
  HDC hdc = nullptr;
  switch (kind) {
    case PictoolPicture::Png:
      hdc = CreateImageDC(width, height);
      // A fresh image is white; one that could not be made has no pixels.
      if (GetImagePixel(hdc, 0, 0) == 0xFFFFFFFF) {
        DeleteDC(hdc);
        std::fprintf(stderr, "pictool: %s: a picture of %dx%d pixels cannot be made\n", out.c_str(), width,
                     height);
        return PICTOOL_FAILED;
      }
      break;
    case PictoolPicture::Svg:
      hdc = CreateSvgDC(output.WriterPath(), width, height);
      break;
    case PictoolPicture::Pdf:
      hdc = CreatePdfDC(output.WriterPath(), width, height);
      break;
  }
  // The window's white background, as its erase would paint it.
  HGDIOBJ pen = SelectObject(hdc, GetStockObject(NULL_PEN));
  HGDIOBJ brush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  Rectangle(hdc, 0, 0, width + 1, height + 1);
  SelectObject(hdc, pen);
  SelectObject(hdc, brush);

  std::int16_t result = DrawGraphOn(hdc, width, height, in.c_str());
  bool saved = true;
  if (kind == PictoolPicture::Png) saved = SaveImageDC(hdc, output.WriterPath()) != 0;
  // An SVG or PDF file is complete when its device context goes, and says
  // then whether every byte of it was written.
  const bool whole = DeleteDC(hdc) != 0;
  if (!saved) {
    std::fprintf(stderr, "pictool: %s: cannot be written\n", out.c_str());
    return PICTOOL_FAILED;
  }
  if (!whole) {
    output.Abort();
    std::fprintf(stderr, "pictool: %s: cannot be written: the file was cut short\n", out.c_str());
    return PICTOOL_FAILED;
  }
  // A graph that could not be drawn after all (it changed since its check)
  // leaves OUT as it was.
  if (result != 1 || !CommitPictoolOutput(&output, out, kind)) return PICTOOL_FAILED;
  return PICTOOL_OK;
}

int PictoolTrace(const std::vector<std::string>& args, const PictoolOptions& options) {
  if (args.size() != 1) return PictoolUsage("trace takes IN");
  const std::string& in = args[0];
  EnsureGuiApplication();
  PrepareViewerState();
  HDC hdc = CreateRecordingDC(options.viewWidth, options.viewHeight);
  std::int16_t result = DrawGraphOn(hdc, options.viewWidth, options.viewHeight, in.c_str());
  const std::string& log = RecordingLog(hdc);
  std::fwrite(log.data(), 1, log.size(), stdout);
  std::fflush(stdout);
  DeleteDC(hdc);
  if (result != 1) {
    CheckPicFile(in);
    return PICTOOL_FAILED;
  }
  return PICTOOL_OK;
}
