// The files of a diskette image or archive, copied out where the program
// and pictool read them as files of a disk: into a private folder
// (base/private_folder.h) under their paths in the image, each with its own
// date, so that the print job's header line reads the date the image gives
// it. The image itself is only read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/disk_image.h"
#include "base/private_folder.h"

// Whether a file inside an image is a graph (.PIC) or a bitmap (.BMP,
// .RLE), by its name as Select tells them, in any case.
bool IsGraphName(const std::string& path);
bool IsBitmapFileName(const std::string& path);

// How a staging ended.
enum class StagingEnd {
  Done,        // every file wanted is copied
  Unreadable,  // a file could not be read out of the image (its Error() says why)
  Unwritable,  // a copy or a folder could not be made (the reason is given)
};

// Copies each file of wanted (indices into image.Entries()) to
// folder/below/PATH, PATH its path in the image, and makes each folder of
// wanted and the folders that each copy lies in; below may be "" for the
// private folder itself. A copy is written whole or not at all
// (base/atomic_file.h), carries the file's own date and may only be read.
// copied (if given) is told of each file copied, with its copy's path, as
// it is written. The copying stops at the first file that cannot be read or
// written (the files before it are copied); for Unwritable, error says why.
StagingEnd StageDiskImageFiles(DiskImage& image, const std::vector<std::size_t>& wanted,
                               const PrivateFolder& folder, const std::string& below,
                               const std::function<void(std::size_t index, const std::string& copy)>& copied,
                               std::string* error);
