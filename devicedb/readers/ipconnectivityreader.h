#pragma once

#include "devicedb/readers/partfilereading.h"
#include "devicedb/views/ipconnectivity.h"

#include <QString>

namespace norda::config_toolkit::devicedb {

// ":/dtd/zvipconnectivity_v<version>.xsd" for versions 1 to 5, version 5's
// for any other number; registers the schema bundle first.
const QString &ipConnectivitySchemaPath(int version);

// One IP connectivity file (root ArchIP; its default namespace tells the
// version). Failures carry code -1 and the reason.
ZvPartFileResult<viewstudio::ZvIpConnectivity> readIpConnectivityFile(const QString &path, bool validate);

// The files one folder of IP connectivity holds at most: a device has a few
// hundred IP blocks, a file each.
inline constexpr qsizetype mostIpConnectivityFiles = 4096;

// Every file under the folder, subfolders included, together within the
// limits of one part file and mostIpConnectivityFiles files; past them the
// rest is logged on "development" and left unread. A file larger than a
// part file may be is skipped unread and spends none of them. A file that
// fails is logged on "development" and skipped; the first description of a
// name and version is kept. Never fails: a missing folder gives an empty map.
ZvPartFileResult<viewstudio::ZvIpConnectivityMap> readIpConnectivityFolder(const QString &folder, bool validate);

} // namespace norda::config_toolkit::devicedb
