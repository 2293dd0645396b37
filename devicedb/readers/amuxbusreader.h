#pragma once

#include "devicedb/readers/hwsignal.h"
#include "devicedb/readers/partfilereading.h"

#include <QList>
#include <QMap>
#include <QString>

namespace norda::config_toolkit::devicedb {

namespace viewhobto {

// One analog bus segment with the pads and block signals it reaches.
struct ZvHwAmuxSegment
{
    QString name;
    // The bus letter as a Latin-1 byte; 0 for a character outside Latin-1.
    char bus = 0;
    QString define;
    // Pad number -> pad name.
    QMap<qint32, QString> pads;
    // Connection name -> signal.
    QMap<QString, ZvHwSignal> connections;

    friend bool operator==(const ZvHwAmuxSegment &, const ZvHwAmuxSegment &) = default;
};

// One bus switch; register names and masks as written.
struct ZvHwAmuxSwitch
{
    qint32 number = 0;
    QString registerName;
    QString leftA;
    QString leftAMask;
    QString leftB;
    QString leftBMask;
    QString rightA;
    QString rightAMask;
    QString rightB;
    QString rightBMask;

    friend bool operator==(const ZvHwAmuxSwitch &, const ZvHwAmuxSwitch &) = default;
};

struct ZvHwAmuxBus
{
    QList<ZvHwAmuxSegment> segments;
    QList<ZvHwAmuxSwitch> switches;
};

} // namespace viewhobto

// ":/dtd/zvdataamuxbus_v1.xsd".
const QString &amuxBusSchemaPath();

// An analog mux bus file (root AmuxBus, xml_version at most 1).
ZvPartFileResult<viewhobto::ZvHwAmuxBus> readAmuxBusFile(const QString &path, bool validate);

} // namespace norda::config_toolkit::devicedb
