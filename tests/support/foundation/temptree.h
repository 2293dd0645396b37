#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace lvx_test {

// A throw-away folder in which a test lays out files and folders by
// relative path; everything goes when the tree is destroyed.
class TempTree
{
public:
    TempTree();

    bool isValid() const { return m_dir.isValid(); }
    QDir root() const { return QDir(m_dir.path()); }
    // Absolute path of a relative one (the root for an empty text).
    QString path(const QString &relative = QString()) const;

    // Create the folder with all missing parents; returns its absolute path.
    QString makeDir(const QString &relative) const;
    // Write the file, creating missing folders; returns its absolute path.
    QString writeFile(const QString &relative, const QByteArray &content = QByteArray()) const;

private:
    QTemporaryDir m_dir;
};

} // namespace lvx_test
