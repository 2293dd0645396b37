#pragma once

#include "queryapi/environment/loadstep.h"

namespace varentek::lvx::lvxqueryapi {

// Reads the pack registry folders (current user first) into a new pack
// database and offers its early-access packs for the enabled_eap setting.
class PacksLoadStep : public LoadStep
{
public:
    LoadFlags baseFlag() const override { return LoadFlags::LVX_PACKS; }
    LoadStepStart start(LumivexEnv &env) override;
};

// Reads the tools directory into a new tool database and, only when all of
// its tools read, the packs' tools folders and the tools-root folders.
class ToolsLoadStep : public LoadStep
{
public:
    LoadFlags baseFlag() const override { return LoadFlags::TOOLS; }
    LoadStepStart start(LumivexEnv &env) override;

private:
    static bool loadTools(LumivexEnv &env);
};

} // namespace varentek::lvx::lvxqueryapi
