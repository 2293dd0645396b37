/*
 * Holds the variables that make prints for get_app_info under their current names, and stores them
 * in and restores them from the cache file. Names that come from outside go through setVariable(),
 * which renames legacy ones and drops those the vocabulary does not know, so the queries look for
 * current names alone. Cache text starts with the file's own path, and reading it back succeeds
 * only at that same path. applyDefaults() fills in what is absent, which changes the answers of
 * the missing-name queries and of componentsEnabled().
 */
#include "queryapi/app/appprojectdataset.h"

#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSet>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString dataSetTypeName = QStringLiteral("LVX_TYPE");
const QString dataSetApplicationType = QStringLiteral("APPLICATION");
const QString dataSetProjectType = QStringLiteral("PROJECT");
// Counts as a project in isProject(); AppLoader looks for such a project in the application folder
// itself.
const QString dataSetCombinedType = QStringLiteral("COMBINED");

// The names make prints for get_app_info, the renames of older build systems
// and the defaults. Built once, read-only afterwards.
struct AppInfoVocabulary
{
    QStringList applicationList;
    QStringList projectList;
    QStringList optionalList;
    QSet<QString> known;
    QMap<QString, QString> legacyToCurrent;
    // Current names whose legacy value is kept when make prints both.
    QSet<QString> legacyValueWins;
    // In table order.
    QList<std::pair<QString, QString>> defaults;
};

