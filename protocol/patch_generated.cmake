# Adjusts the C++ that the Thrift compiler generates from
# configurator_server.thrift where the stock code and the required behaviour
# differ. Run as:
#   cmake -DRAW_DIR=<compiler output> -DOUT_DIR=<patched output> -P patch_generated.cmake
# Every patch states how many places it must change; any other number means the
# generator's output has moved on and the patch needs a look, so the build stops
# before any patched file is written.
cmake_minimum_required(VERSION 3.25)

foreach(required RAW_DIR OUT_DIR)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "patch_generated.cmake needs -D${required}=...")
    endif()
endforeach()

set(TYPES_H configurator_server_types.h)
set(TYPES_CPP configurator_server_types.cpp)
set(SERVICE_H ConfiguratorServerThrift.h)
set(SERVICE_CPP ConfiguratorServerThrift.cpp)
set(GENERATED_FILES ${TYPES_H} ${TYPES_CPP} ${SERVICE_H} ${SERVICE_CPP})

function(count_occurrences text needle out)
    string(LENGTH "${text}" full_length)
    string(REPLACE "${needle}" "" stripped "${text}")
    string(LENGTH "${stripped}" stripped_length)
    string(LENGTH "${needle}" needle_length)
    math(EXPR count "(${full_length} - ${stripped_length}) / ${needle_length}")
    set(${out} ${count} PARENT_SCOPE)
endfunction()

function(require_count what found expected)
    if(NOT found EQUAL expected)
        message(FATAL_ERROR
            "protocol patch '${what}': expected ${expected} places, found ${found}")
    endif()
endfunction()

# Replaces a literal text; it must occur exactly `expected` times.
function(patch_literal content_var what from to expected)
    count_occurrences("${${content_var}}" "${from}" found)
    require_count("${what}" ${found} ${expected})
    string(REPLACE "${from}" "${to}" result "${${content_var}}")
    set(${content_var} "${result}" PARENT_SCOPE)
endfunction()

# Replaces every match of a regular expression; it must match exactly
# `expected` times. The replacement may use \\0 .. \\9.
function(patch_regex content_var what regex replacement expected)
    set(marker "@@LVX_PATCH_MARK@@")
    string(REGEX REPLACE "${regex}" "${marker}${replacement}" marked "${${content_var}}")
    count_occurrences("${marked}" "${marker}" found)
    require_count("${what}" ${found} ${expected})
    string(REPLACE "${marker}" "" result "${marked}")
    set(${content_var} "${result}" PARENT_SCOPE)
endfunction()

# Changes nothing; states a property of the generated code that a patch or the
# interface definition relies on.
function(expect_literal content_var what needle expected)
    count_occurrences("${${content_var}}" "${needle}" found)
    require_count("${what}" ${found} ${expected})
endfunction()

foreach(name IN LISTS GENERATED_FILES)
    if(NOT EXISTS "${RAW_DIR}/${name}")
        message(FATAL_ERROR "protocol patch: ${RAW_DIR}/${name} was not generated")
    endif()
    file(READ "${RAW_DIR}/${name}" content_${name})
endforeach()

# 1. An enumeration field must hold any signed 32-bit value, named or not.
#    Without a fixed underlying type a value outside the members' range is
#    undefined behaviour.
patch_literal(content_${TYPES_H} "enumerations hold any int32_t"
    "  enum type {\n"
    "  enum type : int32_t {\n"
    13)

# 2. Self-move-assignment leaves a record unchanged (moving a vector onto
#    itself would empty it).
patch_regex(content_${TYPES_CPP} "self-move-assignment of records"
    "([A-Za-z]+)& ([A-Za-z]+)::operator=\\(([A-Za-z]+)&& (other[0-9]+)\\) noexcept {\n"
    "\\0  if (this == &\\4) {\n    return *this;\n  }\n"
    33)

# 3. The plain client stops at a reply that is not a REPLY (the stock code
#    skips its body and then reads on into the next message) and at a reply
#    for another call (the stock code reads on into the caller's result).
#    The concurrent client gets the same stop for the message type; it
#    already throws for the name.
set(throw_invalid_message_type
    "throw ::apache::thrift::TApplicationException(::apache::thrift::TApplicationException::INVALID_MESSAGE_TYPE);")
