#pragma once

// TEMPORARY: stand-ins for foundation and toolkit helpers that have not landed
// yet (status record, result-or-error, identifier maker, location ranges and
// the "development" logging category). Replace each by the shared helper once
// it exists, and delete this file; nothing outside expr/ may include it.

#include <QLoggingCategory>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace norda::config_toolkit::expressions::detail {

struct ZvStatus
{
    int code = 0;
    QString message;
};

const ZvStatus& successStatus();
ZvStatus failureStatus(QString message);

template<typename T>
class ZvResultOrError
{
public:
    ZvResultOrError(ZvStatus status, T value)
        : m_status(std::move(status))
        , m_value(std::move(value))
    {
    }
    explicit ZvResultOrError(ZvStatus failure)
        : m_status(std::move(failure))
    {
    }

    const ZvStatus& status() const { return m_status; }
    bool hasValue() const { return m_value.has_value(); }
    const T& value() const
    {
        if (!m_value)
            throw std::runtime_error(m_status.message.toStdString());
        return *m_value;
    }

private:
    ZvStatus m_status;
    std::optional<T> m_value;
};

// Letters and digits kept, other runs between them become one "_", a
// leading digit gets a "_", an empty result is "_".
QString toIdentifier(const QString& text);

// "a,d[0:2]" -> a, d[0], d[1], d[2].
std::vector<QString> parseLocationRange(const QString& text);

const QLoggingCategory& developmentLoggingCategory();

} // namespace norda::config_toolkit::expressions::detail
