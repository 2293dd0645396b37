#pragma once

#include <QIcon>
#include <QMetaType>
#include <QSize>
#include <QString>

namespace norda::config_toolkit {

// How one notice level is presented. Levels order by number, smaller being
// more severe; the numbers outlive the process (hidden levels in the
// settings, notice types in the undo storage).
class ZvNoticeType
{
public:
    ZvNoticeType() = default;
    // Computes the HTML image tag of the icon.
    ZvNoticeType(int level, QString name, QString pluralName, QIcon icon);

    int level() const { return m_level; }
    QString name() const { return m_name; }
    QString pluralName() const { return m_pluralName; }
    QIcon icon() const { return m_icon; }
    // "<img src='data:image/png;base64, ...'>" of the icon at 16 x 16; an
    // empty payload for a null icon.
    QString iconHtml() const { return m_iconHtml; }

    // Level and name alone: the plural name and the icon take no part.
    friend bool operator==(const ZvNoticeType &left, const ZvNoticeType &right)
    {
        return left.m_level == right.m_level && left.m_name == right.m_name;
    }

private:
    int m_level = -1;
    QString m_name;
    QString m_pluralName;
    QIcon m_icon;
    QString m_iconHtml;
};

// The five levels, each built on first use and kept for the process. A type
// gets an icon only when the application is a widget application; under the
// command line it keeps a null icon for good.
const ZvNoticeType &errorNoticeType();
const ZvNoticeType &warningNoticeType();
const ZvNoticeType &taskNoticeType();
const ZvNoticeType &infoNoticeType();
const ZvNoticeType &sideEffectNoticeType();

// The one of the five levels with that number, else the empty type (level
// -1): how a stored level number comes back.
const ZvNoticeType &noticeTypeOfLevel(int level);

// The icon drawn half transparent at the given size.
QIcon fadedIcon(const QIcon &icon, const QSize &size);
// The icon of the fix-up column, following the colour scheme; built anew on
// every call.
QIcon fixupIcon();

} // namespace norda::config_toolkit

Q_DECLARE_METATYPE(norda::config_toolkit::ZvNoticeType)
