// Included by a library: what it includes is that library's.
#include "mid/a.h"
