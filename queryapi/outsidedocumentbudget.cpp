#include "queryapi/outsidedocumentbudget.h"

#include "queryapi/outsiderasterpicture.h"

#include <QCoreApplication>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The limits of every kind but the size of a document.
OutsideDocumentLimits commonLimits()
{
    constexpr qint64 mebibyte = 1024 * 1024;
    OutsideDocumentLimits limits;
    // Ours hold a few KB; reading a few MB of comments takes a second in a
    // sanitizer build.
    limits[OutsideCost::CommentBytes] = 1 * mebibyte;
    limits[OutsideCost::InstructionBytes] = 64 * 1024;
    limits[OutsideCost::CDataBytes] = 1 * mebibyte;
    limits[OutsideCost::Pictures] = 64;
    // 256 MiB of ARGB.
    limits[OutsideCost::Pixels] = 64 * mebibyte;
    limits[OutsideCost::StyleRules] = 1024;
    limits[OutsideCost::StyleMatches] = 4 * mebibyte;
    // Many times the few rules of a picture.
    limits[OutsideCost::StyleBytes] = 64 * 1024;
    limits[OutsideCost::ListReferences] = 4096;
    // Each item reads its group's tokens and its own: a manifest of a few
    // hundred groups of a few versions, each a few dozen tokens, reads some
    // ten thousand. Reading this many takes a few tens of milliseconds (half
    // a second in a sanitizer build on a busy machine).
    limits[OutsideCost::CapabilityTokens] = 32 * 1024;
    return limits;
}

// Limits that allow `margin` times the largest document of a kind.
OutsideDocumentLimits sizedAfter(const OutsideDocumentSize &largest, qint64 margin)
{
    OutsideDocumentLimits limits = commonLimits();
    limits[OutsideCost::Bytes] = largest.bytes * margin;
    limits[OutsideCost::Elements] = largest.elements * margin;
    limits[OutsideCost::Attributes] = largest.attributes * margin;
    return limits;
}

// How many times its kind's largest document a document may be, so that
// reading one at the limits costs about a second of CPU and 256 MiB at most
// in a release build (bench/devicedb/partreading_bench.cpp reads a part file
// at them).
constexpr qint64 partFileMargin = 8;
constexpr qint64 deviceViewMargin = 16;
constexpr qint64 manifestMargin = 2;

} // namespace

OutsideDocumentLimits OutsideDocumentLimits::standard()
{
    return partFile();
}

OutsideDocumentLimits OutsideDocumentLimits::partFile()
{
    return sizedAfter(largestoutsidedocuments::partFile, partFileMargin);
}

OutsideDocumentLimits OutsideDocumentLimits::deviceView()
{
    return sizedAfter(largestoutsidedocuments::deviceView, deviceViewMargin);
}

OutsideDocumentLimits OutsideDocumentLimits::manifest()
{
    return sizedAfter(largestoutsidedocuments::manifest, manifestMargin);
}

OutsideDocumentLimits OutsideDocumentLimits::richText()
{
    OutsideDocumentLimits limits = standard();
    limits[OutsideCost::Pictures] = 16;
    // One picture of the largest size a data: picture may have (16 MiB of
    // ARGB): a tool tip decodes and scales what it shows each time it opens.
    limits[OutsideCost::Pixels] = 2048 * 2048;
    return limits;
}

OutsideDocumentLimits OutsideDocumentLimits::picture()
{
    OutsideDocumentLimits limits = standard();
    limits[OutsideCost::Pixels] = outsidepicturelimits::pixels;
    return limits;
}

OutsideDocumentBudget::OutsideDocumentBudget(QString documentName, OutsideDocumentLimits limits)
    : m_documentName(std::move(documentName)), m_limits(limits)
{
}

bool OutsideDocumentBudget::affords(OutsideCost cost, qint64 amount) const
{
    if (refused() || amount < 0)
        return false;
    return amount <= m_limits[cost] - spent(cost);
}

bool OutsideDocumentBudget::charge(OutsideCost cost, qint64 amount)
{
    if (refused())
        return false;
    if (!affords(cost, amount)) {
        m_overspent = cost;
        refuse(QCoreApplication::translate("OutsideDocumentBudget", "It holds more %1 than the %2 allowed.")
                   .arg(outsideCostName(cost), QString::number(m_limits[cost])));
        return false;
    }
    m_spent[std::size_t(cost)] += amount;
    return true;
}

void OutsideDocumentBudget::refuse(const QString &reason)
{
    if (refused())
        return;
    m_refusal = m_documentName.isEmpty()
        ? reason
        : QCoreApplication::translate("OutsideDocumentBudget", "%1 is refused: %2").arg(m_documentName, reason);
}

QString outsideCostName(OutsideCost cost)
{
    switch (cost) {
    case OutsideCost::Bytes:
        return QStringLiteral("bytes");
    case OutsideCost::CommentBytes:
        return QStringLiteral("comment bytes");
    case OutsideCost::InstructionBytes:
        return QStringLiteral("processing instruction bytes");
    case OutsideCost::CDataBytes:
        return QStringLiteral("character data section bytes");
    case OutsideCost::Elements:
        return QStringLiteral("elements");
    case OutsideCost::Attributes:
        return QStringLiteral("attributes");
    case OutsideCost::Pictures:
        return QStringLiteral("pictures");
    case OutsideCost::Pixels:
        return QStringLiteral("picture pixels");
    case OutsideCost::StyleRules:
        return QStringLiteral("style rules");
    case OutsideCost::StyleMatches:
        return QStringLiteral("style sheet weight (characters and declarations) times elements");
    case OutsideCost::StyleBytes:
        return QStringLiteral("style sheet bytes");
    case OutsideCost::ListReferences:
        return QStringLiteral("list file references");
    case OutsideCost::CapabilityTokens:
        return QStringLiteral("capability tokens");
    }
    return {};
}

} // namespace varentek::lvx::lvxqueryapi
