#pragma once

#include "foundation/status.h"

#include <boost/core/noncopyable.hpp>

class QDir;

namespace norda::config_toolkit::config_hw::codegen {

// What a configuration-file manager asks to have code generated or cleaned
// in an output folder.
class IZvConfigCodeGenerator : private boost::noncopyable
{
public:
    virtual ~IZvConfigCodeGenerator();

    virtual ZvStatus clean(const QDir &outputFolder) = 0;
    virtual ZvStatus generate(const QDir &outputFolder) = 0;
};

} // namespace norda::config_toolkit::config_hw::codegen
