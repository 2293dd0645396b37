#pragma once

namespace norda::config_hw::rpcapi {

// Keeps the memory of decoded replies with the process between replies.
//
// A large reply decodes into thousands of small blocks (strings, element
// lists) that the caller frees at once. With the C library's default
// settings the heap is then trimmed back to the kernel, and the next reply
// faults every page in again; a reply's element array gets a mapping of its
// own and is unmapped on release. Raising both thresholds keeps that memory
// for the next reply. Process-wide; call before the first reply. Later calls
// change nothing, and where the C library offers no such settings nothing
// happens.
void keepReplyMemory();

} // namespace norda::config_hw::rpcapi
