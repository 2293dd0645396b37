/*
 * Converts string lists between Qt and standard types, reserving the full size first so that
 * appending does not reallocate. An empty list gives an empty list.
 */
#include "foundation/records/stringlists.h"

namespace norda::config_toolkit {

QStringList toQStringList(const std::vector<std::string> &texts)
{
    QStringList result;
    result.reserve(qsizetype(texts.size()));
    for (const std::string &text : texts)
        result.append(QString::fromStdString(text));
    return result;
}

std::vector<std::string> toStdStringVector(const QStringList &texts)
{
    std::vector<std::string> result;
    result.reserve(std::size_t(texts.size()));
    for (const QString &text : texts)
        result.push_back(text.toStdString());
    return result;
}

} // namespace norda::config_toolkit
