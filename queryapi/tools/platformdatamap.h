#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

// Values by key, either for every platform or for one named platform. Keys
// and platform names compare case-sensitively.
template <typename T>
class PlatformDataMap
{
public:
    virtual ~PlatformDataMap() = default;

    void set(const QString &key, const T &value) { m_common.insert(key, value); }

    void set(const QString &key, const T &value, const QString &platform)
    {
        QMap<QString, T> values = m_byPlatform.value(platform);
        values.insert(key, value);
        m_byPlatform.insert(platform, values);
    }

    // A value for every platform wins over one for the named platform; a
    // missing key gives the default value (empty text, JSON null).
    T value(const QString &key, const QString &platform) const
    {
        if (const auto it = m_common.constFind(key); it != m_common.constEnd())
            return *it;
        if (const auto platformIt = m_byPlatform.constFind(platform); platformIt != m_byPlatform.constEnd()) {
            if (const auto it = platformIt->constFind(key); it != platformIt->constEnd())
                return *it;
        }
        return T();
    }

    // The platform's own keys, then the common ones; a key in both is listed twice.
    QStringList keys(const QString &platform) const
    {
        return m_byPlatform.value(platform).keys() + m_common.keys();
    }

    bool contains(const QString &key, const QString &platform) const
    {
        if (m_common.contains(key))
            return true;
        const auto platformIt = m_byPlatform.constFind(platform);
        return platformIt != m_byPlatform.constEnd() && platformIt->contains(key);
    }

    const QMap<QString, T> &common() const { return m_common; }
    const QMap<QString, QMap<QString, T>> &byPlatform() const { return m_byPlatform; }

private:
    QMap<QString, T> m_common;
    QMap<QString, QMap<QString, T>> m_byPlatform;
};

} // namespace varentek::lvx::lvxqueryapi
