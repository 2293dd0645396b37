#pragma once

namespace varentek::lvx::lvxqueryapi {
class OutsideXmlReader;
}

namespace norda::config_toolkit::devicedb {
// The stream reader every device-database walker reads with: each token it
// reads passes the outside-input guard (queryapi/outsidexmlreader.h).
using varentek::lvx::lvxqueryapi::OutsideXmlReader;
} // namespace norda::config_toolkit::devicedb
