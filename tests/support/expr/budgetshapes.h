#pragma once

#include <QString>
#include <QStringList>

// Expressions of a few KB that ask one evaluation for gigabytes or minutes,
// each call within its own cap: what the evaluation's budget must stop. Each
// shape is given by its count of terms.
namespace lvxtest::exprshapes {

inline QString repeatedTerm(const QString &term, int terms, const QString &joiner)
{
    QStringList parts;
    for (int i = 0; i < terms; ++i)
        parts.append(term);
    return parts.join(joiner);
}

// One capped text split into characters and joined with another capped text:
// a thousand million characters from 59 bytes.
inline const QString &splitJoinProduct()
{
    static const QString text = QStringLiteral(R"(splitJoin(padLeft("",16384,"a"),padLeft("",65536,"x"),""))");
    return text;
}

inline QString splitJoinProducts(int terms)
{
    return repeatedTerm(QStringLiteral("splitCount(") + splitJoinProduct() + QLatin1Char(')'), terms,
                        QStringLiteral(" + "));
}

// Texts at the width cap, concatenated.
inline QString cappedPadsConcatenated(int terms)
{
    return repeatedTerm(QStringLiteral(R"(padLeft("",65536,"x"))"), terms, QStringLiteral(" . "));
}

// Wire lists of the widest range a call expands, as arguments of one call.
inline QString wireListsInOneMin(int terms)
{
    return QStringLiteral("min(")
        + repeatedTerm(QStringLiteral(R"(createWireList(0, "65536", "wire[0:65535]"))"), terms, QStringLiteral(", "))
        + QLatin1Char(')');
}

// Wire lists that pick nothing from ranges at the call's cap: names written
// out, no text made.
inline QString emptyWireListsInOneMin(int terms)
{
    return QStringLiteral("min(")
        + repeatedTerm(QStringLiteral(R"(createWireList(0, "0", "wire[0:65535]"))"), terms, QStringLiteral(", "))
        + QLatin1Char(')');
}

// Matches of a text at the call's length cap with a pattern that backtracks
// over it: a fifth of a second each when the engine's steps are not limited,
// minutes with a wider text.
inline QString backtrackingMatches(int terms)
{
    return repeatedTerm(QStringLiteral(R"(hasMatch(padLeft("",1024,"a"),"(?:.{12}|.{11})*[xy]"))"), terms,
                        QStringLiteral(" || "));
}

// Valid: short texts concatenated, a chain as long as nesting allows.
inline QString shortTextsConcatenated(int terms)
{
    return repeatedTerm(QStringLiteral(R"("abcdefgh")"), terms, QStringLiteral(" . "));
}

// Valid: a chain of thousand-character texts, under two million characters
// charged when each is appended once, hundreds of millions when the growing
// text is copied for every term.
inline QString longTextsConcatenated(int terms)
{
    return repeatedTerm(QStringLiteral(R"(padLeft("",1000,"x"))"), terms, QStringLiteral(" . "));
}

// A placeholder, as a template's texts hold them.
inline QString placeholder(const QString &expression)
{
    return QStringLiteral("`${") + expression + QStringLiteral("}`");
}

} // namespace lvxtest::exprshapes
