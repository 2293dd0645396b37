#pragma once

// Choice lists of the parameter editor tests, built in code: every guidance
// state, the no-value entry, a choice that is not offered, an empty id,
// duplicate ids and a choice with a location.
#include "foundation/records/selectableitem.h"

#include <QList>
#include <QStringList>

#include <ostream>

// Readable failure messages for the texts the editors report.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '[' << texts.join(", ").toStdString() << ']';
}
QT_END_NAMESPACE

namespace lvxtest::paramview {

using norda::config_toolkit::ZvSelectableItem;

inline ZvSelectableItem offered(const QString& id, const QString& text, int guidance = 0)
{
    return ZvSelectableItem(id, text, true, guidance, {}, {});
}

inline ZvSelectableItem notOffered(const QString& id, const QString& text)
{
    return ZvSelectableItem(id, text, false, ZvSelectableItem::GuidanceNone, {}, {});
}

// The no-value entry (not offered), one offered choice per guidance state, a
// choice with a location and one that is not offered.
inline QList<ZvSelectableItem> peripheralChoices()
{
    ZvSelectableItem located = offered("spi0", "SPI 0", ZvSelectableItem::GuidanceConstrained);
    located.deviceId = "dev";
    located.locationId = "P0.1";
    return {notOffered("", "(none)"),
            offered("gpio", "GPIO", ZvSelectableItem::GuidanceNone),
            offered("uart0", "UART 0", ZvSelectableItem::GuidancePreferred),
            offered("uart1", "UART 1", ZvSelectableItem::GuidanceValid),
            located,
            notOffered("i2c0", "I2C 0")};
}

} // namespace lvxtest::paramview
