// pictool render and pictool trace: a PIC file drawn as one paint of the
// viewer window draws it, on an image, an SVG or PDF file, or the recording
// device context; render --out-dir draws many so, on every core at once.
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/records.h"
#include "base/atomic_file.h"
#include "graph/graph_target.h"
#include "pic/pic_format.h"
#include "tools/pictool/batch_files.h"
#include "tools/pictool/images.h"
#include "tools/pictool/pictool.h"

namespace {

// Standard error carries pictool's own messages only; Qt's notes about its
// environment (no runtime directory and the like) stay out of it.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) PictoolMessage("%s\n", qPrintable(message));
}

}  // namespace

bool StartPictoolGui() {
  if (QCoreApplication::instance() != nullptr) return true;
  if (FreePictoolDescriptors(PICTOOL_GUI_DESCRIPTORS) < PICTOOL_GUI_DESCRIPTORS) return false;
  if (PictoolMemoryRoom() < PICTOOL_GUI_MEMORY) {
    errno = ENOMEM;
    return false;
  }
  qInstallMessageHandler(QuietQtMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ProvidePictoolRuntimeFolder();
  static int argc = 1;
  static char name[] = "pictool";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> application = std::make_unique<QGuiApplication>(argc, argv);
  return true;
}

namespace {

// The state that the main window's creation leaves behind, beside what the
// options set.
void PrepareViewerState() { App.GraphFont.lfPitchAndFamily = FF_ROMAN; }

}  // namespace

bool CheckPicFile(const std::string& path) {
  std::FILE* file = PicOpenFile(path.c_str(), "rb");
  if (file == nullptr) {
    PictoolMessage("pictool: %s: cannot be opened: %s\n", path.c_str(), PictoolReadReason(path, errno));
    return false;
  }
  bool header = PicReader(file).CheckHeader() == 1;
  std::fclose(file);
  if (!header) PictoolMessage("pictool: %s: not a PIC file\n", path.c_str());
  return header;
}

namespace {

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

// render and trace draw one graph: a whole image is refused, with the way
// to name one of its graphs.
bool OneGraphOfImage(const std::string& in) {
  std::string image, inside;
  if (SplitImageMember(in, &image, &inside) || !IsImageArgument(in)) return true;
  PictoolMessage("pictool: %s: an image of many files; name one as %s::PATH (pictool list shows them)\n",
                 in.c_str(), in.c_str());
  return false;
}

}  // namespace

namespace {

// The kind that --format names, or else the one OUT ends in; false for none.
bool KindOfPicture(const std::string& out, const std::string& format, PictoolPicture* kind) {
  if (format == "png" || (format.empty() && EndsWith(out, ".png"))) {
    *kind = PictoolPicture::Png;
  } else if (format == "svg" || (format.empty() && EndsWith(out, ".svg"))) {
    *kind = PictoolPicture::Svg;
  } else if (format == "pdf" || (format.empty() && EndsWith(out, ".pdf"))) {
    *kind = PictoolPicture::Pdf;
  } else {
    return false;
  }
  return true;
}

// A device context that goes with the scope that made it, also when the
// drawing ends in an exception; Release hands it over.
class ScopedDC {
 public:
  explicit ScopedDC(HDC hdc) : hdc_(hdc) {}
  ~ScopedDC() {
    if (hdc_ != nullptr) DeleteDC(hdc_);
  }
  ScopedDC(const ScopedDC&) = delete;
  ScopedDC& operator=(const ScopedDC&) = delete;
  HDC Get() const { return hdc_; }
  HDC Release() {
    HDC hdc = hdc_;
    hdc_ = nullptr;
    return hdc;
  }

 private:
  HDC hdc_;
};

// The device context that a picture of the kind is drawn on, white; nullptr
// when the picture cannot be made.
HDC NewPictureDC(PictoolPicture kind, const AtomicFile& output, int width, int height) {
  HDC hdc = nullptr;
  switch (kind) {
    case PictoolPicture::Png:
      hdc = CreateImageDC(width, height);
      // A fresh image is white; one that could not be made has no pixels.
      if (hdc != nullptr && GetImagePixel(hdc, 0, 0) == 0xFFFFFFFF) {
        DeleteDC(hdc);
        return nullptr;
      }
      return hdc;
    case PictoolPicture::Svg:
      hdc = CreateSvgDC(output.WriterPath(), width, height);
      break;
    case PictoolPicture::Pdf:
      hdc = CreatePdfDC(output.WriterPath(), width, height);
      break;
  }
  if (hdc == nullptr) return nullptr;
  // The window's white background, as its erase would paint it; a new
  // image is white already.
  HGDIOBJ pen = SelectObject(hdc, GetStockObject(NULL_PEN));
  HGDIOBJ brush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  Rectangle(hdc, 0, 0, width + 1, height + 1);
  SelectObject(hdc, pen);
  SelectObject(hdc, brush);
  return hdc;
}

// What drawing a picture may take beyond what pictool holds before it: the
// pixels of a PNG picture, and for every kind the font engines, the painter
// and the encoder (about 14 MB for a PNG picture of the default size
// beside its pixels, 35 MB for a PDF file), with room to spare.
std::size_t PictureNeed(PictoolPicture kind, int width, int height) {
  constexpr std::size_t kMegabyte = std::size_t(1) << 20;
  switch (kind) {
    case PictoolPicture::Png:
      return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 + 32 * kMegabyte;
    case PictoolPicture::Svg:
      return 32 * kMegabyte;
    case PictoolPicture::Pdf:
      return 64 * kMegabyte;
  }
  return 64 * kMegabyte;
}

// A picture's place at the gate, for as long as it is drawn.
class GatePass {
 public:
  explicit GatePass(std::size_t need) : need_(need), entered_(PictureGate().Enter(need)) {}
  ~GatePass() {
    if (entered_) PictureGate().Leave(need_);
  }
  GatePass(const GatePass&) = delete;
  GatePass& operator=(const GatePass&) = delete;
  bool Entered() const { return entered_; }

 private:
  std::size_t need_;
  bool entered_;
};

// Where a picture goes: OUT as the user named it, or a name that render
// --out-dir made in its folder, absent when nothing stood under it as the
// batch read the folder (base/atomic_file.h, OpenNew).
struct PictureOutput {
  AtomicNaming naming = AtomicNaming::User;
  bool absent = false;
};

// admit checks the graph in and refuses an out that is one of the inputs,
// each with its message.
int DrawPicture(const std::string& in, const std::string& out, PictoolPicture kind, PictureOutput place,
                const PictoolOptions& options, const std::function<bool()>& admit) {
  if (!admit()) return PICTOOL_FAILED;
  // The picture is drawn into a new file that replaces OUT only when it is
  // whole: nothing of OUT changes when the drawing or the writing fails.
  // A thumbnailer's caller has it written into OUT itself.
  AtomicFile output;
  const bool opened = place.absent ? OpenPictoolNewOutput(&output, out)
                                   : OpenPictoolOutput(&output, out, place.naming, options.inPlace);
  if (!opened) return PICTOOL_FAILED;
  if (!StartPictoolGui()) {
    PictoolMessage("pictool: %s: cannot be drawn: %s\n", in.c_str(), std::strerror(errno));
    return PICTOOL_FAILED;
  }
  PrepareViewerState();
  const int width = options.viewWidth, height = options.viewHeight;
  GatePass pass(PictureNeed(kind, width, height));
  if (!pass.Entered()) {
    PictoolMessage("pictool: %s: a picture of %dx%d pixels cannot be made: %s\n", out.c_str(), width, height,
                   std::strerror(ENOMEM));
    return PICTOOL_FAILED;
  }
  ScopedDC hdc(NewPictureDC(kind, output, width, height));
  if (hdc.Get() == nullptr) {
    PictoolMessage("pictool: %s: a picture of %dx%d pixels cannot be made\n", out.c_str(), width, height);
    return PICTOOL_FAILED;
  }

  std::int16_t result = DrawGraphOn(hdc.Get(), width, height, in.c_str());
  bool saved = true;
  int saveError = 0;
  if (kind == PictoolPicture::Png) {
    // Through the new file's own descriptor: opening it again by name to
    // empty it would have the file system start writing it to the disk as
    // that second descriptor closes (ext4 does, for a file emptied so).
    errno = 0;
    saved = SaveImageDCToStream(hdc.Get(), output.Stream()) != 0;
    saveError = errno;
  }
  // An SVG or PDF file is complete when its device context goes, and says
  // then whether every byte of it was written.
  const bool whole = DeleteDC(hdc.Release()) != 0;
  if (!saved) {
    if (saveError != 0) {
      PictoolMessage("pictool: %s: cannot be written: %s\n", out.c_str(), std::strerror(saveError));
    } else {
      ReportCutShort(&output, out);
    }
    return PICTOOL_FAILED;
  }
  if (!whole) {
    ReportCutShort(&output, out);
    return PICTOOL_FAILED;
  }
  // A graph that could not be drawn after all (it changed since its check)
  // leaves OUT as it was.
  if (result != 1 || !CommitPictoolOutput(&output, out, kind)) return PICTOOL_FAILED;
  return PICTOOL_OK;
}

// The graph in into the picture out: what render does, and what render
// --out-dir does for each of its files, on whichever thread. Memory that
// runs out on the way fails this picture alone: its new file is removed as
// the exception leaves the drawing.
int RenderPicture(const std::string& in, const std::string& out, PictoolPicture kind, PictureOutput place,
                  const PictoolOptions& options, const std::function<bool()>& admit) {
  try {
    return DrawPicture(in, out, kind, place, options, admit);
  } catch (const std::bad_alloc&) {
    PictoolMessage("pictool: %s: cannot be drawn: %s\n", in.c_str(), std::strerror(ENOMEM));
    return PICTOOL_FAILED;
  }
}

const char* EndingOf(PictoolPicture kind) {
  switch (kind) {
    case PictoolPicture::Png:
      return "png";
    case PictoolPicture::Svg:
      return "svg";
    case PictoolPicture::Pdf:
      return "pdf";
  }
  return "png";
}

// DIR/NAME.png for FILE, NAME being FILE's own name without its folder and
// without its last ending; for a file inside an image, DIR/IMAGE/PATH.png,
// IMAGE the image's own name and PATH the file's path inside it without its
// last ending. host gets the file that FILE lies in: the image, or FILE.
std::string BatchOutput(const std::string& dir, const std::string& file, PictoolPicture kind,
                        std::string* host) {
  std::string path = dir;
  if (path.back() != '/') path += '/';
  std::string image, name;
  if (SplitImageMember(file, &image, &name)) {
    path += image.substr(image.find_last_of('/') + 1) + "/";
    *host = image;
  } else {
    name = file.substr(file.find_last_of('/') + 1);
    *host = file;
  }
  const std::size_t dot = name.find_last_of('.');
  const std::size_t slash = name.find_last_of('/');
  if (dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1)) name.erase(dot);
  return path + name + "." + EndingOf(kind);
}

// The folders between DIR and the picture of a file inside an image, made
// where they are missing; an existing one must be a folder, not a link.
// made holds those that this batch has made or found already; one that
// failed is tried, and told, again for each picture meant for it.
bool MakeImageFolders(const std::string& dir, const std::string& out, std::set<std::string>* made) {
  std::string base = dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  for (std::size_t slash = out.find('/', base.size() + 1); slash != std::string::npos;
       slash = out.find('/', slash + 1)) {
    const std::string folder = out.substr(0, slash);
    if (made->count(folder) != 0) continue;
    struct stat info {};
    if (::mkdir(folder.c_str(), 0777) != 0 &&
        (errno != EEXIST || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
      const int error = errno == EEXIST ? ENOTDIR : errno;
      PictoolMessage("pictool: %s: cannot be written: %s\n", folder.c_str(), std::strerror(error));
      return false;
    }
    made->insert(folder);
  }
  return true;
}

// One thread for each core the process may run on, or fewer as -j says.
std::size_t CoreThreads(const PictoolOptions& options) {
  std::size_t cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<std::size_t>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  std::size_t threads = std::max<std::size_t>(cores, 1);
  if (options.jobs > 0) threads = std::min(threads, static_cast<std::size_t>(options.jobs));
  return threads;
}

// How many threads draw at once: one for each core the process may run on,
// or fewer as -j says; never more than there are files. More threads than
// cores would draw no faster, and each holds a picture of its own.
std::size_t BatchThreads(const PictoolOptions& options, std::size_t files, std::size_t need) {
  std::size_t threads = CoreThreads(options);
  threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(files, 1));
  // Each thread holds its graph and its picture open at once: no more
  // threads than the free descriptors leave room for, beside Qt's.
  const int wanted = PICTOOL_GUI_DESCRIPTORS + PICTOOL_THREAD_DESCRIPTORS * static_cast<int>(threads);
  const int room = FreePictoolDescriptors(wanted) - PICTOOL_GUI_DESCRIPTORS;
  threads = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(room, 0) / PICTOOL_THREAD_DESCRIPTORS),
                                    1, threads);
  // Under a limit on memory, no more threads than can draw at once: each
  // takes its stack and its picture's need from the room.
  const std::size_t memory = PictoolMemoryRoom();
  if (memory != SIZE_MAX) {
    std::size_t stack = std::size_t(8) << 20;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &stack);
      pthread_attr_destroy(&attributes);
    }
    // The C library gives each thread a heap of its own, which reserves 64
    // MB of address space; where those do not fit beside the pictures, the
    // threads share one heap instead, lest a heap made halfway through the
    // batch take the room that the gate has counted on.
    constexpr std::size_t kThreadHeap = std::size_t(64) << 20;
    if (memory / (stack + need + kThreadHeap) < threads) mallopt(M_ARENA_MAX, 1);
    threads = std::clamp<std::size_t>(memory / (stack + need), 1, threads);
  }
  return threads;
}

