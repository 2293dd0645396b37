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
