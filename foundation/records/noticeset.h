#pragma once

#include "foundation/records/notice.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <Qt>

#include <memory>

namespace norda::config_toolkit {

// A list of notices with the queries, table columns and renderings that the
// notice list, tool tips and error summaries use.
class ZvNoticeSet
{
public:
    enum Column {
        LevelColumn = 0,
        FixupColumn = 1,
        DescriptionColumn = 2,
        LocationColumn = 3,
    };

    ZvNoticeSet() = default;

    void setNotices(const ZvNotices &notices);
    void addNotice(const ZvNoticeType &type, const std::shared_ptr<ZvLocation> &location, const QString &message,
                   const ZvNoticeFixups &fixups);

    int size() const;
    // 0 <= index < size().
    ZvNotice notice(int index) const;
    // Notices whose type equals the given one (level and name).
    int countOfType(const ZvNoticeType &type) const;
    // The type of lowest level, the first met among equals; the default type
    // for an empty set.
    ZvNoticeType mostSevereType() const;
    // The distinct types, by ascending level.
    QList<ZvNoticeType> types() const;

    // A table cell of a valid row; the UserRole values are sort keys.
    QVariant data(int row, int column, int role) const;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const;

    // At most maxShown notices (no limit when negative), most severe first;
    // side effects only when nothing else is listed. Messages are inserted as
    // they are.
    QString toHtml(int maxShown) const;
    QString toText(int maxShown) const;

private:
    struct Format;
    QString render(int maxShown, const Format &format) const;

    ZvNotices m_notices;
};

} // namespace norda::config_toolkit
