// The fixture's registry: one use and one maker of runners. What it
// includes is no entry.
#include "tools/collecting.h"

const char *const uses[] = {"tools/streamed.cpp"};
const char *const machinery[] = {"tools/maker.cpp"};
