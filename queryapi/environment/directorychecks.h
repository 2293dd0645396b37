#pragma once

#include <QDir>

namespace varentek::lvx::lvxqueryapi {

// Whether `dir` lists a file named "makefile" in any letter case.
bool hasMakefile(const QDir &dir);

// Whether `dir` is a board support folder: it exists, its name starts with
// "TARGET_" and it holds "<name without the prefix>.mk" or "bsp.mk".
bool isBspDirectory(const QDir &dir);

} // namespace varentek::lvx::lvxqueryapi