// render --out-dir: every file drawn as render draws it, on threads of their
// own, each thread one graph at a time on a picture of its own. Each graph
// starts from the program state that a render of it alone starts from.
int RenderBatch(const std::vector<std::string>& files, const PictoolOptions& options) {
  if (files.empty()) return PictoolUsage("render --out-dir takes DIR and one FILE or more");
  PictoolPicture kind = PictoolPicture::Png;
  if (!options.format.empty()) KindOfPicture("", options.format, &kind);
  std::vector<std::string> outputs, hosts(files.size());
  std::map<std::string, std::size_t> writers;
  for (std::size_t i = 0; i < files.size(); ++i) {
    outputs.push_back(BatchOutput(options.outDir, files[i], kind, &hosts[i]));
    auto [found, added] = writers.try_emplace(outputs.back(), i);
    if (!added) {
      return PictoolUsage(files[found->second] + " and " + files[i] + " would both be drawn into " +
                          outputs.back());
    }
  }
  struct stat folder {};
  int error = 0;
  if (::stat(options.outDir.c_str(), &folder) != 0) {
    error = errno;
  } else if (!S_ISDIR(folder.st_mode)) {
    error = ENOTDIR;
  }
  if (error != 0) {
    PictoolMessage("pictool: %s: cannot be written: %s\n", options.outDir.c_str(), std::strerror(error));
    return PICTOOL_FAILED;
  }
  // The pictures of an image's files go into folders of their own.
  std::vector<bool> placeable(files.size(), true);
  bool unplaced = false;
  std::set<std::string> madeFolders;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (hosts[i] != files[i] && !MakeImageFolders(options.outDir, outputs[i], &madeFolders)) {
      placeable[i] = false;
      unplaced = true;
    }
  }
  // Which names stand in the folders already, each folder read once, here:
  // the threads then neither look a name up nor wait for the folder's lock
  // but to give a new picture its name.
  const std::vector<bool> standing = StandingOutputs(outputs);
  // An output that is one of the inputs is refused, as render refuses it.
  // Only a name that stands can be one of them: every input exists.
  std::set<std::pair<dev_t, ino_t>> inputs;
  if (std::find(standing.begin(), standing.end(), true) != standing.end()) {
    for (const std::string& host : hosts) {
      struct stat info {};
      if (::stat(host.c_str(), &info) == 0) inputs.insert({info.st_dev, info.st_ino});
    }
  }
  auto isInput = [&inputs](const std::string& out) {
    struct stat info {};
    if (::stat(out.c_str(), &info) != 0 || inputs.count({info.st_dev, info.st_ino}) == 0) return false;
    PictoolMessage("pictool: %s: is an input file\n", out.c_str());
    return true;
  };

  if (!StartPictoolGui()) {
    PictoolMessage("pictool: %s: cannot be written: %s\n", options.outDir.c_str(), std::strerror(errno));
    return PICTOOL_FAILED;
  }
  // The font configuration is read here, on one thread, before the threads
  // take the memory: the library that reads it does not survive running out
  // of memory halfway, nor being started by several threads at once.
  QFontDatabase::families();
  PrepareViewerState();
  const AppState start = App;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{unplaced};
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  std::size_t done = 0;
  auto work = [&]() {
    // The thread's own heap, where the C library makes one, is there before
    // the first picture asks the gate for room.
    void* volatile first = std::malloc(64);
    std::free(first);
    for (std::size_t i = next++; i < files.size(); i = next++) {
      try {
        App = start;
        Drawing = DrawingState{};
        // The names in DIR are made here: a link planted under one is
        // replaced, never followed. Each graph is opened once.
        HeldGraph graph;
        const PictureOutput place{AtomicNaming::Program, !standing[i]};
        auto admit = [&] { return graph.Hold(files[i]) && !(standing[i] && isInput(outputs[i])); };
        if (!placeable[i] || RenderPicture(files[i], outputs[i], kind, place, options, admit) != PICTOOL_OK)
          failed = true;
      } catch (const std::bad_alloc&) {
        PictoolMessage("pictool: %s: cannot be drawn: %s\n", files[i].c_str(), std::strerror(ENOMEM));
        failed = true;
      }
      std::lock_guard<std::mutex> lock(doneMutex);
      if (++done == files.size()) doneChanged.notify_one();
    }
  };
  // The renderer's open of a graph takes the descriptor that its check
  // opened.
  const PicOpenFunction pictoolOpen = PicOpenFile;
  PicOpenFile = HeldGraphOpen;
  std::vector<std::thread> threads;
  for (std::size_t i = 0, wanted = BatchThreads(options, files.size(),
                                                PictureNeed(kind, options.viewWidth, options.viewHeight));
       i < wanted; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::exception&) {
      break;  // as many as the system gives (no thread, or no memory for one)
    }
  }
  if (threads.empty()) work();

  const bool progress = ::isatty(STDERR_FILENO) == 1;
  std::unique_lock<std::mutex> lock(doneMutex);
  // The progress line is drawn anew ten times a second.
  while (done < files.size()) {
    if (progress) {
      PictoolProgress("pictool: " + std::to_string(done) + " of " + std::to_string(files.size()) + " drawn");
    }
    doneChanged.wait_for(lock, std::chrono::milliseconds(100));
  }
  lock.unlock();
  for (std::thread& thread : threads) thread.join();
  PicOpenFile = pictoolOpen;
  if (progress) PictoolProgress("");
  return failed ? PICTOOL_FAILED : PICTOOL_OK;
}

}  // namespace

