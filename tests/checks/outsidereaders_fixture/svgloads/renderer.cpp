// A renderer of the file's own, loaded from a file after content read already.
#include "svgloads/renderer.h"

void Drawing::reload(const QByteArray &bytes, const QString &path)
{
    m_renderer.load(bytes);
    m_renderer.load(path);
}
