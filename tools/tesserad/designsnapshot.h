#pragma once

#include "tools/tesserad/designmodel.h"
#include "tools/tesserad/result.h"

#include <string>

namespace lvx::standin {

// The text a client keeps for undo: the design as it stood, and how many
// times the design that client sees had changed under it by then (another
// client's save, the file read again). A step older than the last such
// change would put back what the change replaced, so it is never restored.
//
//   snapshot invalidations=3
//   <design ...>...</design>
//
// Text without the first line is a bare design, as old as any change.
struct DesignSnapshot
{
    DesignModel model;
    int invalidationsSeen = 0;
};

namespace design_snapshot {

std::string compose(const DesignModel& model, int invalidationsSeen);
Result<DesignSnapshot> parse(const std::string& text);
// As parse, with the design `current` taken as it is where the snapshot
// holds it as written, unread: a snapshot of a design past the reader's
// limits once written (one read compact) restores.
Result<DesignSnapshot> parse(const std::string& text, const DesignModel& current);

} // namespace design_snapshot
} // namespace lvx::standin
