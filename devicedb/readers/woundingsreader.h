#pragma once

#include "devicedb/readers/partfilereading.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QXmlStreamAttributes;
#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb {

namespace viewstudio {

// The resources that a device's die reduces or takes away.
struct ZvUddWoundingResourceMap
{
    // Memory ID to the device parameter that holds its size in kilobytes.
    QHash<QString, QString> memoryWoundings;
    // Wounding name to its blocks, in file order.
    QHash<QString, QStringList> booleanWoundings;
    QHash<QString, QStringList> naWoundings;
    QHash<QString, QStringList> removeListWoundings;
    // Wounding name to the blocks of each resource index.
    QHash<QString, QHash<qint32, QStringList>> indexResourceWoundings;
};

} // namespace viewstudio

// ":/dtd/zvchipresourcewoundings_v1.xsd".
const QString &woundingsSchemaPath();

// Reads the file as it is stored: a packed file does not read.
ZvPartFileResult<viewstudio::ZvUddWoundingResourceMap> readChipResourceWoundingsFile(const QString &path,
                                                                                      bool validate);

// The walk, from the root element on.
void readWoundingsElement(OutsideXmlReader &reader, viewstudio::ZvUddWoundingResourceMap &model);
// The list under the element's name, created empty when the name is new.
QStringList &blocksForWounding(const QXmlStreamAttributes &attributes, QHash<QString, QStringList> &woundings);
// Appends the names of the element's Block children.
void readWoundingBlocks(OutsideXmlReader &reader, QStringList &blocks);
void readResourceIndexes(OutsideXmlReader &reader, QHash<qint32, QStringList> &indexes);

} // namespace norda::config_toolkit::devicedb
