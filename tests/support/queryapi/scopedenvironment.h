#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lvxtest {

// Sets and removes environment variables for one test and puts every one of
// them back as it was when the object goes away.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();

    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const char *name, const QString &value);
    // As the system holds it: bytes that need not be text.
    void setBytes(const char *name, const QByteArray &value);
    void unset(const char *name);

private:
    void remember(const char *name);

    struct Saved
    {
        QByteArray name;
        std::optional<QByteArray> value;
    };
    QList<Saved> m_saved;
};

} // namespace lvxtest
