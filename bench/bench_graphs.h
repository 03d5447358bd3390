// The graphs that the benchmarks draw, made up by a fixed sequence of
// pseudo-random numbers so that every run draws the same.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pic/pic_format.h"

namespace bench {

class Graph {
 public:
  void Byte(int value) { bytes_.push_back(static_cast<unsigned char>(value)); }
  void Word(int value) {
    Byte((value >> 8) & 0xFF);
    Byte(value & 0xFF);
  }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_{PicHeader, PicHeader + PIC_HEADER_SIZE};
};

class Random {
 public:
  explicit Random(unsigned seed) : seed_(seed) {}
  int Next(int range) {
    seed_ = seed_ * 1103515245u + 12345u;
    return static_cast<int>((seed_ >> 8) % static_cast<unsigned>(range));
  }

 private:
  unsigned seed_;
};

// A mix like that of the real graphs, of records records: mostly moves and
// lines (axes, ticks, curves), with filled bars and pies, outlined polygons,
// colour changes and labels, some of them turned.
inline std::vector<unsigned char> MixedGraph(int records) {
  Graph graph;
  Random random(12345);
  auto next = [&random](int range) { return random.Next(range); };
  for (int made = 0; made < records - 1; ++made) {
    int kind = next(100);
    if (kind < 35) {
      graph.Byte(PIC_MOVE);
      graph.Word(next(3200));
      graph.Word(next(2300));
    } else if (kind < 75) {
      graph.Byte(PIC_DRAW);
      graph.Word(next(3200));
      graph.Word(next(2300));
    } else if (kind < 83) {
      graph.Byte(PIC_FILL);
      int x = next(3000), y = next(2100);
      graph.Byte(3);
      graph.Word(x);
      graph.Word(y);
      graph.Word(x + 40 + next(160));
      graph.Word(y);
      graph.Word(x + 40 + next(160));
      graph.Word(y + 40 + next(160));
      graph.Word(x);
      graph.Word(y + 40 + next(160));
    } else if (kind < 87) {
      graph.Byte(PIC_FILLO);
      int x = next(3000), y = next(2100);
      graph.Byte(2);
      graph.Word(x);
      graph.Word(y);
      graph.Word(x + next(200));
      graph.Word(y + next(200));
      graph.Word(x + next(200));
      graph.Word(y);
    } else if (kind < 95) {
      graph.Byte(PIC_COLOR0 + next(16));
    } else if (kind < 99) {
      graph.Byte(PIC_TEXT);
      graph.Byte(next(4) * 16 + next(9));
      for (char c : std::string("Label ") + std::to_string(made)) graph.Byte(c);
      graph.Byte(0);
    } else {
      graph.Byte(PIC_SIZE);
      graph.Word(60 + next(60));
      graph.Word(80);
    }
  }
  graph.Byte(PIC_END);
  return graph.Bytes();
}

// 6 400 records: 2 000 filled polygons of 3 to 5 corners, each in a colour
// of its own and followed by a line on from the end of the line before, and
// 200 labels (a move and a text each).
inline std::vector<unsigned char> PolygonsLinesAndLabels() {
  Graph graph;
  Random random(6400);
  auto next = [&random](int range) { return random.Next(range); };
  for (int i = 0; i < 2000; ++i) {
    graph.Byte(PIC_COLOR0 + next(16));
    graph.Byte(PIC_FILL);
    const int corners = 3 + next(3);
    graph.Byte(corners - 1);
    const int x = 100 + next(3000), y = 100 + next(2100);
    for (int corner = 0; corner < corners; ++corner) {
      graph.Word(x + next(200) - 100);
      graph.Word(y + next(200) - 100);
    }
    graph.Byte(PIC_DRAW);
    graph.Word(next(3200));
    graph.Word(next(2300));
  }
  for (int i = 0; i < 200; ++i) {
    graph.Byte(PIC_MOVE);
    graph.Word(next(3200));
    graph.Word(next(2300));
    graph.Byte(PIC_TEXT);
    graph.Byte(next(9));
    for (char c : "Label " + std::to_string(i)) graph.Byte(c);
    graph.Byte(0);
  }
  graph.Byte(PIC_END);
  return graph.Bytes();
}

inline bool WriteGraph(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace bench
