#pragma once

#include "foundation/resultorerror.h"
#include "foundation/version.h"

#include <QDir>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace norda::config_toolkit {

// What a device-support library says about itself.
struct ZvLibraryDescription
{
    QString displayName;
    ZvVersion version;
};

// The two files a library can describe itself with, and both in that order
// (the file filter of a library).
const QString &devicesupportXmlName();
const QString &propsJsonName();
const QStringList &libraryDescriptionFileNames();

// The "displayName" of the first "DeviceSupportLibrary" element of the
// folder's "devicesupport.xml"; the folder's own name when there is none or
// the file cannot be read. Problems go to the development log.
QString readDeviceSupportXml(const QDir &folder);

// The "name" text of a "core" member when it is an object holding one.
std::optional<QString> coreName(const QJsonValue &core);

ZvStatus missingCoreNameStatus(const QDir &folder);

// The library described by "devicesupport.xml" with "version.xml"; nothing
// when the folder has no "devicesupport.xml".
std::optional<ZvResultOrError<ZvLibraryDescription>> describeByDeviceSupportXml(const QDir &folder);

// The library described by the "core"/"name" of "props.json" with
// "version.xml"; the no-description failure when there is no readable
// "props.json".
ZvResultOrError<ZvLibraryDescription> describeByPropsJson(const QDir &folder);

// Both file descriptions, "devicesupport.xml" first: how a library is
// validated when no application data can describe it.
ZvResultOrError<ZvLibraryDescription> describeByFiles(const QDir &folder);

} // namespace norda::config_toolkit
