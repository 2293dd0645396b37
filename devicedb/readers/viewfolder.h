#pragma once

#include "foundation/resultorerror.h"
#include "foundation/version.h"

#include <QDir>
#include <QString>

#include <memory>

namespace norda::config_toolkit::devicedb {

// "view.xml": the file that makes a folder a view folder.
const QString &viewXmlFileName();

// The newest view folder of the kind under the part folder ("<kind>" or
// "<kind>_<version>") that the bound admits, and that holds a view.xml.
ZvResultOrError<QDir> findViewFolder(const QDir &partFolder, const QString &kind, const ZvVersion &versionBound);

// A base view folder and the more general base view above it.
struct ZvBaseView
{
    QString folder;
    const ZvBaseView *parent = nullptr;
};

// Null when the part folder has no base view folder. The flag is not used.
std::unique_ptr<ZvBaseView> makeBaseView(const QString &partFolder, const ZvBaseView *parent, bool validate);

} // namespace norda::config_toolkit::devicedb
