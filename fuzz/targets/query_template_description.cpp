// The query library's board template description read from a props.json,
// with the file list it names, then evaluated for a device. The input is the
// description, a line "----", then the file list. Both steps throw
// std::runtime_error on bad input and nothing else; what evaluates lies
// inside the template folder and the package.

#include "fuzz/fuzzcheck.h"
#include "queryapi/bsp/bsptemplatejson.h"
#include "queryapi/contentpathcheck.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using varentek::lvx::lvxqueryapi::TemplateJson;

namespace {

void writeQueryTemplateScratch(const QString &name, const QByteArray &bytes)
{
    QFile file(lvxfuzz::scratchFolder().filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
}

bool staysInsideTemplate(const QHash<QString, QString> &files)
{
    const QString base = QDir(lvxfuzz::scratchFolder().path()).absolutePath() + QLatin1Char('/');
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!it.value().startsWith(base) || QDir::isAbsolutePath(it.key())
            || !varentek::lvx::lvxqueryapi::staysInsideBase(it.key())) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = lvxfuzz::bytes(data, size);
    const qsizetype split = input.indexOf("\n----\n");
    writeQueryTemplateScratch(QStringLiteral("props.json"), split < 0 ? input : input.left(split));
    writeQueryTemplateScratch(QStringLiteral("files.txt"), split < 0 ? QByteArray() : input.mid(split + 6));
    try {
        const TemplateJson description(lvxfuzz::scratchFolder().filePath(QStringLiteral("props.json")));
        LVX_FUZZ_CHECK(description.root() != nullptr);
        for (const auto &choices : {description.componentSets(), description.defineSets()}) {
            for (const QList<TemplateJson::Choice> &set : choices) {
                for (const TemplateJson::Choice &choice : set) {
                    for (const TemplateJson::Option &option : choice.options)
                        LVX_FUZZ_CHECK(staysInsideTemplate(option.files));
                }
            }
        }
        const TemplateJson::Evaluation evaluation =
            description.evaluate({{QStringLiteral("CORE"), QStringLiteral("CM4")}});
        LVX_FUZZ_CHECK(staysInsideTemplate(evaluation.files) && staysInsideTemplate(evaluation.filesInit));
    } catch (const std::runtime_error &) {
        // The documented failure of both steps.
    }
    return 0;
}
