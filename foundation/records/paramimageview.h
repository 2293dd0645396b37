#pragma once

#include "foundation/records/protocolrecords.h"

#include <QMap>
#include <QString>

namespace norda::config_toolkit {

// The image of an image parameter and where the editors place it.
class LvxParamImageView
{
public:
    enum Position {
        InlineIndented = 0,
        InlineFullWidth = 1,
        Outset = 2,
    };

    LvxParamImageView() = default;
    LvxParamImageView(int position, QString outsetLinkText, bool hideOutsetLink,
                      QMap<QString, QString> substitutions);
    LvxParamImageView(const LvxParamImageView &) = default;
    LvxParamImageView &operator=(const LvxParamImageView &) = default;
    virtual ~LvxParamImageView() = default;

    int position() const { return m_position; }
    QString outsetLinkText() const { return m_outsetLinkText; }
    bool hideOutsetLink() const { return m_hideOutsetLink; }
    const QMap<QString, QString> &substitutions() const { return m_substitutions; }

    // Position and substitutions; the outset link does not take part.
    friend bool operator==(const LvxParamImageView &left, const LvxParamImageView &right)
    {
        return left.m_position == right.m_position && left.m_substitutions == right.m_substitutions;
    }

private:
    int m_position = InlineIndented;
    QString m_outsetLinkText;
    bool m_hideOutsetLink = false;
    QMap<QString, QString> m_substitutions;
};

// An image position the configurator does not know is logged ("LOCAL") and
// shown inline and indented.
LvxParamImageView fromRpcImageInfo(const ::norda::config_hw::rpcapi::ParamImageInfo &record);

} // namespace norda::config_toolkit
