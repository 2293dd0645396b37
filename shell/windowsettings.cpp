#include "shell/windowsettings.h"

#include "queryapi/platform.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace norda::config_toolkit {

QString windowSettingsApplicationName(const QString& applicationName)
{
    static const QRegularExpression notInFileNames(QStringLiteral(R"([\<\>\:\"\/\\\|\?\*])"));
    QString cleaned = applicationName;
    cleaned.remove(notInFileNames);
    return QStringLiteral("Lumivex/%1").arg(cleaned);
}

QSettings* settings()
{
    static const QString baseFolder =
        varentek::lvx::lvxqueryapi::userStandardFolder(QStandardPaths::GenericDataLocation);
    // Without a folder named in text, nothing is kept: no file backs them.
    if (baseFolder.isEmpty()) {
        static QSettings unkept{QString(), QSettings::IniFormat};
        return &unkept;
    }
    // Another part of the program may have pointed INI files elsewhere.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, baseFolder);
    // The application name is taken once: a later rename does not move the file.
    static QSettings store(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromLatin1(windowSettingsOrganization),
                           windowSettingsApplicationName(QCoreApplication::applicationName()));
    return &store;
}

} // namespace norda::config_toolkit
