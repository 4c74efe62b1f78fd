// Option values read as numbers, and what text that is no number gives.
#include "programs/tarnel/number_reading.h"

#include <gtest/gtest.h>

#include <climits>

namespace tarnel {
namespace {

struct IntegerCase {
  const char* text;
  int value;
};

const IntegerCase kIntegers[] = {
    {"42", 42},
    {"  -17", -17},
    {"+8", 8},
    {"\t3x", 3},
    {"x3", 0},
    {"", 0},
    {"-", 0},
    {" - 3", 0},
    {"1 2", 1},
    {"0x10", 0},
    {"007", 7},
    {"99999999999", INT_MAX},
    {"-99999999999", INT_MIN},
};

TEST(NumberReading, IntegersStopAtTheFirstNonDigitAndKeepToIntsRange) {
  for (const IntegerCase& c : kIntegers) EXPECT_EQ(readInteger(c.text), c.value) << c.text;
}

struct FractionCase {
  const char* text;
  double value;
};

const FractionCase kFractions[] = {
    {"14.7456", 14.7456}, {" 3", 3.0},      {"+24", 24.0}, {"-2.5", -2.5},  {".5", 0.5},
    {"5.", 5.0},          {".", 0.0},       {"abc", 0.0},  {"", 0.0},       {"2.5e1", 25.0},
    {"25E-1", 2.5},       {"1e", 1.0},      {"1e+", 1.0},  {"1.5e+x", 1.5}, {"0x10", 0.0},
    {"inf", 0.0},         {"nan", 0.0},     {"1,5", 1.0},  {"- 1", 0.0},    {"1e400", 0.0},
    {"8MHz", 8.0},        {"\n\v12", 12.0},
};

TEST(NumberReading, FractionsAreDecimalWithAPointAndAnOptionalExponent) {
  for (const FractionCase& c : kFractions) {
    EXPECT_DOUBLE_EQ(readFraction(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace tarnel
