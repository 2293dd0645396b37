// Not includes, or includes of low's own and of the system.
// #include "mid/a.h"
/*
#include "mid/a.h"
*/
const char *text = R"(
#include "mid/a.h"
)";
const int thousand = 1'000;
#include "./b.h"
#include "../low/b.h"
#include <vector>
#include <QtCore/QString>
