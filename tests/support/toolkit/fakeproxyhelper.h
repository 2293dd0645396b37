#pragma once

#include <QString>
#include <QStringList>

namespace lvxtest {

// A stand-in for the suite's proxy helper program in a folder of the test:
// "--config list" prints the stored "key: value" lines, "--config set k=v"
// appends "k: v". Every call's arguments are recorded.
class FakeProxyHelper
{
public:
    explicit FakeProxyHelper(const QString &folder);

    QString program() const;
    // What "--config list" prints, exactly.
    void setListing(const QByteArray &listing);
    QByteArray listing() const;
    // Every later call exits with this code; 0 answers as usual again.
    void setExitCode(int code);
    // Every later call waits until it is killed.
    void setHangs();
    // One line per call, its arguments joined by blanks.
    QStringList calls() const;

private:
    QString m_folder;
};

} // namespace lvxtest
