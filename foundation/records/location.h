#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace norda::config_toolkit {

// A place in the configuration that the user can be taken to: the owner of a
// notice, the target of an undo command.
class ZvLocation
{
public:
    virtual ~ZvLocation() = default;

    // The text shown to the user.
    virtual QString name() const = 0;
    // The texts that identify the place.
    virtual QStringList path() const = 0;
    // An independent copy of the same class.
    virtual std::unique_ptr<ZvLocation> clone() const = 0;
    virtual bool equals(const ZvLocation *other) const = 0;

protected:
    ZvLocation() = default;
    ZvLocation(const ZvLocation &) = default;
    ZvLocation &operator=(const ZvLocation &) = default;
};

// Equal when both are of the same most-derived class and the left one
// says it denotes the same place as the right one.
bool operator==(const ZvLocation &left, const ZvLocation &right);

// A location inside a device: four path texts (device, location and what the
// server adds) and a display name.
class ZvLocationInfoLocation : public ZvLocation
{
public:
    ZvLocationInfoLocation() = default;
    ZvLocationInfoLocation(QString path1, QString path2, QString path3, QString path4, QString name);
    ZvLocationInfoLocation(const ZvLocationInfoLocation &other);
    ZvLocationInfoLocation &operator=(const ZvLocationInfoLocation &) = default;

    QString name() const override;
    // Always the four path texts, empty ones included.
    QStringList path() const override;
    std::unique_ptr<ZvLocation> clone() const override;
    // Never equal to a location of another class.
    bool equals(const ZvLocation *other) const override;

private:
    QString m_path1;
    QString m_path2;
    QString m_path3;
    QString m_path4;
    QString m_name;
};

} // namespace norda::config_toolkit
