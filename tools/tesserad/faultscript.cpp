/*
 * Turns the comma-separated fault list into a FaultScript by testing each trimmed item against the
 * plain switches first, then the faults that carry a value. The first bad item ends the parse with
 * a failure, so a caller never gets a script with only some of the requested faults set.
 */
#include "tools/tesserad/faultscript.h"

#include <QStringList>

namespace lvx::standin {

Result<FaultScript> FaultScript::parse(const QString& text)
{
    FaultScript script;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& rawItem : items) {
        const QString item = rawItem.trimmed();
        if (item.isEmpty())
            continue;
        // Splits at the first equals sign only, so "break-on=a=b" has the value "a=b". Spaces
        // around the sign stay: "exit =3" gives the name "exit ", which is unknown.
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? item : item.left(equals);
        const QString value = equals < 0 ? QString() : item.mid(equals + 1);
        // Kept apart from the value because "no-lock=" has an empty value yet must be refused like
        // "no-lock=1".
        const bool hasValue = equals >= 0;

        bool* flag = nullptr;
        if (name == u"refuse-save")
            flag = &script.refuseSave;
        else if (name == u"fail-codegen")
            flag = &script.failCodeGeneration;
        else if (name == u"fail-update")
            flag = &script.failPersonalityUpdate;
        else if (name == u"refuse-edit")
            flag = &script.refuseEditPermission;
        else if (name == u"no-lock")
            flag = &script.skipLockFile;
        else if (name == u"stall-save")
            flag = &script.stallSave;
        else if (name == u"stall-create")
            flag = &script.stallCreate;

        if (flag) {
            if (hasValue)
                return Result<FaultScript>::failure(QStringLiteral("fault \"%1\" takes no value").arg(name));
            *flag = true;
        } else if (name == u"break-on" || name == u"silent-on" || name == u"break-after") {
            if (value.isEmpty())
                return Result<FaultScript>::failure(QStringLiteral("fault \"%1\" needs a call name").arg(name));
            QStringList& calls = name == u"break-on"    ? script.breakOnCalls
                                 : name == u"silent-on" ? script.silentOnCalls
                                                        : script.breakAfterCalls;
            // Repeated items add up here, duplicates included, while a repeated "exit" keeps its
            // last code.
            calls.append(value);
        } else if (name == u"exit") {
            bool isNumber = false;
            const int code = value.toInt(&isNumber);
            // A bare "exit" fails here too, since its missing value is no number; 255 passes and
            // 256 does not.
            if (!isNumber || code < 0 || code > 255)
                return Result<FaultScript>::failure(
                    QStringLiteral("fault \"exit\" needs an exit code from 0 to 255, not \"%1\"").arg(value));
            script.exitCode = code;
        } else {
            return Result<FaultScript>::failure(QStringLiteral("unknown fault \"%1\"").arg(name));
        }
    }
    return Result<FaultScript>::success(script);
}

} // namespace lvx::standin
