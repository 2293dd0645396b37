#pragma once

#include "foundation/status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QDir;

namespace norda::config_toolkit::codegen {

// Each takes the folder of the project the generated files belong to, so
// that they are written and removed in its tree (writeGeneratedFile): a
// link on the way inside the project is refused, never followed.

// Creates the folder with its missing parents; the failure names no path.
ZvStatus ensureDirectory(const QString &projectFolder, const QString &path);

// Writes the bytes unless the file already holds exactly them, creating the
// file's folder first, and logs the save on "LOCAL".
ZvStatus saveGeneratedFile(const QString &projectFolder, const QByteArray &content, const QString &filePath);

// Removes each named file (or link) from the folder; a file that is already
// gone counts as removed, a folder is never removed. Every name is tried;
// the failure lists those that stayed.
ZvStatus deleteGeneratedFiles(const QString &projectFolder, const QStringList &fileNames, const QDir &folder);

QString headerFileName(const QString &name);
QString sourceFileName(const QString &name);
QString joinWithUnderscore(const QString &first, const QString &second);

// Each non-empty line with the prefix in front and a line feed after it.
QString prefixLines(const QStringList &lines, const QString &prefix);

// Replaces the last blank before a line grows past `width` characters by
// `lineBreak`; a word longer than the width stays whole, and a blank at the
// very start is never replaced. Counting runs over the text given, so a break
// of several characters does not count towards the next line.
QString wrapText(const QString &text, int width, const QString &lineBreak);

} // namespace norda::config_toolkit::codegen
