#pragma once

#include "devicedb/readers/hwsignal.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <utility>

namespace norda::config_toolkit::devicedb::viewhobto {

// The signal that a fixed function or a DSI connection names.
using ZvHwSignalRef = ZvHwSignal;

// One fixed function of a pad. A default record has zero numbers; the
// readers set the file's defaults themselves.
class ZvHwPadFunction
{
    Q_GADGET
public:
    QString type;
    qint32 sel = 0;
    QString define;
    ZvHwSignalRef signal;

};

// One pad of the device.
class ZvHwPad
{
    Q_GADGET
public:
    qint32 number = 0;
    qint32 port = 0;
    qint32 portPin = 0;
    QString name;
    QString type;
    QString ioSupply;
    QList<ZvHwPadFunction> fixedFunctions;

};

// One pin of a package: where it sits, its (normalised) name and the pads
// bonded to it.
struct ZvHwPackagePin
{
    QString position;
    QString name;
    QStringList pads;
    QString displayPosition;

    friend bool operator==(const ZvHwPackagePin &, const ZvHwPackagePin &) = default;
};

// One package of the device.
class ZvHwPinPackage
{
    Q_GADGET
public:
    // The data files name the layout by key.
    enum class LayoutType {
        PERIMETER_4_SIDE_OUTER = 0,
        PERIMETER_4_SIDE_INNER = 1,
        PERIMETER_2_SIDE_OUTER = 2,
        PERIMETER_2_SIDE_INNER = 3,
        GRID = 4,
        SPECIAL_CASE = 5,
        COORDINATE = 6,
        COORDINATE_SQ = 7,
    };
    Q_ENUM(LayoutType)

    QString name;
    LayoutType layout = LayoutType::PERIMETER_4_SIDE_OUTER;
    qint32 x = 0;
    qint32 y = 0;
    QList<ZvHwPackagePin> pins;

};

// One DSI of the programmable digital array.
class ZvHwDsi
{
    Q_GADGET
public:
    enum class ConnectionType { IN_P = 0, OUT_P = 1, OUT_T = 2, PORT_OE = 3, PORT_IF = 4 };
    Q_ENUM(ConnectionType)

    // Ordered by connection type, then bit.
    using ConnectionKey = std::pair<ConnectionType, qint32>;

    qint32 number = 0;
    QMap<ConnectionKey, QList<ZvHwSignalRef>> connections;

};

// The key of the value, or the value in decimal when it has no key.
std::ostream &operator<<(std::ostream &out, ZvHwDsi::ConnectionType type);

} // namespace norda::config_toolkit::devicedb::viewhobto

Q_DECLARE_METATYPE(norda::config_toolkit::devicedb::viewhobto::ZvHwPadFunction)
Q_DECLARE_METATYPE(norda::config_toolkit::devicedb::viewhobto::ZvHwPad)
Q_DECLARE_METATYPE(norda::config_toolkit::devicedb::viewhobto::ZvHwPinPackage)
Q_DECLARE_METATYPE(norda::config_toolkit::devicedb::viewhobto::ZvHwDsi)
