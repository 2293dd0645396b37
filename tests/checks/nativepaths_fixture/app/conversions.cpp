// Each way around the one conversion between text and native paths, and
// forms that go through it or convert no file name.
#include <QString>
#include <filesystem>

void paths(const QString &name, const std::filesystem::path &path)
{
    std::filesystem::path wide = name.toStdWString();
    std::filesystem::path sixteen(name.toStdU16String());
    std::filesystem::path narrow(name.toStdString());
    std::filesystem::path assigned = name.toUtf8().toStdString();
    const QByteArray local = name.toLocal8Bit();
    const QString back = QString::fromStdString(path.string());
    const QString native = QString::fromUtf8(path.native().c_str());
    const std::wstring text = path.wstring();
    // "name.toStdWString()" in a comment or a literal is no conversion.
    const char *literal = "toLocal8Bit";
    std::filesystem::path good = toNativePath(name);
    const QString fine = fromNativePath(path);
    // Wide text that is no file name. nativepaths: allow
    const QString message = QString::fromStdWString(L"text");
}

// Qt's folders, decoded from the system's bytes, and the forms read as bytes.
void folders()
{
    const QString program = QCoreApplication::applicationDirPath();
    const QDir here = QDir::current();
    const QString herePath = QDir::currentPath();
    const QString home = QDir::homePath();
    const QDir homeDir = QDir::home();
    const std::optional<QString> fine = currentFolder().text();
    const std::optional<QString> own = applicationFolder().text();
    // "QDir::homePath()" in a comment or a literal is no folder.
    const char *literal = "QDir::currentPath()";
}

// More of Qt's decoded folders, and look-alikes that are none.
void moreFolders(const QString &relative)
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString temporary = QDir::tempPath();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString home = qEnvironmentVariable("HOME");
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME", "/tmp");
    const QString here = QDir().absolutePath();
    const QString dot = QDir(QStringLiteral(".")).canonicalPath();
    const QString info = QFileInfo(".").absoluteFilePath();
    const QString term = qEnvironmentVariable("TERM");
    const QString named = QDir(relative).absolutePath();
    const QString root = QDir("/opt").absolutePath();
    const QByteArray bytes = qgetenv("HOME");
    // nativepaths: allow (the variables were checked)
    const QString checked = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}
