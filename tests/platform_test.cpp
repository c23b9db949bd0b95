// The number rules need x87 extended arithmetic with a 64-bit significand
// and round-to-nearest. The log lines make any failure elsewhere readable.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstdio>

#include "system/platform.h"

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

#ifdef _WIN32
TEST(Platform, StartUpSetsFullExtendedPrecision)
{
    // Some Windows runtimes start the x87 unit rounding to 53 bits.
    unsigned int previous = _controlfp(0, 0);
    _controlfp(_PC_53, _MCW_PC);
    volatile long double one = 1;
    volatile long double tiny = 0x1p-63L;
    ASSERT_EQ(one + tiny, one) << "the precision control did not change";
    daqsplit::use_extended_precision();
    EXPECT_NE(one + tiny, one);
    _controlfp(previous, _MCW_PC);
}
#endif

}  // namespace