set(throw_invalid_data
    "throw ::apache::thrift::protocol::TProtocolException(::apache::thrift::protocol::TProtocolException::INVALID_DATA);")
patch_literal(content_${SERVICE_CPP} "client: reply of another message type"
    "    iprot_->readMessageEnd();\n    iprot_->getTransport()->readEnd();\n  }\n  if (fname.compare("
    "    iprot_->readMessageEnd();\n    iprot_->getTransport()->readEnd();\n    ${throw_invalid_message_type}\n  }\n  if (fname.compare("
    51)
patch_regex(content_${SERVICE_CPP} "client: reply for another call"
    "(\n  if \\(fname\\.compare\\(\"[A-Za-z0-9_]+\"\\) != 0\\) {\n    iprot_->skip\\(::apache::thrift::protocol::T_STRUCT\\);\n    iprot_->readMessageEnd\\(\\);\n    iprot_->getTransport\\(\\)->readEnd\\(\\);\n)  }\n"
    "\\1    ${throw_invalid_data}\n  }\n"
    51)
patch_literal(content_${SERVICE_CPP} "concurrent client: reply of another message type"
    "        iprot_->getTransport()->readEnd();\n      }\n      if (fname.compare("
    "        iprot_->getTransport()->readEnd();\n        ${throw_invalid_message_type}\n      }\n      if (fname.compare("
    51)

# 4. A failed nesting-depth check lowers the counter again, in the records,
#    the message holders and when skipping values.
set(guard_namespace "::norda::config_hw::rpcapi::detail")
patch_literal(content_${TYPES_H} "include the depth guards"
    "#include <thrift/TBase.h>\n"
    "#include <thrift/TBase.h>\n#include \"protocol/wire_guards.h\"\n"
    1)
foreach(file_and_counts "${TYPES_CPP}:33:33:189:0" "${SERVICE_CPP}:154:104:318:204")
    string(REPLACE ":" ";" parts "${file_and_counts}")
    list(GET parts 0 file)
    list(GET parts 1 input_count)
    list(GET parts 2 output_count)
    list(GET parts 3 skip_count)
    list(GET parts 4 member_skip_count)
    patch_literal(content_${file} "${file}: input depth guard"
        "::apache::thrift::protocol::TInputRecursionTracker tracker(*iprot);"
        "${guard_namespace}::InputDepthGuard tracker(*iprot);"
        ${input_count})
    patch_literal(content_${file} "${file}: output depth guard"
        "::apache::thrift::protocol::TOutputRecursionTracker tracker(*oprot);"
        "${guard_namespace}::OutputDepthGuard tracker(*oprot);"
        ${output_count})
    patch_literal(content_${file} "${file}: skip"
        "iprot->skip("
        "${guard_namespace}::skipValue(*iprot, "
        ${skip_count})
    patch_literal(content_${file} "${file}: client skip"
        "iprot_->skip("
        "${guard_namespace}::skipValue(*iprot_, "
        ${member_skip_count})
endforeach()
# The library's own reader of an exception reply skips unknown fields with the
# library skip, which keeps a level raised when the limit is hit; both clients
# read exception replies through our reader instead.
patch_literal(content_${SERVICE_CPP} "clients: exception replies"
    "x.read(iprot_);"
    "${guard_namespace}::readApplicationException(*iprot_, x);"
    102)
foreach(file IN LISTS GENERATED_FILES)
    expect_literal(content_${file} "${file}: no stock recursion tracker left"
        "RecursionTracker" 0)
endforeach()

# 5. The keys of the getLockReasons reply are plain signed 32-bit integers,
#    ordered by signed value; the interface definition declares them so. This
#    only checks that the generated signatures still say so.
expect_literal(content_${SERVICE_H} "getLockReasons keys are int32_t"
    "std::map<int32_t, std::vector<std::string> > " 10)
expect_literal(content_${SERVICE_H} "no LockType-keyed map"
    "std::map<LockType::type" 0)

# All patches hit: write the results whole.
file(MAKE_DIRECTORY "${OUT_DIR}")
foreach(name IN LISTS GENERATED_FILES)
    file(WRITE "${OUT_DIR}/${name}.part" "${content_${name}}")
    file(RENAME "${OUT_DIR}/${name}.part" "${OUT_DIR}/${name}")
endforeach()
