#pragma once

// Takes the URLs that QDesktopServices::openUrl would hand to the system,
// for the scheme it is installed for, while it lives.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace lvx::testing {

class UrlCapture : public QObject
{
    Q_OBJECT

public:
    explicit UrlCapture(const QString& scheme)
        : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~UrlCapture() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

} // namespace lvx::testing
