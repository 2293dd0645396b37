/*
 * Converts the server's image record into the value the parameter views hold. The position is
 * mapped case by case, not cast, so the view's own numbers do not depend on those of the protocol.
 */
#include "foundation/records/paramimageview.h"

#include "protocol/configurator_server_types.h"
#include "toolkit/logcategories.h"

#include <QLoggingCategory>

#include <utility>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

LvxParamImageView::LvxParamImageView(int position, QString outsetLinkText, bool hideOutsetLink,
                                     QMap<QString, QString> substitutions)
    : m_position(position)
    , m_outsetLinkText(std::move(outsetLinkText))
    , m_hideOutsetLink(hideOutsetLink)
    , m_substitutions(std::move(substitutions))
{}

LvxParamImageView fromRpcImageInfo(const rpc::ParamImageInfo &record)
{
    // This start value is also the result for an unknown position, since the default case only
    // logs.
    int position = LvxParamImageView::InlineIndented;
    switch (record.position) {
    case rpc::ImagePosition::INLINE_INDENTED:
        position = LvxParamImageView::InlineIndented;
        break;
    case rpc::ImagePosition::INLINE_FULL_WIDTH:
        position = LvxParamImageView::InlineFullWidth;
        break;
    case rpc::ImagePosition::OUTSET:
        position = LvxParamImageView::Outset;
        break;
    // An enum read from a message can hold a number without an enumerator, so this case is
    // reachable; the number is logged and the rest of the record is still converted.
    default:
        qCWarning(varentek::lvx::shared_toolkit::loggingCategoryLocal)
            << "Unexpected parameter image position value" << int(record.position);
        break;
    }
    QMap<QString, QString> substitutions;
    for (const auto &[key, value] : record.substitutions)
        substitutions.insert(QString::fromStdString(key), QString::fromStdString(value));
    return LvxParamImageView(position, QString::fromStdString(record.outsetLinkText), record.hideOutsetLink,
                             substitutions);
}

} // namespace norda::config_toolkit
