/*
 * Turns a server notice into a typed, located record and compares such records. The constructor
 * taking the server notice picks a shared notice type, builds a location from the owner path and
 * delegates to the field constructor. Equality looks through the location and fix-up pointers, so
 * notices built separately from the same data can match.
 */
#include "foundation/records/notice.h"

#include "foundation/records/location.h"
#include "foundation/records/noticefixup.h"
#include "protocol/configurator_server_types.h"

#include <utility>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

// The root-cause flag outranks the severity: an ERROR that is not a root cause becomes a side
// effect. A severity matching no case leaves the switch and counts as an error.
const ZvNoticeType &typeOf(const rpc::Notice &notice)
{
    if (!notice.isRootCause)
        return sideEffectNoticeType();
    switch (notice.severity) {
    case rpc::NoticeSeverity::WARNING:
        return warningNoticeType();
    case rpc::NoticeSeverity::INFO:
        return infoNoticeType();
    case rpc::NoticeSeverity::ERROR:
        break;
    }
    return errorNoticeType();
}

QString ownerPathElement(const rpc::Notice &notice, std::size_t index)
{
    return index < notice.ownerPath.size() ? QString::fromStdString(notice.ownerPath[index]) : QString();
}

bool sameFixups(const ZvNoticeFixups &left, const ZvNoticeFixups &right)
{
    if (left.size() != right.size())
        return false;
    for (qsizetype i = 0; i < left.size(); ++i) {
        // The same pointer, or null on both sides, matches without a call; null against a fix-up
        // is a difference.
        if (left[i] == right[i])
            continue;
        if (!left[i] || !right[i] || !(*left[i] == *right[i]))
            return false;
    }
    return true;
}

} // namespace

ZvNotice::ZvNotice(ZvNoticeType type, std::shared_ptr<ZvLocation> location, QString message, ZvNoticeFixups fixups)
    : m_type(std::move(type))
    , m_location(std::move(location))
    , m_fixups(std::move(fixups))
    , m_message(std::move(message))
{
    // operator== dereferences the location without a check.
    Q_ASSERT(m_location);
}

ZvNotice::ZvNotice(const rpc::Notice &notice, ZvNoticeFixups fixups)
    : ZvNotice(typeOf(notice), noticeLocation(notice), QString::fromStdString(notice.message), std::move(fixups))
{}

void ZvNotice::demoteErrorToTask()
{
    if (m_type == errorNoticeType())
        m_type = taskNoticeType();
}

bool operator==(const ZvNotice &left, const ZvNotice &right)
{
    return left.m_type == right.m_type && *left.m_location == *right.m_location
           && sameFixups(left.m_fixups, right.m_fixups) && left.m_message == right.m_message;
}

std::shared_ptr<ZvLocation> noticeLocation(const rpc::Notice &notice)
{
    // An owner path of three elements s, a, b gives a, b and two empty strings.
    return std::make_shared<ZvLocationInfoLocation>(ownerPathElement(notice, 1), ownerPathElement(notice, 2),
                                                    ownerPathElement(notice, 3), ownerPathElement(notice, 4),
                                                    QString::fromStdString(notice.ownerPathDisplay));
}

} // namespace norda::config_toolkit
