/*
 * Reads a clock layout file into root clocks, dividers and clock outputs. The walker checks and
 * stores the file version first, because the shape of a Peri element depends on it: in version 1
 * the dividers and outputs are read directly below it, otherwise from numbered groups. Each
 * element's read method starts on the start tag and leaves the reader at the matching end tag,
 * which lets the loops nest. Roots are stored whole, while Peri elements merge into maps keyed by
 * instance and then by group number.
 */
#include "devicedb/readers/clocklayoutreader.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewhobto;

namespace {

QString trClocks(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

// Walks one file for one model, holding both by reference, so they must outlive it.
// readClockLayout is the entry and sets m_version before a Peri can be read.
class ClockLayoutWalker
{
public:
    ClockLayoutWalker(OutsideXmlReader &reader, ZvHwClocks &model)
        : m_reader(reader)
        , m_model(model)
    {}

    void readClockLayout()
    {
        if (!checkXmlVersion(m_reader, 3, 1))
            return;
        // Taken while the reader still stands on the root element; once the loop moves to a child,
        // the root's attributes are out of reach.
        m_version = attributeNumber(m_reader, QLatin1String("xml_version"));
        while (m_reader.readNextStartElement()) {
            // A second Roots element replaces the map of the first, whereas Peri elements add to
            // what is there.
            if (m_reader.name() == u"Roots")
                m_model.roots = readRoots();
            else if (m_reader.name() == u"Peri")
                readPeri();
            else
                m_reader.skipCurrentElement();
        }
    }

private:
    QMap<ZvHwSignal, QList<ZvHwSignal>> readRoots()
    {
        QMap<ZvHwSignal, QList<ZvHwSignal>> roots;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() != u"Root") {
                m_reader.skipCurrentElement();
                continue;
            }
            // The file gives only the signal and the wire; the other three values are fixed, so
            // these two alone tell roots apart. They must be read before the inner loop leaves the
            // Root start tag.
            const ZvHwSignal root{QStringLiteral("srss"), 0, attributeText(m_reader, QLatin1String("signal")),
                                  attributeNumber(m_reader, QLatin1String("wire")), -1};
            // Connections keep file order and repeats; only the root itself has to be unique.
            QList<ZvHwSignal> connections;
            while (m_reader.readNextStartElement()) {
                if (m_reader.name() == u"Connection")
                    connections.append(readSignalAttributes(m_reader, m_reader.attributes()));
                m_reader.skipCurrentElement();
            }
            if (roots.contains(root))
                m_reader.raiseError(
                    trClocks("Duplicate root clock %1[%2]").arg(root.signal, QString::number(root.wire)));
            else
                roots.insert(root, connections);
        }
        return roots;
    }

    void readPeri()
    {
        const QLatin1String instName("inst");
        // A Peri without inst counts as instance 0 and so merges with one that says inst="0".
        const qint32 instance =
            m_reader.attributes().hasAttribute(instName) ? attributeNumber(m_reader, instName) : 0;
        QMap<qint32, ZvHwClockGroup> groups;
        if (m_version == 1) {
            // Version 1 has no group numbers, so its content goes under the key -1. readGroup runs
            // on the Peri element itself here and consumes its children.
            groups.insert(-1, readGroup());
        } else {
            while (m_reader.readNextStartElement()) {
                if (m_reader.name() != u"Group") {
                    m_reader.skipCurrentElement();
                    continue;
                }
                // Must come before readGroup, which moves the reader off the Group start tag.
                const qint32 number = attributeNumber(m_reader, QLatin1String("number"));
                // Read even if the number is already taken, because this call is what moves the
                // reader past the element.
                ZvHwClockGroup group = readGroup();
                // The first group of a number stays.
                if (!groups.contains(number))
                    groups.insert(number, std::move(group));
            }
        }
        // Entries of an instance are never replaced: a later Peri of the
        // instance only adds group numbers.
        auto &dividers = m_model.dividers[instance];
        // operator[] creates a missing entry, so an instance whose Peri is empty still appears in
        // the model, with no groups.
        auto &outputs = m_model.outputs[instance];
        // If one Peri has groups 0 and 1 and a later one of the same instance has 1 and 2, the
        // model ends with 0, 1 and 2, and group 1 is the earlier one. No error is raised for the
        // repeat.
        for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
            if (!dividers.contains(group.key()))
                dividers.insert(group.key(), group->dividers);
            if (!outputs.contains(group.key()))
                outputs.insert(group.key(), group->outputs);
        }
    }

    // Looks only at the children of the current element, which is why it serves both a Group and a
    // version 1 Peri. A repeated Dividers or Outputs replaces the earlier one, and an absent one
    // leaves its list or map empty.
    ZvHwClockGroup readGroup()
    {
        ZvHwClockGroup group;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"Dividers")
                group.dividers = readDividers();
            else if (m_reader.name() == u"Outputs")
                group.outputs = readOutputs();
            else
                m_reader.skipCurrentElement();
        }
        return group;
    }

    QList<ZvHwClockDividerType> readDividers()
    {
        QList<ZvHwClockDividerType> dividers;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"Type") {
                // The values go in by position, so int_size, fract_size and count must match the
                // order of the record's members.
                dividers.append(ZvHwClockDividerType{attributeNumber(m_reader, QLatin1String("int_size")),
                                                     attributeNumber(m_reader, QLatin1String("fract_size")),
                                                     attributeNumber(m_reader, QLatin1String("count"))});
            }
            m_reader.skipCurrentElement();
        }
        return dividers;
    }

    QMap<qint32, ZvHwSignal> readOutputs()
    {
        QMap<qint32, ZvHwSignal> outputs;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"Connection") {
                const qint32 number = attributeNumber(m_reader, QLatin1String("number"));
                const ZvHwSignal signal = readSignalAttributes(m_reader, m_reader.attributes());
                // Unlike a repeated group, a repeated output number is an error; the first signal
                // stays in the map.
                if (outputs.contains(number))
                    m_reader.raiseError(trClocks("Duplicate clock output connection %1").arg(number));
                else
                    outputs.insert(number, signal);
            }
            m_reader.skipCurrentElement();
        }
        return outputs;
    }

    OutsideXmlReader &m_reader;
    ZvHwClocks &m_model;
    // Holds 0 until the version check has passed; readPeri treats only 1 as the layout without
    // groups.
    int m_version = 0;
};

} // namespace

const QString &clocksSchemaPath(int version)
{
    static const QString version1 = QStringLiteral(":/dtd/zvdataclocks_v1.xsd");
    static const QString version2 = QStringLiteral(":/dtd/zvdataclocks_v2.xsd");
    static const QString version3 = QStringLiteral(":/dtd/zvdataclocks_v3.xsd");
    // A version other than 1 or 2 gets the version 3 path, so 0 or 4 would too.
    return version == 1 ? version1 : version == 2 ? version2 : version3;
}

ZvPartFileResult<ZvHwClocks> readClockLayoutFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("ClockLayout");
    // The set is only needed, and only built, for validation.
    if (validate)
        frame.schemaSet = &partFileSchemaSet({clocksSchemaPath(1), clocksSchemaPath(2), clocksSchemaPath(3)});
    // Each call makes its own walker, so the version of one file can't carry over to the next.
    // Without validation the frame's schemaSet keeps its default.
    return readPartFileModel<ZvHwClocks>(path, validate, frame, [](OutsideXmlReader &reader, ZvHwClocks &model) {
        ClockLayoutWalker(reader, model).readClockLayout();
    });
}

} // namespace norda::config_toolkit::devicedb
