// Through a file of no library's folder, and past the parent of a linked folder.
#include "tools/chain.h"
#include "subfolder/../b.h"
