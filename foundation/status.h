#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace varentek::lvx::lvxqueryapi {
class QueryAPIErrorList;
}

namespace norda::config_toolkit {

// The outcome of a fallible configurator operation. Code 0 is success and
// nothing else is; the configurator's own failures use -1 and a sentence
// meant for the user.
class ZvStatus
{
public:
    ZvStatus(int code, QString message)
        : m_code(code)
        , m_message(std::move(message))
    {}

    int code() const { return m_code; }
    const QString &message() const { return m_message; }
    bool isSuccess() const { return m_code == 0; }

private:
    int m_code;
    QString m_message;
};

// The one shared success value {0, "Success!"}.
const ZvStatus &successStatus();

ZvStatus failureStatus(QString message);
ZvStatus failureStatus(const QString &format, const QString &argument);
// Both markers are filled in one pass: a %2 inside the first argument stays.
ZvStatus failureStatus(const QString &format, const QString &first, const QString &second);

ZvStatus statusFromException(const std::exception &exception);
ZvStatus statusFromException(int code, const std::exception &exception);

// Success unless the list holds ERROR or FATAL entries; otherwise -1 and one
// block of prefixed message lines per such entry, each ending in a line feed.
ZvStatus statusFromErrors(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);

} // namespace norda::config_toolkit
