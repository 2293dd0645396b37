#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Whether `dir` lists a file named "makefile" in any letter case.
bool hasMakefile(const QDir &dir);

// Whether `dir` is a board support folder: it exists, its name starts with
// "TARGET_" and it holds "<name without the prefix>.mk" or "bsp.mk".
bool isBspDirectory(const QDir &dir);

// Whether `entry` is an existing folder holding "<boardName>.mk" or "bsp.mk",
// whatever the folder is called.
bool isBspDirectory(const QFileInfo &entry, const QString &boardName);

// Whether `entry` is a version folder of a board: a board folder for the name
// that its "TARGET_" parent gives.
bool isBspVersionDirectory(const QFileInfo &entry);

} // namespace varentek::lvx::lvxqueryapi
