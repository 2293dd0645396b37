#include "mid/a.h"
#include "low/b.h"
#include "widgets/a.h"
