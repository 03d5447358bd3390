// Where the DOS layer keeps a disk's volume label (see volume_labels.cpp).
// dos.cpp reads and gives labels through these; nothing else needs them.
#pragma once

#include <string>

// The FAT medium that a drive's root is, as a device or image file to read
// and label, or "" when the drive is no removable FAT medium. mountTable is
// the text of /proc/self/mounts.
std::string FatMediumOf(int drive, const std::string& root, const std::string& mountTable);
// The medium's own label, as fatlabel or mlabel set it, or "" when it has
// none or cannot be read.
std::string ReadFatMediumLabel(const std::string& device);
// Gives the medium the label with dosfstools' fatlabel, else mtools'
// mlabel, each started with an argument vector. 0, or -1 with errno set.
int WriteFatMediumLabel(const std::string& device, const std::string& label);

// The file that holds this user's label of the file system that root lies
// on: $XDG_CONFIG_HOME/korvelt/labels/<identity>, with the file system's
// UUID as its identity where the system knows it, else its device number and
// mount point. "" when the user has no configuration folder.
std::string UserLabelFile(const std::string& root, const std::string& mountTable);
