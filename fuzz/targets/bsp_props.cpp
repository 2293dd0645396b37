// A board support package's props.json read as the board's description
// reader reads it. A failed read says why and keeps nothing; a file that
// reads is written back whole and reads again with the same sections.

#include "fuzz/fuzzcheck.h"
#include "queryapi/bsp/bspjson.h"
#include "queryapi/queryapierror.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString propsPath;

// Every getter's answer as one text.
QString sections(BspJson &json)
{
    QStringList capabilities, ignoreDirs;
    QVariantMap chips, props;
    QString deps, id, version, rejectedId, rejectedVersion;
    QStringList parts;
    parts << QString::number(json.props(props)) << QString::number(props.size());
    parts << QString::number(json.capabilities(capabilities)) << capabilities.join(QChar(1));
    parts << QString::number(json.ignoreDirs(ignoreDirs)) << ignoreDirs.join(QChar(1));
    parts << QString::number(json.chips(chips)) << QStringList(chips.keys()).join(QChar(1));
    parts << QString::number(json.depsDir(deps)) << deps;
    parts << QString::number(json.templateIdentity(id, version)) << id << version;
    json.rejectedTemplate(rejectedId, rejectedVersion);
    parts << rejectedId << rejectedVersion;
    return parts.join(QChar(2));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    propsPath = lvxfuzz::scratchFolder().filePath(QStringLiteral("props.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(propsPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(lvxfuzz::bytes(data, size));
    }
    QueryAPIErrorList errors;
    BspJson json(&errors);
    if (!json.read(propsPath)) {
        LVX_FUZZ_CHECK(errors.size() == 1 && errors.first().isError());
        return 0;
    }
    LVX_FUZZ_CHECK(errors.isEmpty());
    const QString before = sections(json);
    LVX_FUZZ_CHECK(json.write());

    QueryAPIErrorList againErrors;
    BspJson again(&againErrors);
    LVX_FUZZ_CHECK(again.read(propsPath));
    LVX_FUZZ_CHECK(sections(again) == before);
    return 0;
}
