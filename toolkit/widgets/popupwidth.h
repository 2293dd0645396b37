#pragma once

class QComboBox;

namespace varentek::lvx::shared_toolkit {

// Makes the combo box's pop-up list at least as wide as its widest entry, so
// that long entries are not cut off when the box itself is narrow. Call it
// right before the pop-up opens: the width follows the current entries.
void widenPopupToEntries(QComboBox* box);

} // namespace varentek::lvx::shared_toolkit
