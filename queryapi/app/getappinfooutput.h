#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

// The variables of the lines that `make get_app_info` printed: the first
// NAME=value anywhere in a line, the value trimmed, a later line for the same
// name replacing the earlier value. Other lines are ignored.
QMap<QString, QString> parseGetAppInfoOutput(const QStringList &lines);

} // namespace varentek::lvx::lvxqueryapi
