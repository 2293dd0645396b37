#include "low/b.h"
#include "mid/a.h"
