// A board's bsp.mk read into lines and assignments. What is read writes back
// to the same lines and assignments, and after an edit every assignment
// record still points at the line it describes.

#include "fuzz/fuzzcheck.h"
#include "queryapi/bsp/bspmakefile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// An assignment left without values is written "NAME:=", which reads back
// as one empty value.
QStringList asRead(const QStringList &values)
{
    return values.isEmpty() ? QStringList{QString()} : values;
}

// Every record's line, read alone, is that very assignment.
bool recordsMatchLines(const BspMakefile &file)
{
    for (auto it = file.variables().cbegin(); it != file.variables().cend(); ++it) {
        for (const MakeAssignment &assignment : it.value()) {
            if (assignment.lineIndex < 0 || assignment.lineIndex >= file.lines().size())
                return false;
            const QString &text = file.lines().at(assignment.lineIndex);
            if (text.endsWith(QLatin1Char('\r')))
                continue; // read alone, its carriage return would end the line
            const BspMakefile line = BspMakefile::parse(text.toUtf8());
            const QList<MakeAssignment> parsed = line.variables().value(it.key());
            if (parsed.size() != 1 || parsed.first().op != assignment.op
                || parsed.first().values != asRead(assignment.values)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BspMakefile file = BspMakefile::parse(lvxfuzz::bytes(data, size));
    const QString problem = file.structureError();
    (void)file.mpnList();

    // A stray carriage return at the end of a line is kept as a byte, but
    // once a line feed follows it, it reads as part of the break: such lines
    // are carried, not compared.
    const bool strayCarriageReturn = std::any_of(file.lines().cbegin(), file.lines().cend(),
                                                 [](const QString &line) { return line.endsWith(QLatin1Char('\r')); });
    if (!strayCarriageReturn) {
        const BspMakefile again = BspMakefile::parse(file.toBytes());
        LVX_FUZZ_CHECK(again.lines() == file.lines());
        LVX_FUZZ_CHECK(again.variables() == file.variables());
        LVX_FUZZ_CHECK(again.structureError() == problem);
    }

    if (file.variables().isEmpty())
        return 0;
    const QString first = file.variables().firstKey();
    const QString last = file.variables().lastKey();
    file.setVariable(first, {QStringLiteral("v"), QStringLiteral("w")});
    file.appendVariableValues(QStringLiteral("ADDED"), {QStringLiteral("x")});
    file.setVariable(last, {});
    LVX_FUZZ_CHECK(!file.variables().contains(last));
    LVX_FUZZ_CHECK(recordsMatchLines(file));
    return 0;
}
