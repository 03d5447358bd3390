// Builds PIC files for the tests from their bytes: the header, then records
// as the format lays them out.
#pragma once

#include <unistd.h>
#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "pic/pic_format.h"
#include "tests/platform/gui_application.h"

class PicBuilder {
 public:
  PicBuilder() { bytes_.assign(PicHeader, PicHeader + PIC_HEADER_SIZE); }

  PicBuilder& Byte(int value) {
    bytes_.push_back(static_cast<unsigned char>(value));
    return *this;
  }
  PicBuilder& Word(int value) {
    auto word = static_cast<std::uint16_t>(value);
    return Byte(word >> 8).Byte(word & 0xFF);
  }
  PicBuilder& Move(int x, int y) { return Byte(PIC_MOVE).Word(x).Word(y); }
  PicBuilder& Draw(int x, int y) { return Byte(PIC_DRAW).Word(x).Word(y); }
  PicBuilder& Color(int index) { return Byte(PIC_COLOR0 + index); }
  PicBuilder& Size(int w, int h) { return Byte(PIC_SIZE).Word(w).Word(h); }
  PicBuilder& Font(int value) { return Byte(PIC_FONT).Byte(value); }
  // FONT 11 to 18 with the centre and radii as two MOVE-shaped groups, as
  // the compiler writes them.
  PicBuilder& FontEllipse(int value, int cx, int cy, int rx, int ry) {
    return Font(value).Move(cx, cy).Move(rx, ry);
  }
  PicBuilder& Polygon(int code, std::initializer_list<std::pair<int, int>> points) {
    Byte(code).Byte(static_cast<int>(points.size()) - 1);
    for (auto [x, y] : points) Word(x).Word(y);
    return *this;
  }
  PicBuilder& Fill(std::initializer_list<std::pair<int, int>> points) { return Polygon(PIC_FILL, points); }
  PicBuilder& Fillo(std::initializer_list<std::pair<int, int>> points) { return Polygon(PIC_FILLO, points); }
  PicBuilder& Text(int attribute, const std::string& text) {
    Byte(PIC_TEXT).Byte(attribute);
    for (char c : text) Byte(static_cast<unsigned char>(c));
    return Byte(0);
  }
  PicBuilder& End() { return Byte(PIC_END); }

  const std::vector<unsigned char>& Bytes() const { return bytes_; }

  // Writes the file under the test's temporary folder and gives its path.
  std::string Write(const std::string& name) const {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("korvelt_graph_tests." + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    path /= name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes_.data(), 1, bytes_.size(), file);
    std::fclose(file);
    return path.string();
  }

 private:
  std::vector<unsigned char> bytes_;
};
