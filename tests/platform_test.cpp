// The number rules need x87 extended arithmetic with a 64-bit significand
// and round-to-nearest. The log lines make any failure elsewhere readable.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstdio>

#include <string>

#include "system/platform.h"
#include "text_stream/text_input.h"
#include "value_text/value_text.h"

namespace {

TEST(Platform, ExtendedArithmeticAsTheNumberRulesNeed)
{
    std::printf("FLT_EVAL_METHOD=%d LDBL_MANT_DIG=%d rounding=%s\n", FLT_EVAL_METHOD, LDBL_MANT_DIG,
                std::fegetround() == FE_TONEAREST ? "to nearest" : "other");
    EXPECT_EQ(FLT_EVAL_METHOD, 0) << "double arithmetic must not be carried out in extended precision";
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // Fails when the x87 precision control is set below 64 bits.
    volatile long double one = 1;
    volatile long double tiny = 0x1p-63L;
    EXPECT_NE(one + tiny, one);
    // Ties go to even: 1 + 2^-64 is halfway between 1 and 1 + 2^-63.
    volatile long double half_ulp = 0x1p-64L;
    EXPECT_EQ(one + half_ulp, one);
}

// A value whose reading and printing differ when the x87 unit rounds to 53
// bits: a tie of its digits goes by the rule's extended arithmetic.
std::string converted(const char* text)
{
    daqsplit::text_input in(text);
    double value = 0;
    daqsplit::read_value(in, value);
    char printed[daqsplit::VALUE_TEXT_ROOM];
    return std::string(printed, daqsplit::format_value(value, printed));
}

TEST(Platform, ReadingNeedsTheFullSignificand)
{
    EXPECT_EQ(LDBL_MANT_DIG, 64);
    EXPECT_EQ(converted("17658950e19"), "1.76589e+26");
}

#if defined(__i386__) || defined(__x86_64__)
void set_precision_control(unsigned bits)
{
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    word = static_cast<unsigned short>((word & ~0x300u) | (bits << 8));
    __asm__ volatile("fldcw %0" : : "m"(word));
}

TEST(Platform, ExtendedPrecisionIsSetWhereAThreadStartsWithLess)
{
    // Some runtimes start the program, and Windows on x86-64 every thread,
    // rounding to 53 bits (precision control 2).
    set_precision_control(2);
    EXPECT_EQ(converted("17658950e19"), "1.7659e+26") << "the precision control did not change";
    daqsplit::use_extended_precision();
    EXPECT_EQ(converted("17658950e19"), "1.76589e+26");
    set_precision_control(3);
}
#endif
}  // namespace
