#pragma once

#include "foundation/resultorerror.h"
#include "foundation/version.h"

#include <QDir>
#include <QString>

namespace norda::config_toolkit {

// The version in the newest "version.xml" (or versioned variant) of the
// folder: the text of its root element "version".
ZvResultOrError<ZvVersion> readVersionXml(const QDir &folder);

// The "core"/"version" member of the newest "props.json" (or versioned
// variant) in the folder. A missing or malformed file, or one without that
// member, gives the all-absent version as a success.
ZvResultOrError<ZvVersion> readToolVersion(const QString &folderPath);

} // namespace norda::config_toolkit
