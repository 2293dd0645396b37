#pragma once

#include <QDir>
#include <QMap>
#include <QString>

#include <map>

namespace norda::config_toolkit::devicedb {

// Orders parameter names without regard to letter case.
struct ZvCaseInsensitiveLess
{
    bool operator()(const QString &a, const QString &b) const
    {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};

// The merged parameters of a device, module or module component.
struct ZvDcParameters
{
    // Names differing only in case are one entry, spelled as first inserted.
    std::map<QString, QString, ZvCaseInsensitiveLess> values;
    // Exposed key id -> parameter name; ids compare with case.
    QMap<QString, QString> exposedKeys;

    void setExposedKey(const QString &id, const QString &parameterName) { exposedKeys.insert(id, parameterName); }

    friend bool operator==(const ZvDcParameters &, const ZvDcParameters &) = default;
};

// What the availability checks read: a parameters record's values.
using ZvDcParameterMap = std::map<QString, QString, ZvCaseInsensitiveLess>;

// A part of the catalog: a device, a module or an external memory, by the
// name the catalog holds it under and its folder in the library.
class ZvDcPart
{
public:
    ZvDcPart(QString name, const QDir &dir);
    virtual ~ZvDcPart();
    ZvDcPart(const ZvDcPart &) = delete;
    ZvDcPart &operator=(const ZvDcPart &) = delete;

    const QString &name() const { return m_name; }
    const QDir &dir() const { return m_dir; }

    virtual bool isVisible() const = 0;
    virtual bool isObsolete() const = 0;
    // The part that replaces this one, or empty.
    virtual QString nextBestAlternativePart() const = 0;

private:
    QString m_name;
    QDir m_dir;
};

// Availability from PartAvailability and Next_Best_Alt_Part: a part without
// PartAvailability is obsolete and hidden; one that names a replacement is
// obsolete whatever its availability says.
bool partIsObsolete(const ZvDcParameterMap &parameters);
bool partIsVisible(const ZvDcParameterMap &parameters);
// Next_Best_Alt_Part unless absent or "None" (any case); otherwise empty.
QString partNextBestAlternative(const ZvDcParameterMap &parameters);

} // namespace norda::config_toolkit::devicedb
