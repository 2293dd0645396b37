// A tool's description file read as the tools scan reads it: the first
// byte picks "props.json" (one tool: core, then "opt") or "lvxprops.json"
// (the list of description files), the rest is the file. A tool is read or
// the failure reported (but for a file of an empty object), nothing is
// thrown, and a list names absolute paths.

#include "fuzz/fuzzcheck.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/tools/toolpropsreader.h"
#include "queryapi/tools/toolscanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString propsPath;
QString listPath;

void writeInput(const QString &path, const uint8_t *data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    // A tool folder with a program file for "opt" entries to name.
    const QDir tool(scratch.filePath(QStringLiteral("tool")));
    if (!tool.mkpath(QStringLiteral("bin")))
        std::abort();
    static const uint8_t program[] = "#!/bin/sh\n";
    writeInput(tool.filePath(QStringLiteral("bin/run")), program, sizeof program - 1);
    propsPath = tool.filePath(QStringLiteral("props.json"));
    listPath = scratch.filePath(QStringLiteral("lvxprops.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    Logger logger;
    QueryAPIErrorList errors;
    if (data[0] & 1) {
        ToolPropsReader reader(logger, errors, QString());
        writeInput(listPath, data + 1, size - 1);
        for (const QString &path : reader.readPropFilesList(listPath))
            LVX_FUZZ_CHECK(QFileInfo(path).isAbsolute());
        return 0;
    }
    writeInput(propsPath, data + 1, size - 1);
    ToolScanner scanner(logger, errors, std::make_shared<ToolDb>(), QString());
    QList<std::shared_ptr<Tool>> tools;
    const bool ok = scanner.processTool(propsPath, ToolOrigin{}, tools);
    LVX_FUZZ_CHECK(ok == (tools.size() == 1));
    // A file of an empty object is no tool, and not worth a report.
    const QJsonDocument document = QJsonDocument::fromJson(lvxfuzz::bytes(data + 1, size - 1));
    const bool emptyObject = document.isObject() && document.object().isEmpty();
    LVX_FUZZ_CHECK(ok || !errors.isEmpty() || emptyObject);
    return 0;
}