// A function-local static: the tables are built on the first call, and the language makes that
// first call safe when several threads arrive together.
const AppInfoVocabulary &appInfoVocabulary()
{
    static const AppInfoVocabulary tables = [] {
        AppInfoVocabulary v;
        v.applicationList = {QStringLiteral("LVX_TYPE"), QStringLiteral("LVX_PROJECTS"), QStringLiteral("LVX_QUERY"),
                             QStringLiteral("LVX_TOOLS_DIR"), QStringLiteral("LVX_BUILD_SUPPORT")};
        v.projectList = {QStringLiteral("LVX_TOOLS_MAKE"),
                         QStringLiteral("LVX_DEVICE"),
                         QStringLiteral("LVX_ADDITIONAL_DEVICES"),
                         QStringLiteral("LVX_SEARCH"),
                         QStringLiteral("LVX_TARGET"),
                         QStringLiteral("LVX_APP_NAME"),
                         QStringLiteral("LVX_LIBS"),
                         QStringLiteral("LVX_DEPS"),
                         QStringLiteral("LVX_WKS_SHARED_NAME"),
                         QStringLiteral("LVX_WKS_SHARED_DIR"),
                         QStringLiteral("LVX_FLOW_VERSION"),
                         QStringLiteral("LVX_TOOLS_DIR"),
                         QStringLiteral("LVX_IGNORE_EARLY_ACCESS_PACKS"),
                         QStringLiteral("LVX_CORE_TYPE"),
                         QStringLiteral("LVX_CORE_NAME"),
                         QStringLiteral("LVX_CORE_CONFIG"),
                         QStringLiteral("LVX_BUILD_SUPPORT"),
                         QStringLiteral("LVX_GLOBAL_DIR"),
                         QStringLiteral("LVX_APP_PATH"),
                         QStringLiteral("LVX_DEVICE_PROGRAM_IDS")};
        v.optionalList = {QStringLiteral("LVX_TOOLCHAIN"),
                          QStringLiteral("LVX_COMPONENTS"),
                          QStringLiteral("LVX_CONFIG"),
                          QStringLiteral("LVX_DISABLED_COMPONENTS"),
                          QStringLiteral("LVX_IGNORE"),
                          QStringLiteral("LVX_GIT_CLONE_EXTRA_ARGS"),
                          QStringLiteral("LVX_DEVICESUPPORT_SEARCH_PATH"),
                          QStringLiteral("LVX_MPN_LIST"),
                          QStringLiteral("LVX_APPINFO_DEPENDENCIES"),
                          QStringLiteral("LVX_BUILD_LOCATION"),
                          QStringLiteral("LVX_SKIP_CODE_GEN")};
        // Names that stand in two lists, such as LVX_TOOLS_DIR, fall together in the set. A name
        // missing from all three lists is dropped by setVariable(), so a new variable has to be
        // added to one of them.
        for (const QStringList *list : {&v.applicationList, &v.projectList, &v.optionalList})
            for (const QString &name : *list)
                v.known.insert(name);

        struct LegacyRow
        {
            const char *legacy;
            const char *current;
            bool legacyWins;
        };
        const LegacyRow legacyRows[] = {
            {"ZV_TOOLS_PATH", "LVX_TOOLS_DIR", false},
            {"TARGET_DEVICE", "LVX_DEVICE", true},
            {"ADDITIONAL_DEVICES", "LVX_ADDITIONAL_DEVICES", false},
            {"SEARCH", "LVX_SEARCH", true},
            {"TARGET", "LVX_TARGET", true},
            {"APP_NAME", "LVX_APP_NAME", false},
            {"ZV_GETLIBS_PATH", "LVX_LIBS", false},
            {"ZV_GETLIBS_DEPS_PATH", "LVX_DEPS", false},
            {"ZV_GETLIBS_SHARED_NAME", "LVX_WKS_SHARED_NAME", false},
            {"ZV_GETLIBS_SHARED_PATH", "LVX_WKS_SHARED_DIR", false},
            {"FLOW_VERSION", "LVX_FLOW_VERSION", false},
            {"ZV_GETLIBS_GLOBAL_PATH", "LVX_GLOBAL_DIR", false},
            {"ZV_APP_PATH", "LVX_APP_PATH", false},
            {"ZV_SUPPORTED_TOOL_TYPES", "LVX_DEVICE_PROGRAM_IDS", false},
            {"TOOLCHAIN", "LVX_TOOLCHAIN", true},
            {"COMPONENTS", "LVX_COMPONENTS", false},
            // No D before the underscore: the name older build systems print.
            {"DISABLE_COMPONENTS", "LVX_DISABLED_COMPONENTS", false},
            {"ZV_IGNORE", "LVX_IGNORE", false},
            {"ZV_DEVICESUPPORT_SEARCH_PATH", "LVX_DEVICESUPPORT_SEARCH_PATH", false},
        };
        // Each current name needs its place in the lists above too, because setVariable() checks
        // the name after renaming it.
        for (const LegacyRow &row : legacyRows) {
            v.legacyToCurrent.insert(QString::fromLatin1(row.legacy), QString::fromLatin1(row.current));
            if (row.legacyWins)
                v.legacyValueWins.insert(QString::fromLatin1(row.current));
        }

        // LVX_CONFIG is not here: its default depends on the process environment and is worked out
        // in applyDefaults().
        v.defaults = {
            {QStringLiteral("LVX_BUILD_SUPPORT"), QStringLiteral("UNKNOWN")},
            {QStringLiteral("LVX_TOOLS_MAKE"), QStringLiteral("FALSE")},
            {QStringLiteral("LVX_ADDITIONAL_DEVICES"), QString()},
            {QStringLiteral("LVX_FLOW_VERSION"), QStringLiteral("1")},
            {QStringLiteral("LVX_IGNORE_EARLY_ACCESS_PACKS"), QStringLiteral("FALSE")},
            {QStringLiteral("LVX_CORE_TYPE"), QString()},
            {QStringLiteral("LVX_CORE_NAME"), QString()},
            {QStringLiteral("LVX_CORE_CONFIG"), QString()},
            {QStringLiteral("LVX_GLOBAL_DIR"), QString()},
            {QStringLiteral("LVX_APP_PATH"), QString()},
            {QStringLiteral("LVX_DEVICE_PROGRAM_IDS"), QString()},
        };
        return v;
    }();
    return tables;
}

// Tests for presence, not content: a name stored with an empty value is not missing. The result
// keeps the order of `names`.
QStringList missingAppInfoNames(const QStringList &names, const QMap<QString, QString> &values)
{
    QStringList missing;
    for (const QString &name : names)
        if (!values.contains(name))
            missing.append(name);
    return missing;
}

} // namespace

// Not part of the vocabulary, so setVariable() would drop it; readCacheText() picks it out first,
// and m_values cannot add a second path line to the cache text.
const QString &AppProjectDataSet::cachePathKey()
{
    static const QString key = QStringLiteral("LVX_CACHE_FULLPATH");
    return key;
}

const QString &AppProjectDataSet::cacheFileName()
{
    static const QString name = QStringLiteral(".lvxqueryapi");
    return name;
}

