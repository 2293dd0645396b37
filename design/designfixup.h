#pragma once

#include "foundation/records/noticefixup.h"
#include "foundation/records/protocolrecords.h"

#include <QString>

#include <memory>

namespace norda::config_toolkit {

class ZvDesignFileManager;

// A notice's fix-up that applies a server fix-it batch through the manager
// that read the notice. It is used only while that manager's design is open.
class ZvDesignFileFixup : public ZvNoticeFixup
{
public:
    ZvDesignFileFixup(ZvDesignFileManager *manager, const ::norda::config_hw::rpcapi::Fixit &fixit);
    ZvDesignFileFixup(ZvDesignFileManager *manager, const ::norda::config_hw::rpcapi::FixitBatch &batch);
    ~ZvDesignFileFixup() override;

    void apply(std::unique_ptr<ZvLocation> &&location) override;
    // The batch's description, or "[No Description Provided]".
    QString description() const override;
    // Same class, same description and fix-its equal field by field (the
    // location's display mode, indices and type, the template's file, armId
    // and the set flags take no part).
    bool isEqual(const ZvNoticeFixup &other) const override;

private:
    ZvDesignFileManager *m_manager;
    std::unique_ptr<::norda::config_hw::rpcapi::FixitBatch> m_batch;
};

} // namespace norda::config_toolkit
