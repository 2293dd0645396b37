#pragma once

#include "queryapi/wholefilewrite.h"

#include <QMap>
#include <QString>
#include <QStringList>

class QIODevice;

namespace varentek::lvx::lvxqueryapi {

// The variables that `make get_app_info` printed for an application or one of
// its projects, by their current names. Knows the vocabulary: renames the
// names of older build systems, drops names it does not know, fills in the
// defaults and reads and writes the ".lvxqueryapi" cache file.
//
// A value type: copies share the map until one of them changes it.
class AppProjectDataSet
{
public:
    // The names of the first line of a cache file and of the file itself.
    static const QString &cachePathKey();
    static const QString &cacheFileName();

    AppProjectDataSet() = default;
    // The set of a multi-project application.
    AppProjectDataSet(const QString &projects, const QString &toolsDir, const QString &buildSupport);
    virtual ~AppProjectDataSet();

    AppProjectDataSet(const AppProjectDataSet &) = default;
    AppProjectDataSet &operator=(const AppProjectDataSet &) = default;

    // The application set made from the raw output of one make run.
    static AppProjectDataSet fromRawVariables(const QMap<QString, QString> &raw);
    // The raw output of one make run, fed in the order that keeps, for a row
    // printed under both names, the value its vocabulary row prefers. No
    // defaults are applied.
    static AppProjectDataSet fromMakeOutput(const QMap<QString, QString> &raw);

    // Stores under the current name; unknown names are dropped.
    void setVariable(const QString &name, const QString &value);
    void setType(const QString &value);
    void applyDefaults();

    bool contains(const QString &name) const { return m_values.contains(name); }
    QString value(const QString &name) const { return m_values.value(name); }
    bool intValue(const QString &name, int &out) const;
    const QMap<QString, QString> &variables() const { return m_values; }
    bool defaultsApplied() const { return m_defaultsApplied; }

    bool hasType() const;
    bool isApplication() const;
    bool isProject() const;
    bool isTypeValid() const;
    bool componentsEnabled() const;
    bool hasApplicationVariables() const { return missingApplicationVariables().isEmpty(); }
    QStringList missingApplicationVariables() const;
    bool hasProjectVariables() const { return missingProjectVariables().isEmpty(); }
    QStringList missingProjectVariables() const;

    // Legacy name -> current name.
    static QMap<QString, QString> legacyNames();

    // Writes the whole file or leaves the old one as it was: also when it
    // would be more than readCache() reads back, since a cache refused on
    // reading is only made again.
    WholeFileResult writeCache(const QString &path) const;
    // For the log: the cache at `path` was not written, and what that costs.
    static QString cacheNotWrittenText(const QString &path, const WholeFileResult &result);
    // Writes to an open device and closes it; false when a write failed.
    bool writeTo(const QString &path, QIODevice &device) const;
    // The cache text for `path`: the path line, then the variables by name.
    QByteArray cacheText(const QString &path) const;
    // Reads a cache file into this set; true when it records `path` itself.
    // The variables read stay in the set either way.
    bool readCache(const QString &path);
    // The same for the file's bytes.
    bool readCacheText(const QString &path, const QByteArray &text);

    // The vocabulary lives in function-local statics, made once on first use
    // whichever thread gets there first; this only makes sure it exists.
    static void appInfoKeyTable();

    friend bool operator==(const AppProjectDataSet &a, const AppProjectDataSet &b)
    {
        return a.m_defaultsApplied == b.m_defaultsApplied && a.m_values == b.m_values;
    }

private:
    bool m_defaultsApplied = false;
    QMap<QString, QString> m_values;
};

} // namespace varentek::lvx::lvxqueryapi
