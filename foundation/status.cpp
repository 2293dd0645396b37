/*
 * Builds status values from messages, exceptions and query error lists. Failures made without an
 * explicit code get -1, and success is a single shared object.
 */
#include "foundation/status.h"

#include "queryapi/queryapierror.h"

namespace norda::config_toolkit {

const ZvStatus &successStatus()
{
    // Created on the first call and kept until the program ends, so callers may hold the
    // reference.
    static const ZvStatus success(0, QStringLiteral("Success!"));
    return success;
}

ZvStatus failureStatus(QString message)
{
    return ZvStatus(-1, std::move(message));
}

ZvStatus failureStatus(const QString &format, const QString &argument)
{
    return ZvStatus(-1, format.arg(argument));
}

ZvStatus failureStatus(const QString &format, const QString &first, const QString &second)
{
    return ZvStatus(-1, format.arg(first, second));
}

ZvStatus statusFromException(const std::exception &exception)
{
    return statusFromException(-1, exception);
}

ZvStatus statusFromException(int code, const std::exception &exception)
{
    return ZvStatus(code, QString::fromUtf8(exception.what()));
}

ZvStatus statusFromErrors(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors)
{
    using varentek::lvx::lvxqueryapi::LoggingLevels;
    QString text;
    for (const varentek::lvx::lvxqueryapi::QueryAPIError &error : errors) {
        if (error.level() != LoggingLevels::ERROR && error.level() != LoggingLevels::FATAL)
            continue;
        text += error.messageLines().join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    // Every ERROR or FATAL entry adds at least its line feed, so an empty text proves there was
    // none; a list of mere warnings is a success.
    if (text.isEmpty())
        return successStatus();
    return ZvStatus(-1, text);
}

} // namespace norda::config_toolkit
