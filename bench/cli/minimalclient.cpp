// The least a build run needs from the configuration server, for the
// benchmark to compare the command-line program with: join (or start) the
// server of a design, initialize, list the devices, generate code.
//   lvx-minimal-client <tools folder> <design> <library>

#include "protocol/ConfiguratorServerThrift.h"
#include "server_client/serverconnection.h"

#include <cstdio>
#include <string>
#include <vector>

namespace client = norda::config_hw::client;

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: lvx-minimal-client <tools folder> <design> <library>\n", stderr);
        return 1;
    }
    client::ServerConnectionResult connection = client::HardwareConfigClientError{};
    client::connectByToolsDir(connection, "minimal-client", argv[1], 4, argv[2], {argv[3]}, false, {}, nullptr);
    if (!connection) {
        std::fprintf(stderr, "%s\n", connection.error().fullText().c_str());
        return 1;
    }
    std::vector<norda::config_hw::rpcapi::DeviceDesc> devices;
    connection.value()->getDevices(devices);
    norda::config_hw::rpcapi::Response generated;
    connection.value()->generateCode(generated, std::string());
    return generated.type == norda::config_hw::rpcapi::ResponseType::OK && !devices.empty() ? 0 : 1;
}
