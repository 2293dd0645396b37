#include "queryapi/app/getappinfooutput.h"

#include <QRegularExpression>

namespace varentek::lvx::lvxqueryapi {

QMap<QString, QString> parseGetAppInfoOutput(const QStringList &lines)
{
    // Unanchored: build systems may print a prefix before the name.
    static const QRegularExpression variableLine(QStringLiteral("([A-Za-z0-9_]+)=(.*)"));
    QMap<QString, QString> variables;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = variableLine.match(line);
        if (match.hasMatch())
            variables.insert(match.captured(1), match.captured(2).trimmed());
    }
    return variables;
}

} // namespace varentek::lvx::lvxqueryapi
