/*
 * Turns sets of memory capability flags into names and back, and reads and writes them as
 * Capability elements. The flag names come from Qt's meta-object data for the enum, so the XML
 * vocabulary follows the enumerators' spelling. Both listing functions go through
 * forEachCapability, and writing goes through capabilityNames, so they agree on the order and on
 * which bits count.
 */
#include "devicedb/readers/memorycapability.h"
#include "queryapi/outsidexmlreader.h"

#include <QVariant>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace norda::config_toolkit::devicedb::viewhobto::memory {

namespace {

// The keys whose bits all lie in the set, in declaration order; a key's bits
// are taken once.
template<typename Visit>
void forEachCapability(ZvHwMemoryCapabilities capabilities, Visit visit)
{
    const QMetaEnum &meta = capabilityMetaEnum();
    ZvHwMemoryCapabilities left = capabilities;
    for (int i = 0; i < meta.keyCount() && left != 0; ++i) {
        const auto value = ZvHwMemoryCapabilities(meta.value(i));
        // The test is against the full set, not against what is left. For 5, the keys 1 and 4 are
        // visited and the loop stops once left reaches 0; a set with bit 128, which no key has,
        // runs through all the keys.
        if (value == 0 || (value & capabilities) != value)
            continue;
        visit(i, value);
        left &= ~value;
    }
}

} // namespace

const QMetaEnum &capabilityMetaEnum()
{
    static const QMetaEnum meta = QMetaEnum::fromType<ZvHwMemoryCapability>();
    return meta;
}

ZvHwMemoryCapabilities capabilityFromName(const QString &text)
{
    static const QMetaEnum &meta = capabilityMetaEnum();
    bool ok = false;
    const int value = meta.keysToValue(text.toUtf8().constData(), &ok);
    return ok ? ZvHwMemoryCapabilities(value) : 0;
}

QStringList capabilityNames(ZvHwMemoryCapabilities capabilities)
{
    static const QMetaEnum &meta = capabilityMetaEnum();
    // forEachCapability skips the zero key, so an empty set needs its own answer.
    if (capabilities == 0)
        return {QString::fromLatin1(meta.valueToKey(0))};
    QStringList names;
    forEachCapability(capabilities, [&](int key, ZvHwMemoryCapabilities) {
        names.append(QString::fromLatin1(meta.key(key)));
    });
    return names;
}

QList<ZvHwMemoryCapability> capabilityValues(ZvHwMemoryCapabilities capabilities)
{
    QList<ZvHwMemoryCapability> values;
    forEachCapability(capabilities, [&](int, ZvHwMemoryCapabilities value) {
        values.append(ZvHwMemoryCapability(value));
    });
    return values;
}

QString capabilityName(ZvHwMemoryCapability capability)
{
    return QVariant::fromValue(capability).toString();
}

ZvHwMemoryCapabilities readCapabilityList(OutsideXmlReader &reader)
{
    ZvHwMemoryCapabilities capabilities = 0;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"Capability") {
            reader.skipCurrentElement();
            continue;
        }
        // An unknown name yields 0 and so adds nothing; no error is raised for it here.
        capabilities |= capabilityFromName(reader.readElementText().trimmed());
    }
    return capabilities;
}

void writeCapabilityList(QXmlStreamWriter &writer, ZvHwMemoryCapabilities capabilities)
{
    for (const QString &name : capabilityNames(capabilities))
        writer.writeTextElement(QStringLiteral("Capability"), name);
}

} // namespace norda::config_toolkit::devicedb::viewhobto::memory