int PictoolRender(const std::vector<std::string>& args, const PictoolOptions& options) {
  if (!options.outDir.empty()) {
    // An image stands for every graph inside it.
    std::vector<std::string> files;
    const bool read = ExpandImageArguments(args, &files, CoreThreads(options));
    if (files.empty() && !read) return PICTOOL_FAILED;
    const int code = RenderBatch(files, options);
    return code == PICTOOL_OK && !read ? PICTOOL_FAILED : code;
  }
  if (args.size() != 2) return PictoolUsage("render takes IN and OUT");
  const std::string& in = args[0];
  const std::string& out = args[1];
  if (!OneGraphOfImage(in) || RefuseImageOutput(out) || !ReadImageMembers({in})) return PICTOOL_FAILED;
  // A thumbnailer names its output as it likes; --format says what to write.
  PictoolPicture kind;
  if (!KindOfPicture(out, options.format, &kind)) {
    return PictoolUsage("render: OUT must end in .png, .svg or .pdf, or --format name the kind");
  }
  return RenderPicture(in, out, kind, PictureOutput{}, options,
                       [&in, &out] { return CheckPicFile(in) && !IsPictoolInput(out, {in}); });
}

int PictoolTrace(const std::vector<std::string>& args, const PictoolOptions& options) {
  if (args.size() != 1) return PictoolUsage("trace takes IN");
  const std::string& in = args[0];
  if (!OneGraphOfImage(in) || !ReadImageMembers({in})) return PICTOOL_FAILED;
  // A graph that cannot be drawn gives no log at all, not the set-up of a
  // paint that then stops.
  if (!CheckPicFile(in)) return PICTOOL_FAILED;
  if (!StartPictoolGui()) {
    PictoolMessage("pictool: %s: cannot be drawn: %s\n", in.c_str(), std::strerror(errno));
    return PICTOOL_FAILED;
  }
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
