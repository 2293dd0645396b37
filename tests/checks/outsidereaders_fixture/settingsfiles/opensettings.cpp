// Settings read from a file that the caller names, in a format it gives.
#include <QSettings>

QSettings *openSettings(const QString &path, QSettings::Format format, QObject *parent)
{
    return new QSettings(path, format, parent);
}
