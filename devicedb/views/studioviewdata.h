/*
 * Holds the values of a studio view.xml as plain data, filled by the section readers and handed
 * out by the view's accessors. An unset optional means the file gave nothing for it, which differs
 * from a present but empty map or list. Small record types describe single entries, and one
 * comparator decides which pad function type names count as the same.
 */
#pragma once

#include "devicedb/catalog/dccategories.h"
#include "devicedb/views/studioprofiles.h"

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace norda::config_toolkit::devicedb::viewstudio {

struct ZvDeviceDefine
{
    QString value;
    QStringList types;

    friend bool operator==(const ZvDeviceDefine &, const ZvDeviceDefine &) = default;
};

// The files of one schematic, each already joined to the view folder.
struct ZvSchematicPaths
{
    QString visPath;
    QString semPath;
    QString ipPath;

    friend bool operator==(const ZvSchematicPaths &, const ZvSchematicPaths &) = default;
};

struct ZvPadFunctionType
{
    QString name;
    // Stays 0 when the attribute is absent or no unsigned number.
    quint32 connectionsPerPin = 0;
    QString port;
    QString inputPort;
    QString outputPort;
    // Takes the name when the attribute is absent or empty, so it is empty only if the name is
    // too.
    QString definePostfix;

    friend bool operator==(const ZvPadFunctionType &, const ZvPadFunctionType &) = default;
};

// Q_GADGET and Q_ENUM make the category's keys available at run time; the reader compares the
// file's text with them, so renaming a key changes what it accepts.
class ZvPadType
{
    Q_GADGET
public:
    // The view names the category by key.
    enum class PadDisplayCategory { POWER = 0, DEDICATED = 1, SENSEIO = 2, GPIO = 3, MODULE = 4 };
    Q_ENUM(PadDisplayCategory)

    QString value;
    // Holds -1, which is no key, for an entry whose category text was not recognized.
    PadDisplayCategory category = PadDisplayCategory::POWER;
    // Position among the PadType elements of its PadTypes, duplicates counted.
    qint32 order = 0;

};

// Natural order by value (naturalCompareByValue): names it ranks equal are
// one key.
struct ZvNaturalLess
{
    bool operator()(const QString &a, const QString &b) const;
};

using ZvPadFunctionTypes = std::map<QString, ZvPadFunctionType, ZvNaturalLess>;

// Everything a studio view.xml gives; each member absent until the file
// names it.
struct ZvStudioViewData
{
    std::optional<QMap<QString, QString>> parametersSection;
    std::optional<QMap<QString, QString>> exposedParameterKeys;
    std::optional<QMap<QString, QStringList>> deviceComponents;
    std::optional<QMap<QString, ZvDeviceDefine>> deviceDefines;
    std::optional<QMap<QString, QStringList>> deviceCapabilities;
    std::optional<QMap<QString, QStringList>> deviceFeatures;
    std::optional<QMap<QString, QStringList>> toolIds;
    std::optional<QStringList> customDataFiles;
    std::optional<QMap<QString, ZvSchematicPaths>> schematicFiles;
    std::optional<QMap<QString, QString>> moduleFiles;
    // Relative to the base folder, unlike the other paths here.
    std::optional<QString> svdPath;
    std::optional<bool> hasUserControllableMcu;
    std::optional<qint32> pclkPerPeriGroup;
    std::optional<qint32> hsiomPerPin;
    std::optional<qint32> padsPerPort;
    std::optional<QString> padFunctionTypesIpBlock;
    std::optional<ZvPadFunctionTypes> padFunctionTypes;
    std::optional<QMap<QString, ZvPadType>> padTypes;
    std::optional<QString> connectivityPath;
    std::optional<QString> woundingPath;
    std::optional<QString> mpcLocationsPath;
    std::optional<QString> pinResourceType;
    std::optional<QString> portResourceType;
    std::optional<QString> trigMuxConnectTemplate;
    std::optional<QString> trigMuxSelectTemplate;
    std::optional<QString> codeGenPrefix;
    std::optional<ZvStudioProfiles> profiles;
    // One object for types, provides and requires together.
    std::optional<ZvDcCategories> categories;
    std::optional<QString> deviceCategory;
    std::optional<QString> templateAssetTag;
    std::optional<QString> templateAssetId;
    std::optional<QString> migrationGroup;
    std::optional<QStringList> migrationTargets;
};

} // namespace norda::config_toolkit::devicedb::viewstudio

// Stands outside the namespace, since the macro has to be used at global scope.
Q_DECLARE_METATYPE(norda::config_toolkit::devicedb::viewstudio::ZvPadType)