// Sets every name of the application list, so missingApplicationVariables() finds nothing missing
// in such a set, even where an argument was empty.
AppProjectDataSet::AppProjectDataSet(const QString &projects, const QString &toolsDir, const QString &buildSupport)
{
    setVariable(dataSetTypeName, dataSetApplicationType);
    setVariable(QStringLiteral("LVX_PROJECTS"), projects);
    setVariable(QStringLiteral("LVX_QUERY"), QStringLiteral("1"));
    setVariable(QStringLiteral("LVX_TOOLS_DIR"), toolsDir);
    setVariable(QStringLiteral("LVX_BUILD_SUPPORT"), buildSupport);
}

AppProjectDataSet::~AppProjectDataSet() = default;

// Looks up current names only, without the legacy renames of fromMakeOutput(). A name that `raw`
// lacks is stored with an empty value and so counts as present.
AppProjectDataSet AppProjectDataSet::fromRawVariables(const QMap<QString, QString> &raw)
{
    return AppProjectDataSet(raw.value(QStringLiteral("LVX_PROJECTS")), raw.value(QStringLiteral("LVX_TOOLS_DIR")),
                             raw.value(QStringLiteral("LVX_BUILD_SUPPORT")));
}

// Two passes settle what happens when make prints both names of a pair. With TARGET=A and
// LVX_TARGET=B, the current name loses, goes in first and is replaced by A; with APP_NAME=A and
// LVX_APP_NAME=B, the legacy name loses and B stays. One pass in map order would not do:
// ZV_TOOLS_PATH sorts after LVX_TOOLS_DIR and would replace it against the table.
AppProjectDataSet AppProjectDataSet::fromMakeOutput(const QMap<QString, QString> &raw)
{
    const AppInfoVocabulary &v = appInfoVocabulary();
    // The losing name of each row goes in first, so that the preferred one,
    // stored later, replaces it.
    const auto loses = [&v](const QString &name) {
        const auto legacy = v.legacyToCurrent.constFind(name);
        if (legacy != v.legacyToCurrent.constEnd())
            return !v.legacyValueWins.contains(*legacy);
        // A current name loses only if its row prefers the legacy value; names without a row go in
        // on the second pass.
        return v.legacyValueWins.contains(name);
    };
    AppProjectDataSet set;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it)
        if (loses(it.key()))
            set.setVariable(it.key(), it.value());
    for (auto it = raw.cbegin(); it != raw.cend(); ++it)
        if (!loses(it.key()))
            set.setVariable(it.key(), it.value());
    return set;
}

void AppProjectDataSet::setVariable(const QString &name, const QString &value)
{
    const AppInfoVocabulary &v = appInfoVocabulary();
    // Names without a legacy row stand for themselves.
    const QString current = v.legacyToCurrent.value(name, name);
    if (v.known.contains(current))
        m_values.insert(current, value);
}

// Takes the value unchecked; isTypeValid() tells whether it is one of the three known types.
void AppProjectDataSet::setType(const QString &value)
{
    m_values.insert(dataSetTypeName, value);
}

// Fills only names that are absent: an empty value that make printed stays empty. A name filled
// here is no longer reported as missing, so a caller that wants to know what make left out has to
// ask first.
void AppProjectDataSet::applyDefaults()
{
    for (const auto &[name, value] : appInfoVocabulary().defaults)
        if (!m_values.contains(name))
            m_values.insert(name, value);
    // Read at each call, not kept in the static tables, so a change of CONFIG during the run is
    // seen. A CONFIG that is set wins over "Debug".
    const QString config = QStringLiteral("LVX_CONFIG");
    if (!m_values.contains(config))
        m_values.insert(config, qEnvironmentVariableIsSet("CONFIG") ? qEnvironmentVariable("CONFIG")
                                                                    : QStringLiteral("Debug"));
    m_defaultsApplied = true;
}

// Decimal only: "12" gives 12, while "0x10" fails. An absent name reads as an empty string and
// fails too; `out` is written in either case and is 0 after a failure.
bool AppProjectDataSet::intValue(const QString &name, int &out) const
{
    bool ok = false;
    out = m_values.value(name).toInt(&ok, 10);
    return ok;
}

bool AppProjectDataSet::hasType() const
{
    return m_values.contains(dataSetTypeName);
}

bool AppProjectDataSet::isApplication() const
{
    return hasType() && m_values.value(dataSetTypeName) == dataSetApplicationType;
}

// COMBINED passes here but not in isApplication(), so the two are never true together.
bool AppProjectDataSet::isProject() const
{
    const QString type = m_values.value(dataSetTypeName);
    return hasType() && (type == dataSetProjectType || type == dataSetCombinedType);
}

