// The time from a viewer's start to the first frame on the screen that
// shows the whole picture: `korvelt GRAPH.PIC`, which selects the graph and
// shows it full screen, against feh showing the same picture full screen as
// pictool's PNG of it at the screen's size, the two run in turn on an X
// server of the benchmark's own (Xvfb on a display it picks itself).
//
// One judge watches both the same way: it asks the server for a damage
// report of the root window, which every drawing on the screen sends, and
// after each report it reads the screen back (shared memory) and compares it
// with the picture, pixel for pixel. The time of a run is that of the report
// after which the screen first held the picture; then the program is ended
// and the screen given back to the root window's pattern.
// Qt's headers come before Xlib's, whose macros (Status, None) they would
// not survive.
#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kKorvelt = KORVELT_BIN_DIR "/korvelt";
const std::string kPictool = KORVELT_BIN_DIR "/pictool";
const std::string kGraph = KORVELT_TEST_DATA "/realpic/DISK1988_DIFFAFT.PIC";
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;
// Longer than any start on a busy machine; a run that shows nothing by
// then has failed.
constexpr auto kPatience = std::chrono::seconds(20);

// A program started with an argument vector in a folder, DISPLAY set to the
// benchmark's server and its output thrown away.
pid_t Start(const std::vector<std::string>& arguments, const std::string& folder,
            const std::vector<std::string>& variables) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& variable : variables)
      replaced =
          replaced || text.compare(0, variable.find('=') + 1, variable, 0, variable.find('=') + 1) == 0;
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), variables.begin(), variables.end());
  std::vector<char*> argv, envp;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Xvfb on a display that it picks itself and names on a pipe once it takes
// clients; ended with the object.
class Server {
 public:
  Server() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3",         "-screen",
                                          "0",    size,         "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char number[32] = {};
    std::size_t got = 0;
    while (pid_ > 0 && got < sizeof number - 1) {
      const ssize_t n = read(pipeEnds[0], number + got, sizeof number - 1 - got);
      if (n <= 0 || std::memchr(number, '\n', got + n) != nullptr) {
        got += n > 0 ? n : 0;
        break;
      }
      got += n;
    }
    close(pipeEnds[0]);
    std::size_t digits = 0;
    while (digits < got && number[digits] >= '0' && number[digits] <= '9') ++digits;
    if (digits > 0) display_ = std::string(":").append(number, digits);
  }
  ~Server() { End(pid_); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The judge: damage reports of the root window, and the screen read back
// through shared memory.
class Observer {
 public:
  explicit Observer(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) return;
    int error = 0;
    if (!XDamageQueryExtension(display_, &damageEvent_, &error) || !XShmQueryExtension(display_)) return;
    const int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen),
                             ZPixmap, nullptr, &segment_, kScreenWidth, kScreenHeight);
    if (image_ == nullptr || image_->bits_per_pixel != 32) return;
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                            IPC_CREAT | 0600);
    if (segment_.shmid < 0) return;
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    attached_ = segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &segment_);
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached_) return;
    damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
    XSync(display_, False);
    ready_ = true;
  }
  ~Observer() {
    if (display_ == nullptr) return;
    if (attached_) XShmDetach(display_, &segment_);
    if (image_ != nullptr) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    if (segment_.shmaddr != nullptr && segment_.shmaddr != reinterpret_cast<char*>(-1))
      shmdt(segment_.shmaddr);
    XCloseDisplay(display_);
  }
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  bool Ready() const { return ready_; }

  // The time from start to the first report after which the screen holds
  // picture (as `shows` is true) or not (false); a negative number when the
  // wait ran out first.
  double WaitFor(const QImage& picture, bool shows, Clock::time_point start) {
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (now - start > kPatience) return -1;
      if (XPending(display_) == 0) {
        pollfd connection = {ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, 100);
        if (XPending(display_) == 0) {
          // No report: the screen may still have changed before the damage
          // object took note of anything, so it is looked at all the same.
          if (Shows(picture) == shows) return std::chrono::duration<double>(Clock::now() - start).count();
          continue;
        }
      }
      const Clock::time_point reported = Clock::now();
      bool damaged = false;
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        damaged = damaged || event.type == damageEvent_ + XDamageNotify;
      }
      if (!damaged) continue;
      XDamageSubtract(display_, damage_, None, None);
      if (Shows(picture) == shows) return std::chrono::duration<double>(reported - start).count();
    }
  }

 private:
  bool Shows(const QImage& picture) {
    if (!XShmGetImage(display_, root_, image_, 0, 0, AllPlanes)) return false;
    for (int y = 0; y < kScreenHeight; ++y) {
      const auto* shown = reinterpret_cast<const std::uint32_t*>(image_->data + y * image_->bytes_per_line);
      const auto* wanted = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
      for (int x = 0; x < kScreenWidth; ++x)
        if (((shown[x] ^ wanted[x]) & 0xFFFFFFu) != 0) return false;
    }
    return true;
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  int damageEvent_ = 0;
  Damage damage_ = 0;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_ = {};
  bool attached_ = false;
  bool ready_ = false;
};

