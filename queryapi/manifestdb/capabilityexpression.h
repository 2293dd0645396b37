#pragma once

#include "queryapi/environment/loadflags.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QRegularExpression;

namespace varentek::lvx::lvxqueryapi {

class ISettings;

// The pattern of a capability token: a letter or underscore, then letters,
// digits and underscores. Built once; shared with the capabilities manifest.
const QRegularExpression &capabilityIdentifierPattern();

// Adds the terms of one capability expression to `terms`: every token, and
// every bracketed or comma-joined run of tokens as one term with its valid
// tokens joined by ",". Tokens that are no identifiers go to `invalidTokens`
// (in the order met) and make the result false.
bool parseCapabilityExpression(const QString &expression, QSet<QString> &terms,
                               QStringList &invalidTokens);

// The most tokens that parsing `expression` keeps: its runs of characters
// other than brackets, commas and white space. Counted in one pass, without
// building anything, so that a reader can charge them before parsing.
qsizetype capabilityTokenCount(const QString &expression);

// `text` split at ",", each part trimmed; optionally without the parts that
// are empty after trimming and without repeats of an earlier part.
QStringList splitCommaList(const QString &text, bool dropEmpty, bool dropDuplicates);

// The information_level setting as the git quiet policy: "low" 0, "medium" 1,
// "high" 2 (any case), anything else 1.
GitQuietPolicy gitQuietPolicyFromSettings(const std::shared_ptr<ISettings> &settings);

} // namespace varentek::lvx::lvxqueryapi
