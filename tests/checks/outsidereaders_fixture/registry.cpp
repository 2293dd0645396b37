// The fixture's registry: the one reader the cost test runs. What it
// includes is no entry.
#include "reader/unregistered.h"

const char *const sources[] = {"reader/partreader.cpp"};
