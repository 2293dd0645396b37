#pragma once

#include "gui/paramview/parameterizedsvg.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QSvgWidget>
#include <QXmlStreamReader>

namespace norda::config_toolkit::paramview {

// A parameterised SVG drawn with the image parameter's substitutions: every
// entity reference is answered by the substitution, else the file's
// default, else empty text. Loads once; failures are logged ("LOCAL") and
// leave the drawing empty.
class LvxSvgWidget : public QSvgWidget
{
public:
    explicit LvxSvgWidget(QWidget* parent = nullptr);
    LvxSvgWidget(const QString& fileName, const QMap<QString, QString>& substitutions, QWidget* parent = nullptr);

    QString fileName() const { return m_fileName; }
    QSize sizeHint() const override;

private:
    void load();
    void render();

    QString m_fileName;
    LvxSvgEntityResolver m_entityResolver;
    QXmlStreamReader m_xmlReader;
    QByteArray m_svgText;
};

} // namespace norda::config_toolkit::paramview
