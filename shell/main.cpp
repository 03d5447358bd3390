// The desktop program's entry: the layer sets up Qt and runs WinMain.
#include "platform/user.h"
#include "resources/resources.h"

int main(int argc, char** argv) { return PlatformMain(argc, argv, ProgramResources()); }
