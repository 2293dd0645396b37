#pragma once

#include <QString>

namespace varentek::lvx::lvxqueryapi {
class ManifestGroup;
class ManifestItem;
} // namespace varentek::lvx::lvxqueryapi

namespace lvxtest {

// A canonical text of every field of an item (sets sorted), one "key: value"
// line each, indented by `indent` spaces.
QString dumpManifestItem(const varentek::lvx::lvxqueryapi::ManifestItem &item, int indent = 0);

// A canonical text of every field of a group, its kind's fields and its
// sorted items, for comparing whole groups in one assertion.
QString dumpManifestGroup(const varentek::lvx::lvxqueryapi::ManifestGroup &group);

} // namespace lvxtest
