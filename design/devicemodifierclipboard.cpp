// The modifier's copy and paste of personalities.
#include "design/devicemodifier.h"

#include "design/clipboardpersonality.h"
#include "design/designfilemanager.h"
#include "design/keyboardfocus.h"

#include <QMimeData>

#include <algorithm>

namespace norda::config_toolkit {

namespace {

// Placement values are copied as automatic placements.
const QString autoPlaced = QStringLiteral("AUTOPLACED");

} // namespace

// The result is never null and belongs to the caller. A location without a readable personality
// yields the placeholder at the end instead of an error.
QMimeData *ZvDesignFileDeviceModifier::createMimeData(const QString &locationId)
{
    auto *data = new QMimeData;
    if (hasInstantiatedPersonality(locationId)) {
        // An editor still open commits its value when it loses the focus.
        settleKeyboardFocus();
        // Must follow the focus change above, or the copy would hold the value from before the
        // open edit.
        const ZvResultOrError<ZvPersonality> read = getInstantiatedPersonality(locationId, true);
        if (read.hasValue()) {
            const ZvPersonality &personality = read.value();
            ZvClipboardParameters parameters;
            for (const LvxParamView &parameter : personality.parameters()) {
                // Parameters that cannot be edited are left out of the copy.
                if (!parameter.editable())
                    continue;
                QString value = parameter.value();
                // The check keeps the prefix from being added twice: "X1" becomes "AUTOPLACEDX1",
                // while "AUTOPLACEDX1" is copied unchanged.
                if (parameter.type() == LvxParamView::Placement && !value.startsWith(autoPlaced))
                    value.prepend(autoPlaced);
                parameters.insert(parameter.id(), value);
            }
            const QString templateId = personality.personalityTemplate().id();
            // The same parameters are offered in both formats, with the template id as part of the
            // format name. Only the second payload also carries the instance id.
            data->setData(QString::fromLatin1(personalityFormatV1) + templateId, clipboardPayloadV1(parameters));
            data->setData(QString::fromLatin1(personalityFormatV2) + templateId,
                          clipboardPayloadV2(personality.instanceId(), parameters));
            return data;
        }
    }
    // Data that no location accepts: the template id is empty.
    data->setData(QString::fromLatin1(personalityFormatV1), clipboardPayloadV1({}));
    return data;
}

// Pasting requires that the location offers the very template that was copied. Having templates of
// its own is not enough, and null data or an empty template id is refused.
bool ZvDesignFileDeviceModifier::canPaste(const QMimeData *data, const QString &locationId)
{
    if (!data || !hasPersonalityTemplates(locationId))
        return false;
    const QString templateId = personalityIdFromMimeData(*data);
    if (templateId.isEmpty())
        return false;
    const std::vector<ZvPersonalityTemplate> templates = getPersonalityTemplates(locationId);
    return std::any_of(templates.begin(), templates.end(),
                       [&](const ZvPersonalityTemplate &offered) { return offered.id() == templateId; });
}

} // namespace norda::config_toolkit
