#pragma once

#include "gui/propertygrid/property.h"

namespace norda::config_toolkit {

class ZvPropertyBool : public ZvPropertyImpl<bool>
{
    Q_OBJECT

public:
    ZvPropertyBool(const QString& id, const QString& name, bool initial, QObject* parent = nullptr);

    // Put in front of "ENABLE" or "DISABLE" in generated code.
    const QString& codePrefix() const { return m_codePrefix; }
    void setCodePrefix(const QString& prefix) { m_codePrefix = prefix; }

    bool setFromVariant(const QVariant& value) override;
    QVariant variantValue() const override;
    QVariant variantDefaultValue() const override;
    void setRawValue(unsigned raw) override;
    unsigned rawValue() const override;
    QString codeString() const override;
    void copyValueFrom(const ZvProperty& other) override;

private:
    QString m_codePrefix;
};

class ZvPropertyDouble : public ZvPropertyImpl<double>
{
    Q_OBJECT

public:
    // scale: raw units per value unit.
    ZvPropertyDouble(const QString& id, const QString& name, double initial, double scale,
                     QObject* parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double minimum, double maximum);
    double singleStep() const { return m_singleStep; }
    void setSingleStep(double step) { m_singleStep = step; }
    int stepType() const { return m_stepType; }
    void setStepType(int stepType) { m_stepType = stepType; }
    const QString& specialValueText() const { return m_specialValueText; }
    void setSpecialValueText(const QString& text) { m_specialValueText = text; }
    const QString& suffix() const { return m_suffix; }
    void setSuffix(const QString& text) { m_suffix = text; }
    const QString& prefix() const { return m_prefix; }
    void setPrefix(const QString& text) { m_prefix = text; }
    double scale() const { return m_scale; }

    bool setFromVariant(const QVariant& value) override;
    QVariant variantValue() const override;
    QVariant variantDefaultValue() const override;
    void setRawValue(unsigned raw) override;
    // Saturates at 0 and 4294967295; NaN gives 0.
    unsigned rawValue() const override;
    QString codeString() const override;
    void copyValueFrom(const ZvProperty& other) override;

private:
    double m_minimum = 0.0;
    double m_maximum = 4294967295.0;
    double m_singleStep = 1.0;
    int m_stepType = 0;
    QString m_specialValueText;
    QString m_suffix;
    QString m_prefix;
    double m_scale;
};

class ZvPropertyString : public ZvPropertyImpl<QString>
{
    Q_OBJECT

public:
    ZvPropertyString(const QString& id, const QString& name, const QString& initial,
                     QObject* parent = nullptr);

    bool setFromVariant(const QVariant& value) override;
    QVariant variantValue() const override;
    QVariant variantDefaultValue() const override;
    void setRawValue(unsigned raw) override;
    unsigned rawValue() const override;
    QString codeString() const override;
};

class ZvPropertyStringList : public ZvPropertyImpl<QList<QString>>
{
    Q_OBJECT

public:
    // Starts with the one element, which also fills missing elements.
    ZvPropertyStringList(const QString& id, const QString& name, const QString& element,
                         QObject* parent = nullptr);

    const QString& fillValue() const { return m_fillValue; }
    void setFillValue(const QString& fill) { m_fillValue = fill; }
    // Resizes value and default to n elements, without a signal.
    void setCount(int n);
    // -1 when the list has no fixed count.
    int countOf() const { return m_count; }

    bool setFromVariant(const QVariant& value) override;
    QVariant variantValue() const override;
    QVariant variantDefaultValue() const override;
    void setRawValue(unsigned raw) override;
    unsigned rawValue() const override;
    QString codeString() const override;
    void copyValueFrom(const ZvProperty& other) override;

private:
    QString joined(const QList<QString>& list) const;

    QString m_fillValue;
    int m_count = -1;
};

// The editor options of an unsigned property; the range is enforced only by
// the editor.
struct ZvRangePropOptions
{
    int minimum = 0;
    int maximum = 2147483647;
    int singleStep = 1;
    int stepType = 0;
    QString specialValueText;
    QString prefix;
    QString suffix;
    int displayIntegerBase = 10;
    // Width to which hexadecimal digits are filled with zeros; 0 for none.
    int hexDigits = 0;
    bool padToEvenDigits = false;

    void setHexadecimal();
};

class ZvPropertyUInt : public ZvPropertyImpl<unsigned>, public ZvRangePropOptions
{
    Q_OBJECT

public:
    ZvPropertyUInt(const QString& id, const QString& name, unsigned initial, QObject* parent = nullptr);

    ZvRangePropOptions& options() { return *this; }
    const ZvRangePropOptions& options() const { return *this; }

    // A default equal to namedValue shows as namedValueText in quotes.
    unsigned namedValue() const { return m_namedValue; }
    const QString& namedValueText() const { return m_namedValueText; }
    void setNamedValue(unsigned value, const QString& text);
    // Base of the last accepted input: 16 after "0x" input.
    int inputBase() const { return m_inputBase; }
    int displayBase() const { return m_displayBase; }
    void setDisplayBase(int base) { m_displayBase = base; }

    // The base of the text form; a base Qt cannot write counts as 10.
    int base() const;
    QString formatValue(unsigned value) const;

    bool setFromVariant(const QVariant& value) override;
    QVariant variantValue() const override;
    QVariant variantDefaultValue() const override;
    void setRawValue(unsigned raw) override;
    unsigned rawValue() const override;
    QString codeString() const override;
    QString defaultValueString() const override;
    void copyValueFrom(const ZvProperty& other) override;

private:
    unsigned m_namedValue = 0;
    QString m_namedValueText;
    int m_inputBase = 0;
    int m_displayBase = 0;
};

} // namespace norda::config_toolkit
