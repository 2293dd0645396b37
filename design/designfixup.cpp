/*
 * Makes a repair suggested by the server something a notice can describe, compare and apply. Both
 * constructors store a batch that the fixup owns, so the other methods handle one shape only.
 * Applying goes through the manager, which therefore has to be alive at that moment.
 */
#include "design/designfixup.h"

#include "design/designfilemanager.h"
#include "design/designfileuserprompts.h"
#include "foundation/records/fixit.h"
#include "foundation/records/location.h"
#include "protocol/configurator_server_types.h"

#include <QCoreApplication>

#include <typeinfo>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

// Compares field by field, display texts included; a field added to Fixit has to be added here to
// count.
bool sameFixit(const rpc::Fixit &left, const rpc::Fixit &right)
{
    return left.action == right.action && left.description == right.description
           && left.location.deviceId == right.location.deviceId && left.location.id == right.location.id
           && left.location.displayName == right.location.displayName
           && left.location.categoryName == right.location.categoryName
           && left.location.displayPath == right.location.displayPath
           && left.locationDisplay == right.locationDisplay
           && left.personalityTemplate.id == right.personalityTemplate.id
           && left.personalityTemplate.displayName == right.personalityTemplate.displayName
           && left.paramId == right.paramId && left.paramDisplay == right.paramDisplay
           && left.paramValue == right.paramValue && left.devices == right.devices && left.aliases == right.aliases;
}

} // namespace

ZvDesignFileFixup::ZvDesignFileFixup(ZvDesignFileManager *manager, const rpc::Fixit &fixit)
    : m_manager(manager)
    , m_batch(std::make_unique<rpc::FixitBatch>())
{
    // A single fixit becomes a batch of one. Its description is copied up because description()
    // reads only the batch's.
    m_batch->description = fixit.description;
    m_batch->fixits.push_back(fixit);
}

// Copies the batch, so the server reply it came from may go away.
ZvDesignFileFixup::ZvDesignFileFixup(ZvDesignFileManager *manager, const rpc::FixitBatch &batch)
    : m_manager(manager)
    , m_batch(std::make_unique<rpc::FixitBatch>(batch))
{}

ZvDesignFileFixup::~ZvDesignFileFixup() = default;

// Takes over the location. Success is silent; a failure is shown as a warning.
void ZvDesignFileFixup::apply(std::unique_ptr<ZvLocation> &&location)
{
    const ZvStatus status = m_manager->applyFixitBatch(std::move(location), ZvFixit(*m_batch));
    if (!status.isSuccess())
        m_manager->prompts()->showWarning(status.message(), QString(), QString());
}

QString ZvDesignFileFixup::description() const
{
    if (!m_batch->description.empty())
        return QString::fromStdString(m_batch->description);
    return QCoreApplication::translate("ZvDesignFileManager", "[No Description Provided]");
}

bool ZvDesignFileFixup::isEqual(const ZvNoticeFixup &other) const
{
    // The exact type match makes the cast below valid.
    if (typeid(other) != typeid(*this))
        return false;
    const auto &batch = *static_cast<const ZvDesignFileFixup &>(other).m_batch;
    // Equal sizes keep the index below valid for both lists. Order counts: A, B differs from B, A.
    if (batch.description != m_batch->description || batch.fixits.size() != m_batch->fixits.size())
        return false;
    for (std::size_t i = 0; i < batch.fixits.size(); ++i) {
        if (!sameFixit(m_batch->fixits[i], batch.fixits[i]))
            return false;
    }
    return true;
}

} // namespace norda::config_toolkit
