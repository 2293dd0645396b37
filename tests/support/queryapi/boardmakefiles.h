#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace lvxtest {

// The knobs of a generated board make file (bsp.mk).
struct BoardMakefileKnobs
{
    // Device values on the assignment lines, spread over them; DEVICE holds
    // two more.
    qsizetype values = 4;
    // The DEVICE line, then ADDITIONAL_DEVICES lines (":=", then "+=").
    qsizetype assignments = 2;
    // Comment lines, spread before the assignment lines.
    qsizetype otherLines = 0;
};

// What MPN_LIST names, and so what reading the file for a load does to the
// assignment lines: DEVICE holds more than one value and is resolved from
// MPN_LIST.
enum class BoardMakefileShape {
    // As many devices as the lines hold, none of them theirs: every value on
    // the lines goes, and MPN_LIST's come in.
    StaleDevices,
    // One device: every ADDITIONAL_DEVICES line goes.
    OneDevice,
};

// A bsp.mk of that shape whose MPN_LIST begins with `firstDevice`.
QByteArray boardMakefileText(BoardMakefileShape shape, const BoardMakefileKnobs &knobs,
                             const QByteArray &firstDevice = "m0");

} // namespace lvxtest
