// Diskette images and archives as drives A: and B:. The image's graphs and
// bitmaps are copied, with their folders and their dates, into a private
// folder that the drive then stands for; the image itself is only read.
// The copies go when the program ends, or when a signal ends it.
#pragma once

#include <string>
#include <vector>

// Whether path names a diskette image or archive that a drive can stand
// for (known by its first bytes, never by its name).
bool IsDiskImageFile(const std::string& path);

// Makes drive (1 = A:, 2 = B:) the image at path, in place of whatever it
// was; the copies of an image it stood for before go. False, with a message
// for the user in error, when the image cannot be read; the drive is then
// as it was.
bool OpenImageAsDrive(int drive, const std::string& path, std::string* error);

// The image that a drive stands for, "" when it stands for none.
std::string DriveImage(int drive);

// The folders of the image that a drive stands for, in the image's order,
// the root ("") first; each path's parts are separated by '/'.
std::vector<std::string> ImageDriveFolders(int drive);

// What DiskName says on a drive that stands for an image.
constexpr char kImageReadOnly[] = "This disk is an image, which is read-only:\nits label cannot be changed";

// Takes the current folder as the one the program was started in.
void RememberStartFolder();

// Where Pic2Prn writes its listing and Prn2Pic compiles it while the
// current drive stands for an image, which is never written: the folder
// that holds the image, or the start folder when that one may not be
// written. "" while the current drive is no image.
std::string ListingFolder();

// Removes every copy made (at the program's end; also done at exit).
void CloseImageDrives();
