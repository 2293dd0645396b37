// Encoding and decoding of large replies with the binary protocol, next to a
// plain copy of the same bytes for scale.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "protocol/ConfiguratorServerThrift.h"
#include "protocol/checkedprotocol.h"
#include "protocol/replymemory.h"

namespace rpc = norda::config_hw::rpcapi;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TBufferedTransport;
using apache::thrift::transport::TMemoryBuffer;

namespace {

// Builds one parameter from its index alone, so a run always encodes the same bytes and the
// encode, decode and copy figures refer to the same payload.
rpc::Param makeParam(int index)
{
    rpc::Param param;
    param.__set_id("param_" + std::to_string(index));
    param.__set_displayName("Parameter number " + std::to_string(index));
    param.__set_groups({"General", "Clocks"});
    param.__set_desc("Sets how the block behaves when the parameter " + std::to_string(index) + " changes.");
    param.__set_value(std::to_string(index * 7));
    param.__set_visible(true);
    // Indexes 0, 3, 6 and so on are read-only and the rest editable, so both values of the flag
    // appear in the payload.
    param.__set_editable(index % 3 != 0);
    param.__set_type(rpc::ParamType::CHOICE);
    rpc::ParamChoiceInfo choices;
    // Four choices per parameter put 4,000 nested entries into the 1,000-parameter reply, so the
    // cost lies mainly in many small structs and strings.
    for (int choice = 0; choice < 4; ++choice) {
        rpc::ParamChoiceEntry entry;
        entry.__set_id("choice_" + std::to_string(choice));
        entry.__set_displayName("Choice " + std::to_string(choice));
        entry.__set_guidance(rpc::ChoiceGuidance::VALID);
        choices.choices.push_back(entry);
    }
    param.__set_choiceInfo(choices);
    return param;
}

rpc::ConfiguratorServerThrift_getInstantiatedPersonality_result personalityReply()
{
    rpc::ConfiguratorServerThrift_getInstantiatedPersonality_result reply;
    // Filling the reply through a reference avoids copying the finished personality, but it also
    // bypasses the setters, which is why the flags are set by hand below.
    rpc::Personality &personality = reply.success.personality;
    personality.__set_id("uart_0");
    personality.locationId.__set_deviceId("dev0");
    personality.locationId.__set_id("scb[0]");
    personality.personalityTemplate.__set_id("uart-1.0");
    for (int index = 0; index < 1000; ++index)
        personality.parameters.push_back(makeParam(index));
    reply.success.__isset.personality = true;
    // The generated write() of a result emits success only when this flag is set. Without it the
    // encoded reply would be little more than a stop marker, and the benchmarks would measure
    // nothing.
    reply.__isset.success = true;
    return reply;
}

rpc::ConfiguratorServerThrift_getNotices_result noticesReply()
{
    rpc::ConfiguratorServerThrift_getNotices_result reply;
    for (int index = 0; index < 10000; ++index) {
        rpc::Notice notice;
        // Owners repeat every eight notices: notice 9 belongs to scb[1], as notice 1 does.
        notice.__set_ownerPath({"dev0", "scb[" + std::to_string(index % 8) + "]"});
        notice.__set_ownerPathDisplay("dev0/scb" + std::to_string(index % 8));
        // Severity cycles through the numeric values 0, 1 and 2.
        notice.__set_severity(static_cast<rpc::NoticeSeverity::type>(index % 3));
        notice.__set_message("The clock of block " + std::to_string(index) + " is not enabled.");
        rpc::Fixit fixit;
        fixit.__set_action(rpc::FixitAction::ENABLE_BLOCK);
        fixit.__set_description("Enable the clock");
        fixit.location.__set_deviceId("dev0");
        fixit.location.__set_id("clk[" + std::to_string(index) + "]");
        // The location was filled in place rather than through a setter, so its presence has to be
        // marked here.
        fixit.__isset.location = true;
        notice.__set_fixits({fixit});
        reply.success.push_back(std::move(notice));
    }
    reply.__isset.success = true;
    return reply;
}

// Encodes the bare result struct with no message header around it, which is what decodeReply()
// reads back. The returned string is a copy and outlives the buffer.
template <class Reply>
std::string encodeOnce(const Reply &reply)
{
    auto buffer = std::make_shared<TMemoryBuffer>();
    TBinaryProtocol protocol(buffer);
    reply.write(&protocol);
    return buffer->getBufferAsString();
}

template <class Reply>
void encodeReply(benchmark::State &state, const Reply &reply)
{
    // Buffer and protocol are shared by all iterations, so growing the buffer is paid for in the
    // first encoding and later ones reuse its memory.
    auto buffer = std::make_shared<TMemoryBuffer>();
    TBinaryProtocol protocol(buffer);
    uint32_t bytes = 0;
    for (auto _ : state) {
        // Rewinds the buffer but keeps its allocation. Without this each reply would be appended
        // to the one before and the buffer would keep growing.
        buffer->resetBuffer();
        bytes = reply.write(&protocol);
        benchmark::ClobberMemory();
    }
    // Every iteration writes the same reply, so the last byte count times the iterations is the
    // total.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// The protocol stack that reads a reply: the client's (the checked protocol
// over a buffered transport, with a memory buffer in place of the pipe) or
// the library's plain binary protocol straight over the memory buffer.
struct ClientStack {
    // Must stay declared before the protocol: members are initialised in declaration order, and
    // the protocol's initialiser uses this buffer.
    std::shared_ptr<TMemoryBuffer> buffer = std::make_shared<TMemoryBuffer>();
    rpc::CheckedBinaryProtocol protocol {std::make_shared<TBufferedTransport>(buffer)};
};

struct PlainStack {
    std::shared_ptr<TMemoryBuffer> buffer = std::make_shared<TMemoryBuffer>();
    TBinaryProtocol protocol {buffer};
};

// Decodes into the caller's storage through the receiving holder, as the
// client does.
template <class Stack, class ReceivingHolder, class Storage>
void decodeReply(benchmark::State &state, const std::string &bytes)
{
    rpc::keepReplyMemory(); // as the client does before its first call
    Stack stack;
    for (auto _ : state) {
        // Points the buffer at the caller's bytes without copying them and starts reading from the
        // front again. The string must therefore outlive the loop; the const_cast only satisfies
        // the signature, since decoding just reads.
        stack.buffer->resetBuffer(reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.data())),
                                  static_cast<uint32_t>(bytes.size()));
        // Fresh storage each time, so allocating the decoded objects and freeing them at the end
        // of the iteration both count towards the result.
        Storage storage;
        ReceivingHolder holder;
        // The holder has only a pointer to the result, so it must be set before read(), which
        // decodes straight into the storage.
        holder.success = &storage;
        holder.read(&stack.protocol);
        // as after every message: resets the message size budgets
        stack.protocol.getTransport()->readEnd();
        // With PlainStack this reaches the same buffer as the call above; with ClientStack that
        // call went to the buffered transport wrapped around it.
        stack.buffer->readEnd();
        benchmark::DoNotOptimize(storage);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void copyBytes(benchmark::State &state, const std::string &bytes)
{
    // Allocated once outside the loop, so only the memcpy is timed.
    std::vector<char> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_EncodePersonality(benchmark::State &state)
{
    // The reply is built as an argument, before the timed loop starts, and lives until the call
    // returns.
    encodeReply(state, personalityReply());
}

using PersonalityHolder = rpc::ConfiguratorServerThrift_getInstantiatedPersonality_presult;
using NoticesHolder = rpc::ConfiguratorServerThrift_getNotices_presult;

void BM_DecodePersonality(benchmark::State &state)
{
    // The storage type must be the one the holder's success pointer refers to. The same bytes go
    // through PlainStack below, so the difference is the cost of the client's own layers.
    decodeReply<ClientStack, PersonalityHolder, rpc::PersonalityResponse>(state, encodeOnce(personalityReply()));
}

void BM_DecodePersonalityPlain(benchmark::State &state)
{
    decodeReply<PlainStack, PersonalityHolder, rpc::PersonalityResponse>(state, encodeOnce(personalityReply()));
}

void BM_CopyPersonalityBytes(benchmark::State &state)
{
    copyBytes(state, encodeOnce(personalityReply()));
}

void BM_EncodeNotices(benchmark::State &state)
{
    encodeReply(state, noticesReply());
}

void BM_DecodeNotices(benchmark::State &state)
{
    // This call returns a list, so the storage is the vector itself rather than a response struct.
    decodeReply<ClientStack, NoticesHolder, std::vector<rpc::Notice>>(state, encodeOnce(noticesReply()));
}

void BM_DecodeNoticesPlain(benchmark::State &state)
{
    decodeReply<PlainStack, NoticesHolder, std::vector<rpc::Notice>>(state, encodeOnce(noticesReply()));
}

void BM_CopyNoticeBytes(benchmark::State &state)
{
    copyBytes(state, encodeOnce(noticesReply()));
}

} // namespace

BENCHMARK(BM_EncodePersonality)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePersonality)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePersonalityPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyPersonalityBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeNotices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeNotices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeNoticesPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyNoticeBytes)->Unit(benchmark::kMicrosecond);
