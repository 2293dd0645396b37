#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

// What reading one document from outside spends. Each reader that takes part
// in reading a document (the door, the stream reader's feed, the picture
// checks, the rich-text rebuild, the list-file reader of a template) charges
// the same budget, so that a document cannot pass by spending a little under
// each reader's own cap many times over.
enum class OutsideCost {
    // The document's bytes after inflation.
    Bytes,
    // Bytes of comments, of processing instructions and of character data
    // sections, over the whole document.
    CommentBytes,
    InstructionBytes,
    CDataBytes,
    Elements,
    Attributes,
    // Pictures the document holds or names, and the pixels they decode to.
    Pictures,
    Pixels,
    // Rules of style sheets; and the sheets' characters and declarations
    // (weighed by what each costs) times the elements they may apply to,
    // which is what the renderer spends matching every selector and applying
    // every declaration: a rule of a thousand selectors or declarations costs
    // as much as a thousand rules.
    StyleRules,
    StyleMatches,
    // The text of style sheets, which the renderer parses into rules.
    StyleBytes,
    // Names of other files (list files of a template) the document refers to.
    ListReferences,
    // Capability tokens of a manifest, counted each time an item reads them:
    // a group's tokens are read again for every version of the group.
    CapabilityTokens,
};

inline constexpr int outsideCostKinds = int(OutsideCost::CapabilityTokens) + 1;

// The size of a document: its bytes (after inflation), elements and
// attributes.
struct OutsideDocumentSize
{
    qint64 bytes = 0;
    qint64 elements = 0;
    qint64 attributes = 0;
};

// The largest document of each kind that we have, which the kind's limits
// allow a margin over (OutsideDocumentLimits). Reading costs about the same
// per element in every reader of a kind, so that the margin is what a
// document at the limits costs over the largest one.
namespace largestoutsidedocuments {
// The pins file of bench/devicedb/partreading_bench.cpp (400 pads with their
// fixed functions, 30 packages of 200 pins), the largest part file of a
// device library.
inline constexpr OutsideDocumentSize partFile{817'813, 14'033, 44'123};
// The studio view.xml of bench/devicedb/studioview_bench.cpp (2,000
// parameters, 500 pad function types, 200 profiles), the largest view.
inline constexpr OutsideDocumentSize deviceView{127'142, 2'704, 5'602};
// The middleware manifest of bench/queryapi/manifestparser_bench.cpp at its
// largest (1,500 groups of 10 versions).
inline constexpr OutsideDocumentSize manifest{4'508'930, 75'001, 46'501};
} // namespace largestoutsidedocuments

// The most one document may spend of each cost. Our own formats need a small
// part of each: a device library holds no character data sections and a few
// KB of comments, a picture a few style rules, a description a few icons.
struct OutsideDocumentLimits
{
    std::array<qint64, outsideCostKinds> most{};

    qint64 &operator[](OutsideCost cost) { return most[std::size_t(cost)]; }
    qint64 operator[](OutsideCost cost) const { return most[std::size_t(cost)]; }

    // The size the limits allow.
    OutsideDocumentSize size() const
    {
        return {(*this)[OutsideCost::Bytes], (*this)[OutsideCost::Elements], (*this)[OutsideCost::Attributes]};
    }

    // The limits of a document read in full by one of our readers without
    // limits of its own kind below: sized as a part file's, the largest of
    // ours, so that no reader takes more.
    static OutsideDocumentLimits standard();
    // The limits of a part file of a device library (the part readers,
    // memories, custom data), also of its bytes once inflated.
    static OutsideDocumentLimits partFile();
    // The limits of a view.xml of a device library, and of the catalog's
    // info.xml markers.
    static OutsideDocumentLimits deviceView();
    // The limits of a manifest downloaded from the web.
    static OutsideDocumentLimits manifest();
    // The limits of rich text from outside (a description, a tool tip, a
    // message): a few icons, never a gallery.
    static OutsideDocumentLimits richText();
    // The limits of a picture file: the pixels of one picture of the largest
    // size in all (outsidepicturelimits::pixels), which the plugins and the
    // renderer decode in the window's thread.
    static OutsideDocumentLimits picture();
};

// The budget of one document from outside, made where its bytes come in and
// handed to every reader of it. Charging past a limit refuses the document:
// the first refusal stays, names the document and the limit, and every later
// charge fails too.
class OutsideDocumentBudget
{
public:
    // `documentName` names the document in the refusal: a file path, a URL,
    // or what the user knows it as ("the description of board X").
    explicit OutsideDocumentBudget(QString documentName = {},
                                   OutsideDocumentLimits limits = OutsideDocumentLimits::standard());

    // Adds `amount` to what was spent of `cost`. False when that passes the
    // limit (the refusal then says so) or the budget was refused before.
    bool charge(OutsideCost cost, qint64 amount = 1);
    // Whether `amount` more of `cost` would still be within the limit, without
    // spending it.
    bool affords(OutsideCost cost, qint64 amount) const;

    qint64 spent(OutsideCost cost) const { return m_spent[std::size_t(cost)]; }
    qint64 limit(OutsideCost cost) const { return m_limits[cost]; }

    bool refused() const { return !m_refusal.isEmpty(); }
    // The cost whose limit a charge would have passed, when that refused the
    // document.
    std::optional<OutsideCost> overspent() const { return m_overspent; }
    // Why the document was refused, empty while it was not.
    const QString &refusal() const { return m_refusal; }
    // Refuses the document for a reason found by a reader itself.
    void refuse(const QString &reason);

    const QString &documentName() const { return m_documentName; }
    void setDocumentName(const QString &name) { m_documentName = name; }

private:
    QString m_documentName;
    OutsideDocumentLimits m_limits;
    std::array<qint64, outsideCostKinds> m_spent{};
    QString m_refusal;
    std::optional<OutsideCost> m_overspent;
};

// How a limit reads in a refusal: "comment bytes", "pictures", ...
QString outsideCostName(OutsideCost cost);

} // namespace varentek::lvx::lvxqueryapi