// One run: the seconds from the program's start to the first frame that
// shows the picture; the program is ended and the screen cleared of it
// before the next. Negative on failure.
double TimeToPicture(Observer& observer, const QImage& picture, const std::vector<std::string>& arguments,
                     const std::string& folder, const std::vector<std::string>& variables) {
  const Clock::time_point start = Clock::now();
  const pid_t pid = Start(arguments, folder, variables);
  if (pid < 0) return -1;
  const double seconds = observer.WaitFor(picture, true, start);
  End(pid);
  const bool cleared = observer.WaitFor(picture, false, Clock::now()) >= 0;
  // What the program left in its folder (its settings) goes, so that every
  // run starts as the first did.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.path().extension() != ".PIC" && entry.path().extension() != ".png")
      fs::remove_all(entry, ignored);
  return cleared ? seconds : -1;
}

bool Installed(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', begin), folders.size());
    if (access((folders.substr(begin, end - begin) + "/" + tool).c_str(), X_OK) == 0) return true;
    begin = end + 1;
  }
  return false;
}

// The time is feh's; ratio is the median of the pairwise ratios, korvelt's
// time over feh's.
void BM_FirstPaintAgainstFeh(benchmark::State& state) {
  for (const char* tool : {"Xvfb", "feh"}) {
    if (!Installed(tool)) {
      state.SkipWithError((std::string(tool) + " is not installed (scripts/setup.sh bench)").c_str());
      return;
    }
  }
  const bench::TempFolder temp("first-paint-bench");
  const std::string folder = temp.Path().string();
  const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
  std::error_code error;
  if (!temp.Made() || !fs::copy_file(kGraph, temp.Path() / "GRAPH.PIC", error) ||
      bench::RunSeconds(
          {kPictool, "render", kGraph, folder + "/graph.png", "--size", size, "--client", size}) < 0) {
    state.SkipWithError("no graph or no PNG of it");
    return;
  }
  const QImage picture =
      QImage(QString::fromStdString(folder + "/graph.png")).convertToFormat(QImage::Format_RGB32);
  const Server server;
  Observer observer(server.Display());
  if (picture.size() != QSize(kScreenWidth, kScreenHeight) || !observer.Ready()) {
    state.SkipWithError("no X server of the benchmark's own, or no picture");
    return;
  }
  const std::vector<std::string> variables = {"DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb"};
  const std::vector<std::string> feh = {"feh", "--fullscreen", "graph.png"};
  const std::vector<std::string> korvelt = {kKorvelt, "GRAPH.PIC"};
  // Once each before the count, so that both start from files in the cache.
  if (TimeToPicture(observer, picture, feh, folder, variables) < 0 ||
      TimeToPicture(observer, picture, korvelt, folder, variables) < 0) {
    state.SkipWithError("a viewer showed no picture");
    return;
  }
  bench::Interleave(
      state, "feh", [&] { return TimeToPicture(observer, picture, feh, folder, variables); }, "korvelt",
      [&] { return TimeToPicture(observer, picture, korvelt, folder, variables); });
}
BENCHMARK(BM_FirstPaintAgainstFeh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
