// A board template's description read as board creation reads it, with two
// file lists beside it, then evaluated for a device. Both throw
// std::runtime_error on bad input and nothing else; what evaluates names
// absolute sources inside the template only, the options' too.

#include "bsp/templatejson.h"
#include "fuzz/fuzzcheck.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace norda::config_toolkit;

namespace {

QString descriptionPath;

void writeScratchFile(const QString &name, const QByteArray &bytes)
{
    QFile file(lvxfuzz::scratchFolder().filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
}

bool allInside(const TemplateFileMap &files)
{
    const QString folder = QDir(lvxfuzz::scratchFolder().path()).absolutePath() + QLatin1Char('/');
    for (const QString &source : files) {
        if (!QDir::isAbsolutePath(source) || !QDir::cleanPath(source).startsWith(folder))
            return false;
    }
    return true;
}

bool optionsInside(const QList<TemplateQuestion> &questions)
{
    for (const TemplateQuestion &question : questions) {
        for (const TemplateQuestionOption &option : question.options) {
            if (!allInside(option.files))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    descriptionPath = lvxfuzz::scratchFolder().filePath(QStringLiteral("props.json"));
    writeScratchFile(QStringLiteral("files.txt"), "# sources\nsrc/`${CORE}`.c:core/`${CORE}`.c\ninc/a.h:a.h\n");
    writeScratchFile(QStringLiteral("option.txt"), "opt/`${1+2}`.c:opt.c\n");
    // Its first expansion writes a placeholder that leads out at the second.
    writeScratchFile(QStringLiteral("twostep.txt"), "`${\"`${\"}`\"../\".\"x.c\"`${\"}\"}``:x.c\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeScratchFile(QStringLiteral("props.json"), lvxfuzz::bytes(data, size));
    try {
        const TemplateJson description(descriptionPath);
        LVX_FUZZ_CHECK(description.root() != nullptr);
        const TemplateData evaluated =
            description.evaluateTemplateForDevice({{QStringLiteral("CORE"), QStringLiteral("CM4")},
                                                   {QStringLiteral("FLASH"), QStringLiteral("2048")}});
        LVX_FUZZ_CHECK(allInside(evaluated.files) && allInside(evaluated.initFiles));
        LVX_FUZZ_CHECK(optionsInside(evaluated.componentQuestions) && optionsInside(evaluated.defineQuestions));
    } catch (const std::runtime_error &) {
        // The documented failure of both steps.
    }
    return 0;
}
