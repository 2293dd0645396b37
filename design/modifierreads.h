#pragma once

// Internal to design management: the rule by which the device modifier's
// reads call the server and report failures. It includes the protocol, so
// only the library's sources use it.

#include "design/designfilemanager.h"
#include "design/designfileuserprompts.h"
#include "protocol/ConfiguratorServerThrift.h"

#include <QCoreApplication>
#include <QString>

#include <thrift/TApplicationException.h>
#include <thrift/Thrift.h>

#include <stdexcept>

namespace norda::config_toolkit {

// A text of the modifier, translated in its context.
inline QString modifierText(const char *text)
{
    return QCoreApplication::translate("ZvDesignFileDeviceModifier", text);
}

// How one read through the server ended.
enum class ReadEnd {
    Answered,
    // No client: the caller goes on with the empty reply.
    NoClient,
    // An application exception, or a reply the conversions refuse: shown.
    Refused,
    // A transport failure: taken to the manager's fatal path.
    Fatal,
};

// The service call rule of the list-style reads. `call` makes the call and
// converts the reply; a conversion that refuses the reply (a parameter of a
// type the configurator does not know) fails the read like a server error.
template<typename Call>
ReadEnd readThroughServer(ZvDesignFileManager &manager, const char *operation, Call &&call,
                          QString *failure = nullptr, bool localEncoding = false)
{
    if (!manager.isConnected()) {
        manager.prompts()->showError(modifierText("%1: Internal error: File not open").arg(operation));
        return ReadEnd::NoClient;
    }
    QString text;
    try {
        manager.callServer(call);
        return ReadEnd::Answered;
    } catch (const apache::thrift::TApplicationException &exception) {
        text = localEncoding ? QString::fromLocal8Bit(exception.what()) : QString::fromUtf8(exception.what());
    } catch (const apache::thrift::TException &exception) {
        manager.onFatalServerException(exception);
        if (failure)
            *failure = QString::fromUtf8(exception.what());
        return ReadEnd::Fatal;
    } catch (const std::runtime_error &exception) {
        text = QString::fromUtf8(exception.what());
    }
    manager.prompts()->showError(text);
    if (failure)
        *failure = text;
    return ReadEnd::Refused;
}

inline bool readCompleted(ReadEnd end)
{
    return end == ReadEnd::Answered || end == ReadEnd::NoClient;
}

} // namespace norda::config_toolkit
