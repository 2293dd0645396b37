#include "boardmakefiles.h"

#include <charconv>

namespace lvxtest {

namespace {

// `count` names `prefix`<n> from `from` on, each after a blank; made without
// a block of memory each, so that a file of megabytes is made at once under
// the sanitizers too.
QByteArray names(const char *prefix, qsizetype from, qsizetype count)
{
    QByteArray list;
    char number[24];
    for (qsizetype n = from; n < from + count; ++n) {
        list += ' ';
        list += prefix;
        const std::to_chars_result written = std::to_chars(number, number + sizeof number, n);
        list.append(number, written.ptr - number);
    }
    return list;
}

// The share of `total` that part `index` of `parts` gets, the remainder to
// the first ones.
qsizetype share(qsizetype total, qsizetype parts, qsizetype index)
{
    return total / parts + (index < total % parts ? 1 : 0);
}

} // namespace

QByteArray boardMakefileText(BoardMakefileShape shape, const BoardMakefileKnobs &knobs, const QByteArray &firstDevice)
{
    const qsizetype listed = shape == BoardMakefileShape::StaleDevices ? knobs.values : 1;
    QByteArray text = "MPN_LIST:=" + firstDevice + names("m", 1, listed - 1) + '\n';
    qsizetype value = 0;
    qsizetype comment = 0;
    for (qsizetype line = 0; line < knobs.assignments; ++line) {
        for (qsizetype c = share(knobs.otherLines, knobs.assignments, line); c > 0; --c)
            text += "# note" + names("", comment++, 1) + '\n';
        const qsizetype count = share(knobs.values, knobs.assignments, line);
        const QByteArray values = names("v", value, count);
        if (line == 0)
            text += "DEVICE:=d0 d1" + values + '\n';
        else // no blank right after the operator, which would make an empty first value
            text += (line == 1 ? "ADDITIONAL_DEVICES:=" : "ADDITIONAL_DEVICES+=") + values.mid(1) + '\n';
        value += count;
    }
    return text;
}

} // namespace lvxtest
