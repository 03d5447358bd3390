// The program-wide records beside AppState, zero at load.
#include "app/records.h"

thread_local constinit DrawingState Drawing{};
PrintJobState PrintJob;
DriveDirState DriveDir;
LoadedBitmapRecord LoadedBitmap;
