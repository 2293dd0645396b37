#pragma once

#include "devicedb/readers/hwsignal.h"
#include "devicedb/readers/partfilereading.h"

#include <QList>
#include <QString>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb {

namespace viewhobto {

enum class ZvHwTriggerGroupType { MUX = 0, ONE_TO_ONE = 1, OTHER = 2 };
enum class ZvHwTriggerType { EDGE = 0, LEVEL = 1, BOTH = 2 };

// An input of a trigger group, or a target of one of its outputs.
struct ZvHwTriggerTerminal
{
    // The input's own number, or the number of the target's output.
    qint32 number = 0;
    ZvHwSignal signal;
    ZvHwTriggerType triggerOn = ZvHwTriggerType::EDGE;
    QString define;

    friend bool operator==(const ZvHwTriggerTerminal &, const ZvHwTriggerTerminal &) = default;
};

struct ZvHwTriggerGroup
{
    ZvHwTriggerGroupType type = ZvHwTriggerGroupType::MUX;
    QString name;
    qint32 number = 0;
    qint32 peripheralInstance = 0;
    QList<ZvHwTriggerTerminal> inputs;
    // One list of targets per output.
    QList<QList<ZvHwTriggerTerminal>> outputs;

    friend bool operator==(const ZvHwTriggerGroup &, const ZvHwTriggerGroup &) = default;
};

struct ZvHwTriggers
{
    QList<ZvHwTriggerGroup> groups;
};

} // namespace viewhobto

// ":/dtd/zvdatatriggers_v1.xsd" for 1, the version 2 schema for any other.
const QString &triggerLayoutSchemaPath(int version);

// A trigger layout file (root TriggerLayout); its namespace gives the
// version. Every failure of the content carries the stream's position; a
// wrong root carries a second one, of the stream inside.
ZvPartFileResult<viewhobto::ZvHwTriggers> readTriggerLayoutFile(const QString &path, bool validate);

// Element readers, each with the stream on the element named; errors are
// raised on the stream.
QList<viewhobto::ZvHwTriggerGroup> readTriggerPeris(OutsideXmlReader &reader);
QList<viewhobto::ZvHwTriggerGroup> readTriggerGroups(OutsideXmlReader &reader, qint32 peripheralInstance);
viewhobto::ZvHwTriggerGroup readTriggerGroup(OutsideXmlReader &reader, qint32 peripheralInstance);
QList<viewhobto::ZvHwTriggerTerminal> readTriggerInputs(OutsideXmlReader &reader);
QList<QList<viewhobto::ZvHwTriggerTerminal>> readTriggerOutputs(OutsideXmlReader &reader);
QList<viewhobto::ZvHwTriggerTerminal> readTriggerTargets(OutsideXmlReader &reader, qint32 outputNumber);
// number -1: the element's own number attribute gives it.
viewhobto::ZvHwTriggerTerminal readTriggerTerminal(OutsideXmlReader &reader, qint32 number);

// Exact, case-sensitive keys; another text raises its error on the stream.
viewhobto::ZvHwTriggerGroupType toTriggerGroupType(const QString &text, OutsideXmlReader &reader);
viewhobto::ZvHwTriggerType toTriggerType(const QString &text, OutsideXmlReader &reader);

} // namespace norda::config_toolkit::devicedb
