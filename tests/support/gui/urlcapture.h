#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace lvxtest {

// While it lives, QDesktopServices::openUrl hands every URL of its schemes
// to this object instead of the desktop, and reports success. Without a
// handler the offscreen platform cannot open anything.
class UrlCapture : public QObject
{
    Q_OBJECT

public:
    explicit UrlCapture(const QString &scheme = QStringLiteral("file"));
    explicit UrlCapture(const QStringList &schemes);
    ~UrlCapture() override;

    UrlCapture(const UrlCapture &) = delete;
    UrlCapture &operator=(const UrlCapture &) = delete;

    // In the order they were opened.
    const QList<QUrl> &urls() const { return m_urls; }

public slots:
    void openUrl(const QUrl &url);

private:
    QStringList m_schemes;
    QList<QUrl> m_urls;
};

} // namespace lvxtest
