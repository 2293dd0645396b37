/*
 * Works out where content, tools and help pages lie on this machine, and takes short names out of
 * URLs, pages and folder names. Paths come from a setting or the environment first, with places
 * below the user's dot directory as the fallback for the content paths. These are free functions
 * that can be called in no special order. What lasts between calls is the default paths, the
 * compiled expressions and one process-wide flag. A lookup that finds nothing answers with an
 * empty string or a plain fallback, not an error.
 */
#include "queryapi/contentlocations.h"

#include "queryapi/app/appprojectdataset.h"
#include "queryapi/nativepath.h"
#include "queryapi/platform.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/tool.h"
#include "queryapi/wholefileread.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString inUserDotDir(const char *name)
{
    return QFileInfo(userDotDir(), QString::fromLatin1(name)).absoluteFilePath();
}

// Null settings and a stored empty text both count as unset, so a caller gets the fallback and
// cannot tell which case it was.
QString settingOrDefault(const std::shared_ptr<ISettings> &settings, int id, const QString &fallback)
{
    const QString text = settings ? settings->value(id).toString() : QString();
    return text.isEmpty() ? fallback : text;
}

// The expression is not anchored: "my_tools_1.2_b" matches too, with 1 and 2 captured. Both the
// folder scan and the version comparison use it, so they accept the same names.
const QRegularExpression &toolsNameExpression()
{
    static const QRegularExpression expression(QStringLiteral("tools_([0-9]+)\\.([0-9]+)"));
    return expression;
}

bool processFlag = false;

} // namespace

QString defaultGlobalContentDir()
{
    // Worked out on the first call and kept until the process ends; a dot directory that changes
    // later is not noticed.
    static const QString path = inUserDotDir("global");
    return path;
}

QString defaultLocalContentDir()
{
    static const QString path = inUserDotDir("lcs");
    return path;
}

QString defaultManifestLocPath()
{
    static const QString path = inUserDotDir("manifest.loc");
    return path;
}

QString offlineContentPath()
{
    // Read anew on each call, unlike the default paths above, so a change of the variable takes
    // effect at once.
    const QString path = qEnvironmentVariable("ZV_GETLIBS_OFFLINE_PATH");
    return path.isEmpty() ? inUserDotDir("offline") : path;
}

QString globalContentPathSetting(std::shared_ptr<ISettings> settings)
{
    return settingOrDefault(settings, settingid::GlobalContentPath, defaultGlobalContentDir());
}

QString localContentPathSetting(std::shared_ptr<ISettings> settings)
{
    return settingOrDefault(settings, settingid::LocalContentPath, defaultLocalContentDir());
}

QString manifestLocPathSetting(std::shared_ptr<ISettings> settings)
{
    return settingOrDefault(settings, settingid::ManifestLocPath, defaultManifestLocPath());
}

QString toolsDirFromEnvironment()
{
    // Read as text, folders named in other bytes would be other folders.
    const QByteArray named = qgetenv("ZV_TOOLS_PATHS");
    if (!isTextName(named))
        return QString();
    // A space separates entries, so a path that contains one is taken as several. The first entry
    // that is an existing folder wins; doubled spaces only give empty parts, which are skipped.
    const QStringList parts = fromNativeBytes(named).split(QLatin1Char(' '));
    for (const QString &part : parts) {
        const QString path = part.trimmed();
        if (!path.isEmpty() && QFileInfo(path).isDir())
            return QDir::cleanPath(path);
    }
    return QString();
}

QString newestToolsDir()
{
    const QDir installDir = commonInstallDir();
    QStringList names;
    for (const QString &name : installDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                     QDir::Unsorted)) {
        if (toolsNameExpression().match(name).hasMatch())
            names.append(name);
    }
    // Without this check the empty name would resolve to the install folder itself.
    if (names.isEmpty())
        return QString();
    return installDir.absoluteFilePath(newestToolsVersionName(names));
}

QString newestToolsVersionName(const QStringList &names)
{
    QString best;
    qint64 bestMajor = -1;
    qint64 bestMinor = -1;
    for (const QString &name : names) {
        const QRegularExpressionMatch match = toolsNameExpression().match(name);
        if (!match.hasMatch())
            continue;
        // Compared as numbers, since as text "tools_2.9" would beat "tools_2.10". The bests start
        // at -1 so that even "tools_0.0" is taken, and of equal versions the first one stays.
        const qint64 major = match.captured(1).toLongLong();
        const qint64 minor = match.captured(2).toLongLong();
        if (major > bestMajor || (major == bestMajor && minor > bestMinor)) {
            best = name;
            bestMajor = major;
            bestMinor = minor;
        }
    }
    return best;
}

