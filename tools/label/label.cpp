// The LABEL program that DiskName starts for a disk without a label.
#include "tools/label/label_program.h"

int main(int argc, char** argv) { return LabelProgram(argc, argv, stderr); }
