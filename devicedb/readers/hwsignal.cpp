/*
 * Reads the signal attributes shared by several device file readers, and gives signals their text
 * form and hash. Reading has two stages: the raw texts, which a caller can still rewrite, and the
 * parsed record with its checks.
 */
#include "devicedb/readers/hwsignal.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb::viewhobto {

ZvHwSignalTexts readSignalAttributeTexts(const QXmlStreamAttributes &attributes)
{
    ZvHwSignalTexts texts;
    const QLatin1String connectionIndex("connectionIndex");
    texts.connectionIndex = attributes.hasAttribute(connectionIndex) ? attributes.value(connectionIndex).toString()
                                                                     : QStringLiteral("-1");
    texts.block = attributes.value(QLatin1String("block")).toString();
    texts.signal = attributes.value(QLatin1String("signal")).toString();
    texts.inst = attributes.value(QLatin1String("inst")).toString();
    texts.wire = attributes.value(QLatin1String("wire")).toString();
    return texts;
}

ZvHwSignal readSignalAttributes(OutsideXmlReader &reader, const QXmlStreamAttributes &attributes)
{
    const ZvHwSignalTexts texts = readSignalAttributeTexts(attributes);
    bool connectionIndexOk = true;
    // An empty connection index counts as absent and gives -1, whereas text that is not a number
    // gives 0 and raises the error below.
    const qint32 connectionIndex = texts.connectionIndex.isEmpty() ? -1 : texts.connectionIndex.toInt(&connectionIndexOk, 10);
    bool wireOk = false;
    const qint32 wire = texts.wire.toInt(&wireOk, 10);
    bool instOk = false;
    const qint32 inst = texts.inst.toInt(&instOk, 10);

    ZvHwSignal signal{texts.block, inst, texts.signal, wire, connectionIndex};
    if (signal.block.isEmpty() || !instOk || signal.signal.isEmpty() || !wireOk || !connectionIndexOk)
        reader.raiseError(QCoreApplication::translate("devicedb", "Expected signal attributes"));
    return signal;
}

QString ZvHwSignal::toText() const
{
    // The four texts go in with a single arg call, so a percent sequence inside a block name is
    // not taken for a placeholder. Block "a", inst 0, signal "b" and wire 3 give "a[0].b[3]".
    return QStringLiteral("%1[%2].%3[%4]").arg(block, QString::number(inst), signal, QString::number(wire));
}

QString ZvHwSignal::toTextWithConnection() const
{
    if (connectionIndex == -1)
        return toText();
    return toText() + QStringLiteral(":%1").arg(connectionIndex);
}

// Mixes the same five fields that operator== compares, so equal signals hash alike. A field added
// to the struct should be added here and to operator<.
size_t hashSignal(const ZvHwSignal &signal, size_t seed)
{
    return qHashMulti(seed, signal.block, signal.inst, signal.signal, signal.wire, signal.connectionIndex);
}

} // namespace norda::config_toolkit::devicedb::viewhobto
