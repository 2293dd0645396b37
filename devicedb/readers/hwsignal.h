#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <tuple>

class QXmlStreamAttributes;
#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb::viewhobto {

// A signal of a block instance as the data files name it.
struct ZvHwSignal
{
    QString block;
    qint32 inst = 0;
    QString signal;
    qint32 wire = 0;
    // -1 when the file gives none.
    qint32 connectionIndex = -1;

    // "block[inst].signal[wire]".
    QString toText() const;
    // toText, then ":connectionIndex" unless it is -1.
    QString toTextWithConnection() const;

    friend bool operator==(const ZvHwSignal &, const ZvHwSignal &) = default;
    // Block, inst, signal, wire, then connectionIndex; texts case-sensitively.
    friend bool operator<(const ZvHwSignal &a, const ZvHwSignal &b)
    {
        return std::tie(a.block, a.inst, a.signal, a.wire, a.connectionIndex)
            < std::tie(b.block, b.inst, b.signal, b.wire, b.connectionIndex);
    }
};

// The five attribute texts as written: empty when absent, except the
// connection index, which is "-1" then.
struct ZvHwSignalTexts
{
    QString block;
    QString inst;
    QString signal;
    QString wire;
    QString connectionIndex;
};

ZvHwSignalTexts readSignalAttributeTexts(const QXmlStreamAttributes &attributes);
// Raises "Expected signal attributes" when block or signal is empty or a
// number does not parse; the record comes back all the same, with 0 for
// such numbers.
ZvHwSignal readSignalAttributes(OutsideXmlReader &reader, const QXmlStreamAttributes &attributes);

size_t hashSignal(const ZvHwSignal &signal, size_t seed);

inline size_t qHash(const ZvHwSignal &signal, size_t seed = 0)
{
    return hashSignal(signal, seed);
}

} // namespace norda::config_toolkit::devicedb::viewhobto

template<>
struct std::hash<norda::config_toolkit::devicedb::viewhobto::ZvHwSignal>
{
    size_t operator()(const norda::config_toolkit::devicedb::viewhobto::ZvHwSignal &signal) const noexcept
    {
        return norda::config_toolkit::devicedb::viewhobto::hashSignal(signal, 0);
    }
};
