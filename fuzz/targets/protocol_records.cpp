// Protocol records as the configurator takes them over: the first byte picks
// the record, the rest is the record as it arrives inside a reply, decoded
// with the checked protocol and converted into the configurator's own type.
// A conversion never throws, but for the documented "Unknown parameter
// type." of a parameter (also inside a personality); route resources convert back to a record that
// converts to itself (text that is not UTF-8 is replaced on the first way).

#include "foundation/records/customtoolview.h"
#include "foundation/records/fixit.h"
#include "foundation/records/notice.h"
#include "foundation/records/paramimageview.h"
#include "foundation/records/paramview.h"
#include "foundation/records/personality.h"
#include "foundation/records/personalitytemplate.h"
#include "foundation/records/rpcconversions.h"
#include "foundation/records/selectableitem.h"
#include "fuzz/fuzzcheck.h"
#include "fuzz/targets/protocolrecords.h"
#include "protocol/checkedprotocol.h"
#include "protocol/configurator_server_types.h"

#include <thrift/Thrift.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace rpc = norda::config_hw::rpcapi;
using namespace norda::config_toolkit;
using apache::thrift::transport::TMemoryBuffer;

namespace {

void convert(const rpc::ParamCustomInfo &record)
{
    LvxCustomToolView view(record);
}

void convert(const rpc::Fixit &record)
{
    ZvFixit fixit(record);
    ZvFixitChange change(record);
}

void convert(const rpc::FixitBatch &record)
{
    ZvFixit fixit(record);
}

void convert(const rpc::Notice &record)
{
    ZvNotice notice(record, {});
    noticeLocation(record);
}

void convert(const rpc::ParamImageInfo &record)
{
    fromRpcImageInfo(record);
}

// The views refuse a parameter type they do not know, and say so.
template<typename Conversion>
void convertParameters(Conversion conversion)
{
    try {
        conversion();
    } catch (const std::runtime_error &error) {
        LVX_FUZZ_CHECK(std::string_view(error.what()) == "Unknown parameter type.");
    }
}

void convert(const rpc::Param &record)
{
    convertParameters([&] { LvxParamView view(record); });
}

void convert(const rpc::Personality &record)
{
    convertParameters([&] { ZvPersonality personality(record); });
}

void convert(const rpc::PersonalityTemplate &record)
{
    ZvPersonalityTemplate personalityTemplate(record);
}

void convert(const rpc::RouteResources &record)
{
    const rpc::RouteResources once = toRpcRouteResources(fromRpcRouteResources(record));
    const rpc::RouteResources twice = toRpcRouteResources(fromRpcRouteResources(once));
    LVX_FUZZ_CHECK(once.switches == twice.switches && once.wires == twice.wires);
}

void convert(const rpc::DynamicSwitchGroupInfo &record)
{
    fromRpcDynamicSwitchGroup(record);
}

void convert(const rpc::ParamChoiceEntry &record)
{
    ZvSelectableItem::fromChoiceEntry(record);
}

template<typename Record>
void decodeAndConvert(const std::shared_ptr<TMemoryBuffer> &buffer)
{
    rpc::CheckedBinaryProtocol protocol(buffer);
    Record record;
    try {
        record.read(&protocol);
    } catch (const apache::thrift::TException &) {
        return;
    }
    convert(record);
}

#define LVX_FUZZ_RECORD(type) &decodeAndConvert<rpc::type>,

const std::function<void(const std::shared_ptr<TMemoryBuffer> &)> converters[] = {
    LVX_PROTOCOL_RECORDS(LVX_FUZZ_RECORD)};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The library copies even nothing with memcpy, from its own null buffer.
    if (size < 2)
        return 0;
    auto buffer = std::make_shared<TMemoryBuffer>(const_cast<uint8_t *>(data + 1), static_cast<uint32_t>(size - 1),
                                                  TMemoryBuffer::COPY);
    converters[data[0] % std::size(converters)](buffer);
    return 0;
}
