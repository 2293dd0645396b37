#include "queryapi/nativepath.h"

#include <QFile>

namespace varentek::lvx::lvxqueryapi {

std::filesystem::path toNativePath(const QString &path)
{
    const QByteArray bytes = toNativeBytes(path);
    // A path made from its native form keeps the bytes as they are.
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
}

QString fromNativePath(const std::filesystem::path &path)
{
    const std::string &native = path.native();
    return fromNativeBytes(QByteArray(native.data(), qsizetype(native.size())));
}

QByteArray toNativeBytes(const QString &path)
{
    return QFile::encodeName(path);
}

QString fromNativeBytes(const QByteArray &bytes)
{
    return QFile::decodeName(bytes);
}

} // namespace varentek::lvx::lvxqueryapi
