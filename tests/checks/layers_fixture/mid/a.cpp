#include "low/b.h"
#include "mid/a.h"
#include "peer/a.h"
#include "./sub/a.h"
