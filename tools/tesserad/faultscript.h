#pragma once

#include "tools/tesserad/result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lvx::standin {

// Faults that tests ask the stand-in server to show, read from one
// environment variable as a comma-separated list:
//
//   refuse-save        saveFile answers ERROR and writes nothing
//   fail-codegen       generateCode answers ERROR and writes nothing
//   fail-update        updateAllPersonalities reports every personality FAILED
//   refuse-edit        acquireEditPermission answers ERROR
//   break-on=<call>    the connection is closed, without reply, when <call> arrives;
//                      may be given for several calls
//   silent-on=<call>   the server stops answering the connection when <call>
//                      arrives: no reply, the connection stays open until the
//                      client closes it; may be given for several calls
//   break-after=<call> the connection is closed once <call> has been served,
//                      before its reply is sent; may be given for several calls
//   no-lock            the server listens but never writes its lock file
//   exit=<code>        the server ends at once with <code>
//   stall-save         a save stops the process (SIGSTOP) once the new content
//                      is complete in the temporary file, before it replaces
//                      the design: lets a test kill the server mid-save, or
//                      change the design under it
//   stall-create       a server started to create a design stops the process
//                      (SIGSTOP) once the new design's content is complete,
//                      before it is written in place
struct FaultScript
{
    bool refuseSave = false;
    bool failCodeGeneration = false;
    bool failPersonalityUpdate = false;
    bool refuseEditPermission = false;
    bool skipLockFile = false;
    bool stallSave = false;
    bool stallCreate = false;
    QStringList breakOnCalls;
    QStringList silentOnCalls;
    QStringList breakAfterCalls;
    std::optional<int> exitCode;

    bool operator==(const FaultScript&) const = default;

    static Result<FaultScript> parse(const QString& text);
};

inline constexpr char kFaultScriptVariable[] = "LVX_STANDIN_FAULTS";

} // namespace lvx::standin
