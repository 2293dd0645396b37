#pragma once

#include "foundation/records/noticetype.h"
#include "foundation/records/protocolrecords.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace norda::config_toolkit {

class ZvLocation;
class ZvNoticeFixup;

using ZvNoticeFixups = QList<std::shared_ptr<ZvNoticeFixup>>;

// One diagnostic about the open design: its level, where it applies, the
// fix-ups it offers and its text. Copies share the location and fix-ups.
class ZvNotice
{
public:
    // The location must not be null.
    ZvNotice(ZvNoticeType type, std::shared_ptr<ZvLocation> location, QString message, ZvNoticeFixups fixups);
    // From a server notice. Its fix-its are not read here: the caller turns
    // them into fix-ups and passes those in.
    ZvNotice(const ::norda::config_hw::rpcapi::Notice &notice, ZvNoticeFixups fixups);

    const ZvNoticeType &type() const { return m_type; }
    const std::shared_ptr<ZvLocation> &location() const { return m_location; }
    const ZvNoticeFixups &fixups() const { return m_fixups; }
    const QString &message() const { return m_message; }

    // An Error becomes a Task (the whole type); any other level stays.
    void demoteErrorToTask();

    // Same type, equal locations, equal fix-ups position by position and the
    // same message.
    friend bool operator==(const ZvNotice &left, const ZvNotice &right);

private:
    ZvNoticeType m_type;
    std::shared_ptr<ZvLocation> m_location;
    ZvNoticeFixups m_fixups;
    QString m_message;
};

using ZvNotices = QList<ZvNotice>;

// The location of a server notice: elements 1 to 4 of its owner path (missing
// ones empty; element 0 is the server's own) and its display text.
std::shared_ptr<ZvLocation> noticeLocation(const ::norda::config_hw::rpcapi::Notice &notice);

} // namespace norda::config_toolkit

Q_DECLARE_METATYPE(norda::config_toolkit::ZvNotice)
