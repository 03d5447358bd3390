// Drives A: and B: follow the mount table as it changes: a medium mounted
// or taken away while the program runs is seen at the next look, in the
// process that reads the table, in a child it forks and after the process
// moves to a mount namespace of its own. Each case runs in a child with a
// private mount namespace, where a tmpfs over /media stands for the
// desktop's folder of media; nothing of it reaches the machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/kernel/dos.h"

namespace {

bool WriteFile(const char* path, const std::string& text) {
  const int descriptor = open(path, O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool written = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(descriptor) == 0 && written;
}

// A mount namespace of the process's own, as root or, where that is not
// allowed, inside a user namespace of its own; false where neither may be.
bool OwnMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool MountMedium(const char* point) {
  return mkdir(point, 0755) == 0 && mount("korvelt-medium", point, "tmpfs", 0, "size=64k") == 0;
}

// What A: and B: stand for now, as "A=ROOT B=ROOT".
std::string Drives() { return "A=" + DosDriveRoot(1) + " B=" + DosDriveRoot(2); }

// Runs steps in a child of its own; what the steps give back is what the
// drives were after each step, or why the child could not run them.
std::string InChild(std::string (*steps)()) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    const std::string seen = steps();
    const bool written = write(pipe_ends[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
    _exit(written ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string seen;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return seen;
}

// The desktop's folder of media, empty, in a namespace of the child's own.
bool FreshMediaFolder() {
  struct stat media {};
  return stat("/media", &media) == 0 && S_ISDIR(media.st_mode) && OwnMountNamespace() &&
         mount("korvelt-media", "/media", "tmpfs", 0, "size=64k") == 0;
}

// A stick plugged in, a card beside it, the stick taken away again.
std::string PlugAndUnplug() {
  if (!FreshMediaFolder()) return "skip";
  DosResetDrives();
  std::string seen = Drives();
  if (!MountMedium("/media/STICK")) return "no stick";
  seen += " | " + Drives();
  if (!MountMedium("/media/CARD")) return "no card";
  seen += " | " + Drives();
  if (umount("/media/STICK") != 0) return "stick stays";
  seen += " | " + Drives();
  return seen;
}

TEST(RemovableMediaTest, DrivesFollowMediaMountedAndUnmountedWhileRunning) {
  // The parent looks first: the child starts with the parent's view of the
  // machine and must still see its own namespace.
  Drives();
  const std::string seen = InChild(PlugAndUnplug);
  if (seen == "skip") GTEST_SKIP() << "no mount namespace of the test's own";
  EXPECT_EQ(seen, "A= B= | A=/media/STICK B= | A=/media/STICK B=/media/CARD | A=/media/CARD B=");
}

// A child forked after the look, which looks itself after a medium came,
// leaves the parent's next look its news.
std::string ChildLooksFirst() {
  if (!FreshMediaFolder()) return "skip";
  DosResetDrives();
  std::string seen = Drives();
  if (!MountMedium("/media/STICK")) return "no stick";
  const pid_t child = fork();
  if (child == 0) {
    Drives();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return seen + " | " + Drives();
}

TEST(RemovableMediaTest, AForkedChildLeavesTheParentItsNews) {
  const std::string seen = InChild(ChildLooksFirst);
  if (seen == "skip") GTEST_SKIP() << "no mount namespace of the test's own";
  EXPECT_EQ(seen, "A= B= | A=/media/STICK B=");
}

// The process moves to a namespace of its own after its look; a medium
// mounted there is seen.
std::string MovesToAnotherNamespace() {
  if (!FreshMediaFolder()) return "skip";
  DosResetDrives();
  std::string seen = Drives();
  if (!OwnMountNamespace() || !MountMedium("/media/STICK")) return "no stick";
  return seen + " | " + Drives();
}

TEST(RemovableMediaTest, ANewMountNamespaceIsReadAfresh) {
  const std::string seen = InChild(MovesToAnotherNamespace);
  if (seen == "skip") GTEST_SKIP() << "no mount namespace of the test's own";
  EXPECT_EQ(seen, "A= B= | A=/media/STICK B=");
}

}  // namespace
