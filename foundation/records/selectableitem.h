#pragma once

#include "foundation/records/protocolrecords.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

namespace norda::config_toolkit {

// One offered choice of a choice list: choice parameters, personality
// templates, the prompts' item lists.
class ZvSelectableItem
{
public:
    // The state of a choice, shown with the item-state icons.
    enum Guidance {
        GuidanceNone = 0,
        GuidancePreferred = 1,
        GuidanceValid = 2,
        GuidanceConstrained = 3,
    };

    ZvSelectableItem(QString id, QString text, bool available, int guidance, QString deviceId,
                     QString locationId);

    static ZvSelectableItem fromChoiceEntry(const ::norda::config_hw::rpcapi::ParamChoiceEntry &entry);

    // The value stored or returned when the item is chosen.
    QString id() const { return m_id; }
    QString text() const { return m_text; }
    // False: the item only shows the text of a current value that is not
    // offered.
    bool available() const { return m_available; }
    int guidance() const { return m_guidance; }

    // A copy that is offered, so that every selected value can be listed.
    ZvSelectableItem asAvailable() const;

    friend bool operator==(const ZvSelectableItem &, const ZvSelectableItem &) = default;

private:
    QString m_id;
    QString m_text;
    bool m_available;
    int m_guidance;

public:
    // The location attached to the choice; empty when there is none.
    QString deviceId;
    QString locationId;
};

// The item-state icon of the item's guidance (a null icon for none).
QIcon itemStateIconOf(const ZvSelectableItem &item);

// Puts a copy of the entry in front of the list.
void prependChoice(QList<ZvSelectableItem> &choices, const ZvSelectableItem &entry);

// Display text of a choice from its location and current text.
using ChoiceLabelFunction =
    std::function<QString(const QString &deviceId, const QString &locationId, const QString &text)>;

// Gives every entry the text that the function makes of its location and
// text, or its location id when that text is empty; nothing else changes.
// The function must be set (std::bad_function_call otherwise).
void relabelChoices(QList<ZvSelectableItem> &choices, const ChoiceLabelFunction &label);

} // namespace norda::config_toolkit
