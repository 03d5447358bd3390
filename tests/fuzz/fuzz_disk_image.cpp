// The reader of diskette images and archives: any bytes end in a catalogue
// and files or in a message, in bounded time and memory.
#include <string>
#include <vector>

#include "base/disk_image.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzOutcome() = "no input";
  if (!FuzzFile("DISK.IMG", data, size)) return 0;
  DiskImage image;
  if (!image.Open("DISK.IMG")) {
    FuzzOutcome() = "refused: " + image.Error();
    return 0;
  }
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < image.Entries().size(); ++i) all.push_back(i);
  std::size_t bytes = 0;
  const bool read = image.ReadEach(all, [&bytes](std::size_t, const std::string& content) {
    bytes += content.size();
    return true;
  });
  FuzzOutcome() = std::to_string(image.Entries().size()) + " entries, label \"" + image.Label() + "\", " +
                  std::to_string(bytes) + " bytes" + (read ? "" : ", then: " + image.Error());
  return 0;
}
