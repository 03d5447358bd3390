// The LABEL program that DiskName starts for a disk without a label. It has
// no window, so the start-up hint that DiskName sends along ("minimized")
// has nothing to act on.
#include "tools/label/label_program.h"

int main(int argc, char** argv) { return LabelProgram(argc, argv, stderr); }