// Reports true only on a positive sign of staleness. A cache that cannot be read gives false, so
// that answer does not prove a usable cache exists.
bool isGetAppInfoCacheInvalid(const QString &cacheFile)
{
    if (!qEnvironmentVariableIsEmpty("LVX__GAI_CACHE_INVALID"))
        return true;
    AppProjectDataSet cached;
    if (!cached.readCache(cacheFile))
        return false;
    // Older build systems read these names from the environment, so a value
    // set there changes what make would print.
    const QMap<QString, QString> legacyNames = AppProjectDataSet::legacyNames();
    // The key is the environment variable, the value the name the cache holds it under. An unset
    // or empty variable says nothing against the cache.
    for (auto it = legacyNames.cbegin(); it != legacyNames.cend(); ++it) {
        const QString value = qEnvironmentVariable(it.key().toUtf8().constData());
        if (!value.isEmpty() && value != cached.value(it.value()))
            return true;
    }
    return false;
}

QString toolHelpLocation(const QString &toolId, std::shared_ptr<IToolDb> toolDb)
{
    if (!toolDb)
        return QString();
    const std::shared_ptr<Tool> tool = toolDb->findToolById(toolId);
    if (!tool)
        return QString();
    // The type alone is not enough: the location must also contain the tool id, case included. The
    // first such entry wins.
    for (const DocumentationEntry &entry : tool->documentation()) {
        if (entry.type() == QLatin1String("help") && entry.location().contains(toolId))
            return entry.location();
    }
    return QString();
}

// Gives the page's title, or its file name when no line holds a whole title element. A redirect
// discards the title found so far and answers for the target page instead.
QString parseRedirectHtml(const QString &path, bool followRedirect)
{
    const QFileInfo page(path);
    QString result = page.fileName();
    // A page that is refused gives its file name, as one that cannot be read.
    const WholeFileRead read = readWholeFile(path, readcaps::plainText);
    if (!read.ok())
        return result;

    static const QRegularExpression title(QStringLiteral("<title>(.*)</title>"));
    static const QRegularExpression location(QStringLiteral("location='(.*)'"));
    for (const QString &line : textLines(read.bytes)) {
        const QRegularExpressionMatch titleMatch = title.match(line);
        if (titleMatch.hasMatch())
            result = titleMatch.captured(1);
        if (!followRedirect)
            continue;
        const QRegularExpressionMatch locationMatch = location.match(line);
        // The target is resolved against this page's folder. Passing false limits the walk to one
        // hop, so pages that redirect to each other cannot recurse forever.
        if (locationMatch.hasMatch())
            return parseRedirectHtml(page.absoluteDir().filePath(locationMatch.captured(1)), false);
    }
    return result;
}

QString precedenceName(int precedence)
{
    switch (precedence) {
    case 0:
        return QStringLiteral("System");
    case 1:
        return QStringLiteral("Pack");
    case 2:
        return QStringLiteral("Local");
    default:
        return QStringLiteral("Unknown");
    }
}

QString repoNameFromUrl(const QUrl &url)
{
    if (url.scheme() == QLatin1String("lvx")) {
        // Drops four characters of the fragment, then one leading "//": "abcd//name" gives "name",
        // and so does "abcdname".
        QString name = url.fragment(QUrl::FullyDecoded).mid(4);
        if (name.startsWith(QLatin1String("//")))
            name.remove(0, 2);
        return name;
    }
    QString path = url.path(QUrl::FullyDecoded);
    // Trailing slashes must go before the ".git" test, or the suffix would not be seen:
    // "/a/b.git/" becomes "/a/b.git", then "/a/b", and "b" is returned.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QLatin1String(".git")))
        path.chop(4);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QUrl urlFromLocation(const QString &text, const QDir &base)
{
    const QString location = text.trimmed();
    if (location.startsWith(QLatin1String("http:")) || location.startsWith(QLatin1String("https:")))
        return QUrl(location, QUrl::TolerantMode);
    QString path = location;
    if (path.startsWith(QLatin1String("file://")))
        path = QUrl(path).toLocalFile();
    // An absolute path ignores the base; a relative one is resolved against it.
    return QUrl::fromLocalFile(QFileInfo(base, path).absoluteFilePath());
}

const QString &boardFolderPrefix()
{
    static const QString prefix = QStringLiteral("TARGET_");
    return prefix;
}

QString bspNameFromTargetDir(const QString &name)
{
    return name.startsWith(boardFolderPrefix()) ? name.mid(boardFolderPrefix().size()) : name;
}

// Sets the flag when a value is given and returns the current state either way; with no value it
// only reads. The flag starts out false.
bool processWideFlag(std::optional<bool> value)
{
    if (value)
        processFlag = *value;
    return processFlag;
}

} // namespace varentek::lvx::lvxqueryapi