// A set without a type is valid, since type-less output is handled too; a type outside the three
// known ones is not. The comparison is exact, so "application" fails.
bool AppProjectDataSet::isTypeValid() const
{
    return !hasType() || isApplication() || isProject();
}

// Without a type, the mere presence of LVX_COMPONENTS decides, also when it came in as COMPONENTS.
// With a type, the first letter of LVX_TOOLS_MAKE does: "FALSE" and "false" enable components,
// "TRUE" does not. An absent LVX_TOOLS_MAKE gives false before applyDefaults() and true after it,
// as its default is "FALSE".
bool AppProjectDataSet::componentsEnabled() const
{
    if (!hasType())
        return m_values.contains(QStringLiteral("LVX_COMPONENTS"));
    const QString toolsMake = m_values.value(QStringLiteral("LVX_TOOLS_MAKE"));
    return !toolsMake.isEmpty() && toolsMake.front().toLower() == QLatin1Char('f');
}

QStringList AppProjectDataSet::missingApplicationVariables() const
{
    return missingAppInfoNames(appInfoVocabulary().applicationList, m_values);
}

QStringList AppProjectDataSet::missingProjectVariables() const
{
    return missingAppInfoNames(appInfoVocabulary().projectList, m_values);
}

QMap<QString, QString> AppProjectDataSet::legacyNames()
{
    return appInfoVocabulary().legacyToCurrent;
}

// One name=value pair per line without any escaping, the form readCacheText() splits again. The
// map is sorted by name, so equal values and an equal path give the same bytes.
QByteArray AppProjectDataSet::cacheText(const QString &path) const
{
    QString text = cachePathKey() + QLatin1Char('=') + QFileInfo(path).absoluteFilePath() + QLatin1Char('\n');
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    return text.toUtf8();
}

WholeFileResult AppProjectDataSet::writeCache(const QString &path) const
{
    WholeFileOptions options;
    // The same cap that readCache() reads with.
    options.readCap = readcaps::stateFile;
    // The cache lies in the application's folder, which may be a clone.
    return writeWholeFileInTree(QFileInfo(path).dir(), path, cacheText(path), options);
}

QString AppProjectDataSet::cacheNotWrittenText(const QString &path, const WholeFileResult &result)
{
    return QStringLiteral("could not write the cache file '%1' (%2); the next load makes it again")
        .arg(path, result.cause);
}

// Closes the caller's device in every case. A short write counts as a failure; a device that is
// not a file is judged by the byte count alone.
bool AppProjectDataSet::writeTo(const QString &path, QIODevice &device) const
{
    const QByteArray text = cacheText(path);
    bool ok = device.write(text) == text.size();
    device.close();
    // A file device flushes on close and records a failure there.
    if (const auto *file = qobject_cast<QFileDevice *>(&device))
        ok = ok && file->error() == QFileDevice::NoError;
    return ok;
}

// Adds to the values already held, so it is meant for a fresh set.
bool AppProjectDataSet::readCache(const QString &path)
{
    // A cache that cannot be read, or is refused, counts as none: it is made again.
    const WholeFileRead read = readWholeFile(path, readcaps::stateFile);
    return read.ok() && readCacheText(path, read.bytes);
}

// Values are stored while the lines are read, before the path is judged: after a false result the
// set may be partly filled and must be thrown away. A name that appears twice keeps its last
// value.
bool AppProjectDataSet::readCacheText(const QString &path, const QByteArray &text)
{
    QString recordedPath;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Accepts text whose lines end in CR LF; the CR would otherwise become part of the value
        // and make the path comparison fail.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The first equals sign splits, so "LVX_SEARCH=a=b" gives the value "a=b". Lines without
        // one, such as the empty rest after the last line break, are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = line.left(equals);
        const QString value = line.mid(equals + 1);
        if (name == cachePathKey())
            recordedPath = value;
        else
            setVariable(name, value);
    }
    // A cache written in "/a/app" and copied along to "/b/app" still records the old folder and is
    // refused, as is text without a path line.
    return !recordedPath.isEmpty() && recordedPath == QFileInfo(path).absoluteFilePath();
}

// Builds the static tables right away, so that later calls only read them.
void AppProjectDataSet::appInfoKeyTable()
{
    (void)appInfoVocabulary();
    (void)cachePathKey();
}

} // namespace varentek::lvx::lvxqueryapi
