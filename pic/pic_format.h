// The PIC graph format: a fixed 17-byte header, then byte-coded records up
// to an END record. Words are 16 bits, high byte first, signed.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int PIC_HEADER_SIZE = 17;
extern const unsigned char PicHeader[PIC_HEADER_SIZE];

// Record codes.
constexpr unsigned char PIC_MOVE = 0xA0;
constexpr unsigned char PIC_DRAW = 0xA2;
constexpr unsigned char PIC_FILL = 0x30;
constexpr unsigned char PIC_FILLO = 0xD0;
constexpr unsigned char PIC_COLOR0 = 0xB0;
constexpr unsigned char PIC_COLOR15 = 0xBF;
constexpr unsigned char PIC_FONT = 0xA7;
constexpr unsigned char PIC_TEXT = 0xA8;
constexpr unsigned char PIC_SIZE = 0xAC;
constexpr unsigned char PIC_END = 0x60;

// Files of the program are opened through this (the desktop program points
// it at the DOS layer, so that names are found without regard to case).
using PicOpenFunction = std::FILE* (*)(const char* path, const char* mode);
extern PicOpenFunction PicOpenFile;
