#pragma once

#include <cstdint>

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocol.h>

// Helpers that the generated protocol code calls in place of the Thrift
// library's own recursion trackers and skip routine.
//
// The library raises a protocol's nesting counter and throws DEPTH_LIMIT from
// the tracker's constructor, so the destructor never runs and the counter
// stays raised. Every later message on the same protocol then has one level
// less to work with. These guards lower the counter again on every way out.
namespace norda::config_hw::rpcapi::detail {

class InputDepthGuard {
public:
    explicit InputDepthGuard(apache::thrift::protocol::TProtocol &protocol);
    ~InputDepthGuard();
    InputDepthGuard(const InputDepthGuard &) = delete;
    InputDepthGuard &operator=(const InputDepthGuard &) = delete;

private:
    apache::thrift::protocol::TProtocol &m_protocol;
};

class OutputDepthGuard {
public:
    explicit OutputDepthGuard(apache::thrift::protocol::TProtocol &protocol);
    ~OutputDepthGuard();
    OutputDepthGuard(const OutputDepthGuard &) = delete;
    OutputDepthGuard &operator=(const OutputDepthGuard &) = delete;

private:
    apache::thrift::protocol::TProtocol &m_protocol;
};

// Consumes one whole value of the given wire type, containers and nested
// records included, under the protocol's recursion limit; the same steps as
// the library's skip, with the counter kept balanced when the limit is hit.
// An unknown type code throws TProtocolException INVALID_DATA "invalid TType".
uint32_t skipValue(apache::thrift::protocol::TProtocol &protocol,
                   apache::thrift::protocol::TType type);

// Reads the body of an exception reply into `error`: field 1 is the message,
// field 2 the type, anything else is skipped. The same steps as the library's
// TApplicationException::read, but skipping through skipValue, so that a
// too deeply nested extra field leaves the nesting counter balanced. A type
// number that the library's enumeration cannot hold arrives as UNKNOWN.
uint32_t readApplicationException(apache::thrift::protocol::TProtocol &protocol,
                                  apache::thrift::TApplicationException &error);

} // namespace norda::config_hw::rpcapi::detail
