#pragma once

// Every protocol record that the configurator converts into one of its own,
// as RECORD(type), for the protocol_records target and its seed writer. The
// order is the target's: seeds name a record by its place.
#define LVX_PROTOCOL_RECORDS(RECORD)                                                                    \
    RECORD(ParamCustomInfo)                                                                             \
    RECORD(Fixit)                                                                                       \
    RECORD(FixitBatch)                                                                                  \
    RECORD(Notice)                                                                                      \
    RECORD(ParamImageInfo)                                                                              \
    RECORD(Param)                                                                                       \
    RECORD(Personality)                                                                                 \
    RECORD(PersonalityTemplate)                                                                         \
    RECORD(RouteResources)                                                                              \
    RECORD(DynamicSwitchGroupInfo)                                                                      \
    RECORD(ParamChoiceEntry)
