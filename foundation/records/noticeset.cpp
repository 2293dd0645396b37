/*
 * Keeps notices in the order they were given and answers every query from that one list. Counts,
 * types, cells and texts are worked out on each call, so a changed list shows at the next call
 * without any refresh step. toHtml and toText differ only in the Format they hand to render, which
 * does the grouping, the limit and the joining.
 */
#include "foundation/records/noticeset.h"

#include "foundation/records/location.h"

#include <QIcon>
#include <QObject>

#include <algorithm>
#include <map>

namespace norda::config_toolkit {

// How one rendering writes a notice and the line that stands for the rest.
struct ZvNoticeSet::Format
{
    // Plain function pointers suffice because the lambdas stored here capture nothing; that also
    // lets each rendering keep its Format as a static constant.
    QString (*line)(const ZvNotice &notice);
    QString (*overflow)(const QString &text);
};

void ZvNoticeSet::setNotices(const ZvNotices &notices)
{
    m_notices = notices;
}

void ZvNoticeSet::addNotice(const ZvNoticeType &type, const std::shared_ptr<ZvLocation> &location,
                            const QString &message, const ZvNoticeFixups &fixups)
{
    // Appending matters for the renderings: among notices of one level, the earlier one is written
    // first and survives a limit longer.
    m_notices.append(ZvNotice(type, location, message, fixups));
}

int ZvNoticeSet::size() const
{
    return int(m_notices.size());
}

ZvNotice ZvNoticeSet::notice(int index) const
{
    return m_notices.at(index);
}

int ZvNoticeSet::countOfType(const ZvNoticeType &type) const
{
    return int(std::count_if(m_notices.cbegin(), m_notices.cend(),
                             [&type](const ZvNotice &notice) { return notice.type() == type; }));
}

ZvNoticeType ZvNoticeSet::mostSevereType() const
{
    if (m_notices.isEmpty())
        return ZvNoticeType();
    const ZvNoticeType *candidate = &m_notices.first().type();
    for (const ZvNotice &notice : m_notices) {
        // Strictly smaller, so a later notice of the same level does not replace the first one
        // met.
        if (notice.type().level() < candidate->level())
            candidate = &notice.type();
    }
    return *candidate;
}

QList<ZvNoticeType> ZvNoticeSet::types() const
{
    QList<ZvNoticeType> result;
    for (const ZvNotice &notice : m_notices) {
        // Types count as the same by level and name, so two types sharing a level but not a name
        // both stay in the result. The stable sort below then keeps those two in the order they
        // were met.
        if (!result.contains(notice.type()))
            result.append(notice.type());
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const ZvNoticeType &a, const ZvNoticeType &b) { return a.level() < b.level(); });
    return result;
}

QVariant ZvNoticeSet::data(int row, int column, int role) const
{
    // The row is read before the column or role is looked at, so it must be valid even for a cell
    // that ends up empty.
    const ZvNotice &notice = m_notices.at(row);
    const bool hasFixups = !notice.fixups().isEmpty();
    switch (column) {
    case LevelColumn:
        if (role == Qt::DecorationRole)
            return QVariant::fromValue(notice.type().icon());
        if (role == Qt::UserRole)
            return notice.type().level();
        break;
    case FixupColumn:
        if (role == Qt::DecorationRole && hasFixups)
            return QVariant::fromValue(fixupIcon());
        if (role == Qt::UserRole)
            return hasFixups;
        break;
    case DescriptionColumn:
        if (role == Qt::DisplayRole || role == Qt::UserRole)
            return notice.message();
        break;
    case LocationColumn:
        if (role == Qt::DisplayRole || role == Qt::UserRole)
            return notice.location()->name();
        break;
    }
    return {};
}

QVariant ZvNoticeSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case LevelColumn:
        return QString();
    case FixupColumn:
        return QObject::tr("Fix");
    case DescriptionColumn:
        return QObject::tr("Description");
    case LocationColumn:
        return QObject::tr("Location");
    }
    return {};
}

QString ZvNoticeSet::toHtml(int maxShown) const
{
    static const Format html{
        [](const ZvNotice &notice) {
            // One arg call with all three texts fills the markers in a single pass. Chained calls
            // would search the inserted text again, and a message containing "%1" would be
            // altered.
            return QObject::tr("<p>%1 %2: %3</p>")
                .arg(notice.type().iconHtml(), notice.type().name(), notice.message());
        },
        [](const QString &text) { return QObject::tr("<p>%1</p>").arg(text); },
    };
    return render(maxShown, html);
}

QString ZvNoticeSet::toText(int maxShown) const
{
    static const Format text{
        [](const ZvNotice &notice) {
            return QObject::tr("%1: %2\n\n").arg(notice.type().name(), notice.message());
        },
        [](const QString &overflow) { return QObject::tr("%1\n\n").arg(overflow); },
    };
    return render(maxShown, text);
}

QString ZvNoticeSet::render(int maxShown, const Format &format) const
{
    // Grouped by level alone; a group keeps the list order.
    std::map<int, QList<const ZvNotice *>> groups;
    // The groups hold pointers into m_notices, which stays unchanged until render returns. The map
    // iterates by ascending level, which puts the most severe group first.
    for (const ZvNotice &notice : m_notices)
        groups[notice.type().level()].append(&notice);

    QString result;
    int written = 0;
    for (const auto &[level, notices] : groups) {
        // With errors (10) and side effects (50) there are two groups and the second is skipped;
        // with side effects alone there is one group and it is written.
        if (groups.size() > 1 && level == sideEffectNoticeType().level())
            continue;
        for (const ZvNotice *notice : notices) {
            // Tested before a notice is written, so the closing line appears only when another one
            // is waiting. Three errors with a limit of 2 give two lines and "...(2 of 3 errors
            // displayed)"; with a limit of 3 they give three lines and no closing line. A limit of
            // 0 gives the closing line alone.
            if (maxShown >= 0 && written == maxShown) {
                const QString noun = groups.size() == 1 ? notice->type().pluralName().toLower()
                                                        : QObject::tr("notices");
                const QString overflow = QObject::tr("...(%1 of %2 %3 displayed)")
                                             .arg(QString::number(maxShown),
                                                  QString::number(m_notices.size()), noun);
                return result + format.overflow(overflow);
            }
            result += format.line(*notice);
            ++written;
        }
    }
    return result;
}

} // namespace norda::config_toolkit
