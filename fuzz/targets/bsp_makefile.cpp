// A board's bsp.mk read into lines and assignments. What is read writes back
// to the same lines and assignments, and after an edit every assignment
// record still points at the line it describes.

#include "fuzz/fuzzcheck.h"
#include "queryapi/bsp/bspmakefile.h"

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Every record's line, read alone, is that very assignment.
bool recordsMatchLines(const BspMakefile &file)
{
    for (auto it = file.variables().cbegin(); it != file.variables().cend(); ++it) {
        for (const MakeAssignment &assignment : it.value()) {
            if (assignment.lineIndex < 0 || assignment.lineIndex >= file.lines().size())
                return false;
            const BspMakefile line = BspMakefile::parse(file.lines().at(assignment.lineIndex).toUtf8());
            const QList<MakeAssignment> parsed = line.variables().value(it.key());
            if (parsed.size() != 1 || parsed.first().op != assignment.op
                || parsed.first().values != assignment.values) {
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

    const BspMakefile again = BspMakefile::parse(file.toBytes());
    LVX_FUZZ_CHECK(again.lines() == file.lines());
    LVX_FUZZ_CHECK(again.variables() == file.variables());
    LVX_FUZZ_CHECK(again.structureError() == problem);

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
