#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace norda::config_toolkit {

// The protocol's string lists hold UTF-8; these convert element by element,
// keeping the order.
QStringList toQStringList(const std::vector<std::string> &texts);
std::vector<std::string> toStdStringVector(const QStringList &texts);

} // namespace norda::config_toolkit
