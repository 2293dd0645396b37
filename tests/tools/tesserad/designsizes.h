#pragma once

#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/wholefileread.h"
#include "tools/tesserad/designmodel.h"
#include "tools/tesserad/designxml.h"

#include <QByteArray>

#include <algorithm>

// Designs sized against what the server's reader of a design admits, by the
// reader's own constants.
namespace lvx::standin::designsizes {

inline qint64 readerCap(varentek::lvx::lvxqueryapi::OutsideCost cost)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    const qint64 most = queryapi::OutsideDocumentLimits::standard()[cost];
    return cost == queryapi::OutsideCost::Bytes ? std::min(most, queryapi::readcaps::designDocument) : most;
}

inline qint64 readerByteCap()
{
    return readerCap(varentek::lvx::lvxqueryapi::OutsideCost::Bytes);
}

// One device ("MCU-1") and one personality whose parameters fill the
// design, as the server writes it, to `bytes`; each tag well under the
// reader's cap of one tag.
inline DesignModel designWrittenAs(qint64 bytes)
{
    constexpr qint64 kValueBytes = 1'000'000;
    DesignModel model = DesignModel::withDevices({"MCU-1"});
    model.personalities = {{"device0", "uart[0]", "uart-1.0", {}}};
    const qint64 values = bytes / kValueBytes + 1;
    for (qint64 i = 0; i < values; ++i)
        model.personalities[0].parameters.insert(QStringLiteral("pad%1").arg(i), QString());
    qint64 left = bytes - design_xml::serialize(model).size();
    for (QString& value : model.personalities[0].parameters) {
        value = QString(std::min(left, kValueBytes), QLatin1Char('x'));
        left -= value.size();
    }
    return model;
}

// A design of `elements` elements as written: the root, the two lists, one
// device, one personality and its parameters.
inline DesignModel designOfElements(qint64 elements)
{
    DesignModel model = DesignModel::withDevices({"MCU-1"});
    model.personalities = {{"device0", "uart[0]", "uart-1.0", {}}};
    for (qint64 i = 0; i < elements - 5; ++i)
        model.personalities[0].parameters.insert(QString::number(i, 36), QString());
    return model;
}

// A design file written compact, about a third of the reader's bytes, whose
// parameter values are all '>': as the server writes it (indented, each '>'
// as "&gt;") it is past them.
inline QByteArray compactDesignGrowingWhenWritten()
{
    const qint64 chunk = 100'000;
    const qint64 params = readerByteCap() / 3 / chunk + 1;
    QByteArray text = "<design formatVersion=\"2\"><devices><device id=\"device0\" mpn=\"MCU-1\" category=\"mcu\"/>"
                      "</devices><personalities><personality device=\"device0\" location=\"uart[0]\" "
                      "template=\"uart-1.0\">";
    const QByteArray value(chunk, '>');
    for (qint64 i = 0; i < params; ++i)
        text += "<param id=\"p" + QByteArray::number(i) + "\" value=\"" + value + "\"/>";
    text += "</personality></personalities></design>";
    return text;
}

} // namespace lvx::standin::designsizes
