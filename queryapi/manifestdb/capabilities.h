#pragma once

#include "queryapi/manifestdb/capabilitydefinition.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

// The capabilities one side provides or requires, parsed from capability
// expressions. An entry is one capability name, or alternatives joined by ",".
// Immutable after construction.
class Capabilities
{
public:
    virtual ~Capabilities();

    // Whether the requirements of the consumer among this and `other` are met
    // by the provider among them. With `types` given, only alternatives whose
    // (last) definition has one of those types take part.
    virtual bool matches(const Capabilities &other, const QStringList &types = {},
                         const CapabilityDefinitions &definitions = {}) const = 0;
    virtual const QSet<QString> &provided() const = 0;
    virtual const QSet<QString> &required() const = 0;
    virtual QString toString() const = 0;
    virtual bool hasEntries() const = 0;
    // The distinct N of the entries' "bsp_genN" names, ascending.
    virtual QList<int> bspGenVersions() const = 0;

    const QStringList &invalidNames() const { return m_invalidNames; }
    bool sameCapabilities(const Capabilities &other) const;

    // The requirement check underneath matches(): every requirement with a
    // taking-part alternative needs one of those alternatives provided.
    static bool isSatisfied(const QSet<QString> &required, const QSet<QString> &provided,
                            const QStringList &types, const CapabilityDefinitions &definitions);

protected:
    Capabilities() = default;
    explicit Capabilities(const QStringList &expressions);
    Capabilities(const Capabilities &) = default;
    Capabilities &operator=(const Capabilities &) = default;

    const QSet<QString> &entries() const { return m_entries; }
    QList<int> entryBspGenVersions() const;

private:
    QStringList m_invalidNames;
    QSet<QString> m_entries;
};

class CapabilitiesConsumer : public Capabilities
{
public:
    CapabilitiesConsumer() = default;
    explicit CapabilitiesConsumer(const QStringList &expressions);

    bool matches(const Capabilities &other, const QStringList &types = {},
                 const CapabilityDefinitions &definitions = {}) const override;
    const QSet<QString> &provided() const override;
    const QSet<QString> &required() const override { return entries(); }
    QString toString() const override;
    bool hasEntries() const override { return !entries().isEmpty(); }
    QList<int> bspGenVersions() const override { return entryBspGenVersions(); }

    // The one process-wide consumer without requirements.
    static const CapabilitiesConsumer &empty();
};

class CapabilitiesProvider : public Capabilities
{
public:
    CapabilitiesProvider() = default;
    explicit CapabilitiesProvider(const QStringList &expressions);

    bool matches(const Capabilities &other, const QStringList &types = {},
                 const CapabilityDefinitions &definitions = {}) const override;
    const QSet<QString> &provided() const override { return entries(); }
    const QSet<QString> &required() const override;
    QString toString() const override;
    bool hasEntries() const override { return !entries().isEmpty(); }
    QList<int> bspGenVersions() const override { return entryBspGenVersions(); }

    // The one process-wide provider of nothing.
    static const CapabilitiesProvider &empty();
};

} // namespace varentek::lvx::lvxqueryapi
