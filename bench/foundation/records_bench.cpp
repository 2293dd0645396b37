// Parameter lookups in personalities of different sizes (an index, so the
// time per lookup should not grow with the size) and the conversion of
// decoded personality records (linear in the number of parameters).
#include "foundation/records/personality.h"
#include "protocol/configurator_server_types.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace norda::config_toolkit;
namespace rpc = norda::config_hw::rpcapi;

namespace {

std::string parameterId(std::int64_t index)
{
    return "group" + std::to_string(index % 7) + "#param_" + std::to_string(index);
}

// A mix of what personalities carry: texts, ranges and choices.
rpc::Param parameter(std::int64_t index)
{
    rpc::Param record;
    record.id = parameterId(index);
    record.displayName = "Parameter " + std::to_string(index);
    record.groups = {"General", "Group " + std::to_string(index % 7)};
    record.desc = "What parameter " + std::to_string(index) + " sets.";
    record.value = std::to_string(index * 3);
    record.visible = true;
    record.editable = true;
    switch (index % 3) {
    case 0:
        record.type = rpc::ParamType::STRING;
        break;
    case 1: {
        record.type = rpc::ParamType::RANGE;
        rpc::ParamRangeInfo range;
        range.maximum = 1000;
        range.increment = 1;
        range.minimumDisplay = "0";
        range.maximumDisplay = "1000";
        record.__set_rangeInfo(range);
        break;
    }
    default: {
        record.type = rpc::ParamType::CHOICE;
        rpc::ParamChoiceInfo choices;
        for (int choice = 0; choice < 4; ++choice) {
            rpc::ParamChoiceEntry entry;
            entry.id = "choice" + std::to_string(choice);
            entry.displayName = "Choice " + std::to_string(choice);
            entry.__set_guidance(rpc::ChoiceGuidance::VALID);
            choices.choices.push_back(entry);
        }
        record.__set_choiceInfo(choices);
        break;
    }
    }
    return record;
}

rpc::Personality personalityRecord(std::int64_t parameterCount)
{
    rpc::Personality record;
    record.id = "uart0";
    record.locationId.deviceId = "device0";
    record.locationId.id = "uart[0]";
    record.personalityTemplate.id = "uart-2.1";
    std::vector<rpc::Param> parameters;
    parameters.reserve(std::size_t(parameterCount));
    for (std::int64_t i = 0; i < parameterCount; ++i)
        parameters.push_back(parameter(i));
    record.parameters = parameters;
    record.__set_allParameters(parameters);
    return record;
}

// The record as the client has it after reading a reply.
rpc::Personality decodedPersonality(std::int64_t parameterCount)
{
    using apache::thrift::protocol::TBinaryProtocol;
    using apache::thrift::transport::TMemoryBuffer;
    const auto buffer = std::make_shared<TMemoryBuffer>();
    TBinaryProtocol protocol(buffer);
    personalityRecord(parameterCount).write(&protocol);
    rpc::Personality decoded;
    decoded.read(&protocol);
    return decoded;
}

void findParameter(benchmark::State &state)
{
    const std::int64_t count = state.range(0);
    const ZvPersonality personality(personalityRecord(count));
    // Ids looked up in a fixed spread over the whole personality; the index
    // is built before the clock starts.
    QStringList ids;
    for (std::int64_t i = 0; i < 256; ++i)
        ids.append(QString::fromStdString(parameterId(i * count / 256)));
    personality.findParameter(ids.first());
    qsizetype next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(personality.findParameter(ids[next]));
        next = (next + 1) % ids.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(findParameter)->Arg(100)->Arg(10000);

void convertPersonality(benchmark::State &state)
{
    const rpc::Personality record = decodedPersonality(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZvPersonality(record));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(convertPersonality)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);

} // namespace
