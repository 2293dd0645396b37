/*
 * Builds the five shared notice types and the icons that go with them. Each type is a
 * function-local static made by makeType, which translates the names and draws an icon only in a
 * widget application; the constructor then renders that icon once into an HTML tag. Because the
 * types are kept, their names and icons reflect the state of the application at first use. The
 * fix-up icon is handled differently: it is rebuilt when the image path prefix or the icon theme
 * changes.
 */
#include "foundation/records/noticetype.h"

#include "foundation/widgetapplication.h"

#include "shell/imageresources.h"
#include "shell/shellicons.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include <initializer_list>
#include <utility>

namespace norda::config_toolkit {

namespace {

constexpr int kIconHtmlSide = 16;

// A null icon or a non-graphical application leaves the byte array empty, and the tag is still
// returned, with nothing after "base64, ".
QString iconHtmlOf(const QIcon &icon)
{
    QByteArray png;
    // Pixmaps need a graphical application: under the command line Qt would
    // abort at the first one, so nothing is drawn there.
    if (!icon.isNull() && isGuiApplication()) {
        const QPixmap pixmap = icon.pixmap(QSize(kIconHtmlSide, kIconHtmlSide), QIcon::Normal, QIcon::Off);
        QBuffer buffer(&png);
        pixmap.save(&buffer, "PNG", 100);
    }
    return QStringLiteral("<img src='data:image/png;base64, %1'>").arg(QString::fromLatin1(png.toBase64()));
}

// The context has to equal the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds no
// translation and returns the source text.
QString applicationText(const char *text)
{
    return QCoreApplication::translate("QApplication", text);
}

// Takes a function instead of a finished icon so that no icon code runs at all outside a widget
// application.
ZvNoticeType makeType(int level, const char *name, const char *pluralName, QIcon (*iconMaker)())
{
    return ZvNoticeType(level, applicationText(name), applicationText(pluralName),
                        isWidgetApplication() ? iconMaker() : QIcon());
}

QIcon errorIcon()
{
    return themedIcon(QStringLiteral("vrk-error"), QStringLiteral(":/images/error"));
}

QIcon taskIcon()
{
    return themedIcon(QStringLiteral("vrk-task"), QStringLiteral(":/images/task"));
}

QIcon infoIcon()
{
    return themedIcon(QStringLiteral("vrk-info"), QStringLiteral(":/images/info"));
}

QIcon plainWarningIcon()
{
    return warningIcon();
}

QIcon sideEffectIcon()
{
    return fadedIcon(warningIcon(), QSize(kIconHtmlSide, kIconHtmlSide));
}

} // namespace

ZvNoticeType::ZvNoticeType(int level, QString name, QString pluralName, QIcon icon)
    : m_level(level)
    , m_name(std::move(name))
    , m_pluralName(std::move(pluralName))
    , m_icon(std::move(icon))
    , m_iconHtml(iconHtmlOf(m_icon))
{}

const ZvNoticeType &errorNoticeType()
{
    static const ZvNoticeType type = makeType(10, QT_TRANSLATE_NOOP("QApplication", "Error"),
                                              QT_TRANSLATE_NOOP("QApplication", "Errors"), &errorIcon);
    return type;
}

const ZvNoticeType &warningNoticeType()
{
    static const ZvNoticeType type = makeType(20, QT_TRANSLATE_NOOP("QApplication", "Warning"),
                                              QT_TRANSLATE_NOOP("QApplication", "Warnings"), &plainWarningIcon);
    return type;
}

const ZvNoticeType &taskNoticeType()
{
    static const ZvNoticeType type = makeType(30, QT_TRANSLATE_NOOP("QApplication", "Task"),
                                              QT_TRANSLATE_NOOP("QApplication", "Tasks"), &taskIcon);
    return type;
}

const ZvNoticeType &infoNoticeType()
{
    static const ZvNoticeType type = makeType(40, QT_TRANSLATE_NOOP("QApplication", "Info"),
                                              QT_TRANSLATE_NOOP("QApplication", "Infos"), &infoIcon);
    return type;
}

const ZvNoticeType &sideEffectNoticeType()
{
    static const ZvNoticeType type = makeType(50, QT_TRANSLATE_NOOP("QApplication", "Side Effect"),
                                              QT_TRANSLATE_NOOP("QApplication", "Side Effects"), &sideEffectIcon);
    return type;
}

const ZvNoticeType &noticeTypeOfLevel(int level)
{
    static const ZvNoticeType none;
    // Listing the addresses builds all five types on the first call, whichever level is asked for.
    // Level 30 returns the Task type; 35 matches nothing and returns the empty type.
    for (const ZvNoticeType *type : {&errorNoticeType(), &warningNoticeType(), &taskNoticeType(), &infoNoticeType(),
                                     &sideEffectNoticeType()}) {
        if (type->level() == level)
            return *type;
    }
    return none;
}

QIcon fadedIcon(const QIcon &icon, const QSize &size)
{
    if (!isGuiApplication())
        return QIcon();
    const QPixmap source = icon.pixmap(size, QIcon::Normal, QIcon::Off);
    QPixmap faded(source.size());
    // A new pixmap has undefined content, so it is cleared before anything is blended onto it.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setBackground(QBrush(Qt::transparent, Qt::SolidPattern));
    painter.eraseRect(source.rect());
    painter.setOpacity(0.5);
    painter.drawPixmap(0, 0, source);
    // Painting has to be finished before the pixmap is handed to the icon.
    painter.end();
    QIcon result;
    result.addPixmap(faded, QIcon::Disabled, QIcon::On);
    return result;
}

QIcon fixupIcon()
{
    // One icon while the scheme and theme stay: a fresh QIcon decodes its image
    // again for every button of a refilled notice list. GUI thread only.
    static QString cachedFor;
    static QIcon cached;
    // The line break keeps prefix and theme name apart, so two different pairs do not run together
    // into the same key.
    const QString key = imagesPathPrefix() + QLatin1Char('\n') + QIcon::themeName();
    // A null icon is never treated as cached: if building it yields nothing, the next call tries
    // again.
    if (cached.isNull() || key != cachedFor) {
        cached = schemeFollowingIcon(QStringLiteral("vrk-fix"), QStringLiteral("fix"));
        cachedFor = key;
    }
    return cached;
}

} // namespace norda::config_toolkit
