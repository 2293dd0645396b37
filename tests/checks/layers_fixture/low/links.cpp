// Through links: a header that leads into mid/, a folder that does.
#include "low/midheader.h"
#include "low/midfolder/a.h"
