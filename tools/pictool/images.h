// Diskette images and archives on pictool's command line: an image stands
// for the graphs it holds, and IMAGE::PATH names one file inside it, as
// mtools names them. The files that a command reads out of an image are put,
// with their own dates, into a private folder that goes when pictool ends.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/disk_image.h"
#include "base/disk_image_staging.h"

// IMAGE::PATH split into its image and its path inside; false when arg is
// no such name (a file of that whole name counts as a file).
bool SplitImageMember(const std::string& arg, std::string* image, std::string* inside);

// Whether arg names an image or an archive (by its content).
bool IsImageArgument(const std::string& arg);

// Refuses, with its message, an output named IMAGE::PATH.
bool RefuseImageOutput(const std::string& output);

// The image that an input lies in, or the input itself.
std::string HostFileOfInput(const std::string& input);

// Reads each input that is IMAGE::PATH out of its image, so that the
// command's own reads find it under that name (PictoolOpenFile). False, with
// the reason on standard error, for one that cannot be read.
bool ReadImageMembers(const std::vector<std::string>& inputs);

// The inputs of a command that takes many graphs: each image replaced by
// the graphs inside it (IMAGE::PATH, in the image's order), each IMAGE::PATH
// read, every other input as it stands. False, with the reason on standard
// error, when an image could not be read; the other inputs are still given.
// Which inputs are images is asked on up to threads threads at once.
bool ExpandImageArguments(const std::vector<std::string>& args, std::vector<std::string>* files,
                          std::size_t threads = 1);

// Puts the files of image with the indices given into the private folder
// and names them IMAGE::PATH for the command's reads; their names, in the
// order given, into names. False with the reason on standard error when a
// file could not be read; the others are still read and named.
bool ReadImageFiles(const std::string& imagePath, DiskImage& image, const std::vector<std::size_t>& indices,
                    std::vector<std::string>* names);

// The file that a read of name opens: a file read out of an image under its
// IMAGE::PATH name, or else the host file name names (a regular file).
std::FILE* PictoolOpenFile(const char* name, const char* mode);
// The private copy of a file read out of an image, or "" for another name.
std::string StagedCopy(const std::string& name);

// Removes the private folder; pictool calls it before it ends. SIGINT,
// SIGTERM and SIGHUP remove it too (base/private_folder.h).
void RemoveImageStage();

// pictool list IMAGE...: what each image holds, and its label.
int PictoolList(const std::vector<std::string>& args);
