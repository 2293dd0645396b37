/*
 * Gives the abstract writer its defaulted virtual destructor, out of line.
 */
#include "queryapi/manifestdb/imanifestwriter.h"

namespace varentek::lvx::lvxqueryapi {

IManifestWriter::~IManifestWriter() = default;

} // namespace varentek::lvx::lvxqueryapi
