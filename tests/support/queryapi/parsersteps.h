#pragma once

#include "queryapi/manifests/manifestparserbase.h"

#include <QObject>
#include <QRegularExpression>
#include <QStringList>

namespace lvxtest {

// Records the step signals of a manifest parser as lines
// "start <level> <text>", "finish <level> <text> <true|false>" and
// "verbose <level> <text>", in the order emitted.
class ParserSteps
{
public:
    explicit ParserSteps(varentek::lvx::lvxqueryapi::ManifestParserBase &parser)
    {
        using Base = varentek::lvx::lvxqueryapi::ManifestParserBase;
        QObject::connect(&parser, &Base::startStep, [this](int level, const QString &step) {
            lines.append(QStringLiteral("start %1 %2").arg(level).arg(step));
        });
        QObject::connect(&parser, &Base::finishStep,
                         [this](int level, const QString &step, bool success) {
                             lines.append(QStringLiteral("finish %1 %2 %3")
                                              .arg(level)
                                              .arg(step, success ? QStringLiteral("true")
                                                                 : QStringLiteral("false")));
                         });
        QObject::connect(&parser, &Base::verboseOutput, [this](int level, const QString &step) {
            lines.append(QStringLiteral("verbose %1 %2").arg(level).arg(step));
        });
    }

    // The lines of one kind ("start", "finish", "verbose").
    QStringList of(const QString &kind) const
    {
        return lines.filter(QRegularExpression(QStringLiteral("^") + kind + QLatin1Char(' ')));
    }

    QStringList lines;
};

} // namespace lvxtest
