// No library's folder: its files are those of the folders that link to it.
#include "mid/a.h"
