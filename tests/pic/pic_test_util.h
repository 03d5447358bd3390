// Helpers of the format library's tests: PIC files built from records, a
// folder of their own, and the dump and the compiler run on bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pic/compiler.h"
#include "pic/dump.h"
#include "pic/pic_format.h"
#include "tests/base/base_test_util.h"
#include "tests/pic/message_box_double.h"

namespace pictest {

using basetest::ReadFile;
using basetest::WriteFile;

inline std::string Header() { return std::string(reinterpret_cast<const char*>(PicHeader), PIC_HEADER_SIZE); }

// Builds the bytes of a PIC file record by record.
class PicBuilder {
 public:
  PicBuilder() : bytes_(Header()) {}
  PicBuilder& Byte(int b) {
    bytes_.push_back(static_cast<char>(b & 0xFF));
    return *this;
  }
  PicBuilder& Word(int w) { return Byte((w >> 8) & 0xFF).Byte(w & 0xFF); }
  PicBuilder& Move(int x, int y) { return Byte(PIC_MOVE).Word(x).Word(y); }
  PicBuilder& Draw(int x, int y) { return Byte(PIC_DRAW).Word(x).Word(y); }
  PicBuilder& Size(int w, int h) { return Byte(PIC_SIZE).Word(w).Word(h); }
  PicBuilder& Color(int c) { return Byte(PIC_COLOR0 + c); }
  PicBuilder& Font(int f) { return Byte(PIC_FONT).Byte(f); }
  PicBuilder& Fill(int code, const std::vector<std::pair<int, int>>& points) {
    Byte(code).Byte(static_cast<int>(points.size()) - 1);
    for (auto [x, y] : points) Word(x).Word(y);
    return *this;
  }
  PicBuilder& Text(int attribute, const std::string& text) {
    Byte(PIC_TEXT).Byte(attribute);
    bytes_ += text;
    return Byte(0);
  }
  PicBuilder& End() { return Byte(PIC_END); }
  PicBuilder& Raw(const std::string& raw) {
    bytes_ += raw;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The records of a PIC file as lines of text, up to its first END record
// (or its end); bytes that are no record code are left out, as the dump
// leaves them out. Empty when the header is wrong.
inline std::vector<std::string> DescribeRecords(const std::string& bytes) {
  std::vector<std::string> lines;
  PicReader reader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (!reader.CheckHeader()) return lines;
  auto record = std::make_unique<PicRecord>();
  for (;;) {
    ReadPicRecord(reader, record.get());
    if (record->code == PIC_END || record->code == PIC_EOF) break;
    const char* name = StatementName(record->code);
    if (name == nullptr) continue;
    std::string line = name;
    switch (record->code) {
      case PIC_MOVE:
      case PIC_DRAW:
      case PIC_SIZE:
        line += " " + std::to_string(record->x) + " " + std::to_string(record->y);
        break;
      case PIC_FILL:
      case PIC_FILLO:
        line += " " + std::to_string(record->count) + ":";
        for (int i = 0; i < record->pointCount; ++i) {
          line += " " + std::to_string(record->points[i].x) + "," + std::to_string(record->points[i].y);
        }
        break;
      case PIC_FONT:
        line += " " + std::to_string(record->operand);
        break;
      case PIC_TEXT:
        line += " " + std::to_string(record->operand) + " [" + std::string(record->text, record->textLength) +
                "]" + (record->textEnded ? "" : " unended");
        break;
      default:
        break;
    }
    lines.push_back(line);
  }
  return lines;
}

// A folder of its own for each test, removed after it, and no message
// shown yet.
class PicFileTest : public basetest::FolderTest {
 protected:
  void SetUp() override {
    basetest::FolderTest::SetUp();
    ClearShownMessages();
  }

  // Dumps bytes; the listing is returned, the result put in *result.
  std::string Dump(const std::string& picBytes, int* result = nullptr) {
    WriteFile(directory_ / "IN.PIC", picBytes);
    int r = DumpPicToText(nullptr, PathOf("IN.PIC").c_str(), PathOf("OUT.PRN").c_str());
    if (result != nullptr) *result = r;
    return ReadFile(directory_ / "OUT.PRN");
  }

  // Compiles a listing; the PIC bytes are returned.
  std::string Compile(const std::string& listing, int* result = nullptr) {
    WriteFile(directory_ / "IN.PRN", listing);
    int r = CompileTextToPic(nullptr, PathOf("IN.PRN").c_str(), PathOf("OUT.PIC").c_str());
    if (result != nullptr) *result = r;
    return ReadFile(directory_ / "OUT.PIC");
  }
};

}  // namespace pictest
