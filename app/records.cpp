// The drawing state beside AppState, zero when each thread starts.
#include "app/records.h"

thread_local constinit DrawingState Drawing{};
