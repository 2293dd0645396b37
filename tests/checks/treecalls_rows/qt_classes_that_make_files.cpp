#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

// Classes that make files or folders where they are told.
void stampBoard(const QString &board)
{
    QSettings stamp(board + QStringLiteral("/board.ini"), QSettings::IniFormat); // expect: QSettings
    QTemporaryDir scratch(board + QStringLiteral("/scratch-XXXXXX")); // expect: QTemporaryDir
    QLockFile lock(board + QStringLiteral("/.lock")); // expect: QLockFile
    const auto kept = std::make_unique<QSettings>(board, QSettings::IniFormat); // expect: QSettings
}
