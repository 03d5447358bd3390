// The files of render --out-dir, touched as few times as they can be: many
// threads share the output folder, whose lock every name made, looked up or
// renamed in it waits for, and each graph is opened once.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Which of the outputs have an entry of any kind standing under their names
// now, each folder that holds them read once. An output whose folder cannot
// be read counts as standing, so that it goes the careful way (its name
// looked at as AtomicFile::Open looks at it); one that is absent is begun
// with AtomicFile::OpenNew, and, since every input exists, it can be none of
// the inputs.
std::vector<bool> StandingOutputs(const std::vector<std::string>& outputs);

// The graph that a thread of the batch draws, opened once. Hold opens it
// (a file read out of an image through its private copy) as a regular file
// without waiting and checks its header on that descriptor, saying on
// standard error what CheckPicFile would say when it is no PIC file to
// draw; the renderer's open of the same name on the same thread then takes
// the descriptor over (HeldGraphOpen, which RenderBatch puts in
// PicOpenFile's place while it runs). What nobody took is closed with the
// object.
class HeldGraph {
 public:
  HeldGraph() = default;
  ~HeldGraph();
  HeldGraph(const HeldGraph&) = delete;
  HeldGraph& operator=(const HeldGraph&) = delete;
  bool Hold(const std::string& name);

 private:
  friend std::FILE* HeldGraphOpen(const char* name, const char* mode);
  std::string name_;
  int descriptor_ = -1;
};

// PicOpenFile for the threads of a batch: the held graph by its name, any
// other file as pictool opens it.
std::FILE* HeldGraphOpen(const char* name, const char* mode);
