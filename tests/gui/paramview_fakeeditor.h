#pragma once

// An editor whose value may be of any type, for the view's conversion of an
// editor's user property into the committed text.
#include <QObject>
#include <QVariant>

namespace lvxtest::paramview {

class FakeEditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value USER true)

public:
    explicit FakeEditor(QVariant value)
        : m_value(std::move(value))
    {}

    QVariant value() const { return m_value; }
    void finish() { emit editingFinished(); }

signals:
    void editingFinished();

private:
    QVariant m_value;
};

} // namespace lvxtest::paramview
