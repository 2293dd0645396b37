/*
 * Holds one document's budget to two rules: the first charge past a limit refuses the document for
 * good, and an extreme or negative amount is refused. One limit is set low over the standard ones,
 * so a few small charges reach it.
 */
#include "queryapi/outsidedocumentbudget.h"

#include <gtest/gtest.h>

#include <limits>

using namespace varentek::lvx::lvxqueryapi;

TEST(OutsideDocumentBudget, TheFirstChargePastALimitRefusesTheDocumentForGood)
{
    OutsideDocumentLimits limits = OutsideDocumentLimits::standard();
    limits[OutsideCost::Pictures] = 3;
    OutsideDocumentBudget budget(QStringLiteral("board.xml"), limits);

    // Two of three are spent, so one more fits and two do not. The next single charge reaches
    // exactly 3, which is still within the limit.
    EXPECT_TRUE(budget.charge(OutsideCost::Pictures, 2));
    EXPECT_TRUE(budget.affords(OutsideCost::Pictures, 1));
    EXPECT_FALSE(budget.affords(OutsideCost::Pictures, 2));
    EXPECT_EQ(budget.spent(OutsideCost::Pictures), 2) << "asking spends nothing";
    EXPECT_TRUE(budget.charge(OutsideCost::Pictures));
    EXPECT_FALSE(budget.refused());

    EXPECT_FALSE(budget.charge(OutsideCost::Pictures));
    EXPECT_TRUE(budget.refusal().contains(QStringLiteral("board.xml")));
    EXPECT_TRUE(budget.refusal().contains(QStringLiteral("pictures")));
    EXPECT_TRUE(budget.refusal().contains(QStringLiteral("3")));

    // Any later charge fails, and the first reason stays.
    const QString first = budget.refusal();
    EXPECT_FALSE(budget.charge(OutsideCost::Bytes, 1));
    budget.refuse(QStringLiteral("another reason"));
    EXPECT_EQ(budget.refusal(), first);
}

TEST(OutsideDocumentBudget, ChargesNeverWrapAround)
{
    OutsideDocumentBudget budget;
    EXPECT_FALSE(budget.charge(OutsideCost::Bytes, std::numeric_limits<qint64>::max()));
    // A fresh budget is needed, because the first is refused already and would fail any charge.
    OutsideDocumentBudget other;
    EXPECT_FALSE(other.charge(OutsideCost::Bytes, -1));
}
