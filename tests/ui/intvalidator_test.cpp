/*
 * Checks an integer validator whose verdict on typed text depends on its range. One case runs a
 * table of inputs through validate, the other uses fixup and then changes the range on the same
 * object. Text that could still become a number stays Intermediate, while a finished number is
 * Acceptable or Invalid.
 */
#include "ui/uilib/orderlist.h"

#include <gtest/gtest.h>

TEST(IntValidator, RefusesCompleteNumbersOutsideTheRange)
{
    struct Case
    {
        int bottom, top;
        const char* input;
        QValidator::State state;
    } cases[] = {
        {10, 100, "", QValidator::Intermediate},  {10, 100, "-", QValidator::Intermediate},
        {0, 100, "-", QValidator::Intermediate},  {10, 100, "5", QValidator::Invalid},
        {10, 100, "9", QValidator::Invalid},      {10, 100, "10", QValidator::Acceptable},
        {10, 100, "100", QValidator::Acceptable}, {10, 100, "101", QValidator::Invalid},
        {1, 100, "1", QValidator::Acceptable},    {1, 100, "0", QValidator::Invalid},
        {-5, 5, "-5", QValidator::Acceptable},    {-5, 5, "-6", QValidator::Invalid},
        {1, 100, "1a", QValidator::Invalid},      {1, 100, "0x10", QValidator::Invalid},
    };
    // With 10..100, 5 is Invalid although a further digit could make it 50.
    for (const Case& c : cases) {
        VUILIB::VIntValidator validator(c.bottom, c.top);
        QString input = QString::fromLatin1(c.input);
        int pos = 0;
        EXPECT_EQ(validator.validate(input, pos), c.state) << c.bottom << ".." << c.top << " '" << c.input << "'";
    }
}

TEST(IntValidator, FixupWritesTheBottomAndSetRangeApplies)
{
    VUILIB::VIntValidator validator(10, 100);
    QString input = "-";
    validator.fixup(input);
    EXPECT_EQ(input, "10");
    // The next fixup must write -3, not the 10 given at construction, and 50, inside the old
    // range, is now refused.
    validator.setRange(-3, 3);
    input = "abc";
    validator.fixup(input);
    EXPECT_EQ(input, "-3");
    int pos = 0;
    input = "50";
    EXPECT_EQ(validator.validate(input, pos), QValidator::Invalid);
}
