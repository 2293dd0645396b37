#pragma once

class QTreeWidget;

namespace norda::config_toolkit {

// Removes every item of the tree, at any depth, in time in step with the
// rows. Item widgets leave the tree's window at once and are deleted later,
// not at once: one of them may be handling the current event (an open fix
// menu's button, an editor that is committing).
void clearTreeWidget(QTreeWidget *tree);

} // namespace norda::config_toolkit
