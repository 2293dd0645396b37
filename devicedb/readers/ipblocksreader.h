#pragma once

#include "devicedb/readers/partfilereading.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <utility>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb {

namespace viewhobto {

// One instance of an IP block.
struct ZvHwIpBlock
{
    QString type;
    // As the file declares it for the type; 0 when it declares none before
    // the instance.
    qint32 version = 0;
    // Parameter name -> value.
    QHash<QString, qint32> parameters;

    friend bool operator==(const ZvHwIpBlock &, const ZvHwIpBlock &) = default;
};

using ZvHwIpBlockInstances = QMap<qint32, ZvHwIpBlock>;

struct ZvHwIpBlocks
{
    // Type -> instance number -> instance; a type only with an instance.
    QMap<QString, ZvHwIpBlockInstances> blocks;
};

} // namespace viewhobto

// Type -> declared version.
using ZvIpBlockVersions = QMap<QString, qint32>;

// ":/dtd/zvdataipblocks_v1.xsd".
const QString &ipBlocksSchemaPath();

// An IP blocks file (root IpBlocks, xml_version at most 1).
ZvPartFileResult<viewhobto::ZvHwIpBlocks> readIpBlocksFile(const QString &path, bool validate);

// With the stream on the root; errors are raised on the stream.
QMap<QString, viewhobto::ZvHwIpBlockInstances> readIpBlocksElement(OutsideXmlReader &reader);
// With the stream on IpParameters: adds its instances to blocks.
void readIpParametersElement(OutsideXmlReader &reader, const ZvIpBlockVersions &versions,
                             QMap<QString, viewhobto::ZvHwIpBlockInstances> &blocks);
// With the stream on IpParameter: the instance and its number.
std::pair<viewhobto::ZvHwIpBlock, qint32> readIpParameterElement(OutsideXmlReader &reader,
                                                                 const ZvIpBlockVersions &versions);

} // namespace norda::config_toolkit::devicedb
