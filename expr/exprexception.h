#pragma once

#include <QString>

#include <stdexcept>

namespace norda::config_toolkit::expressions {

// Thrown for operator type errors and bad built-in calls; the context chain
// and the parsed-expression cache turn it into an error value.
class ZvExprException : public std::runtime_error
{
public:
    explicit ZvExprException(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

} // namespace norda::config_toolkit::expressions
