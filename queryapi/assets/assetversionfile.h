#pragma once

#include <QString>

namespace varentek::lvx::lvxqueryapi {

struct Version;

// Readers of the files in which an asset folder states its own version. Each
// returns true and sets `version`, or returns false with `error` set and the
// version unchanged.

// A text file of one line; blank lines may follow it.
bool readAssetVersionLine(const QString &path, Version &version, QString &error);

// An XML file whose document element is "version" (any letter case). A
// document element of another name gives false and leaves `error` unchanged.
bool readAssetVersionXml(const QString &path, Version &version, QString &error);

} // namespace varentek::lvx::lvxqueryapi
