#pragma once

// The protocol records that the configurator's value types convert from and
// to, declared without the generated header, which drags the Thrift library
// into every includer. Code that builds or reads a record includes
// "protocol/configurator_server_types.h" itself.

namespace norda::config_hw::rpcapi {
class DynamicSwitchGroupInfo;
class Fixit;
class FixitBatch;
class LocationInfo;
class MemoryRegion;
class Notice;
class Param;
class ParamChoiceEntry;
class ParamCustomInfo;
class ParamImageInfo;
class Personality;
class PersonalityTemplate;
class RouteResources;
class RouteUpdate;
} // namespace norda::config_hw::rpcapi
