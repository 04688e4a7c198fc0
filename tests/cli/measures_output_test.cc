// SPDX-License-Identifier: Apache-2.0
#include "cli/measures_output.h"

#include <gtest/gtest.h>

#include <string>

namespace vora::cli {
namespace {

// Checks the two ways a set of error measures is printed, as a table with fixed columns and as
// JSON. Both tests start from the same hand-filled measures, with or without a nonocc set, and
// compare the complete text, so spacing, rounding, key order and the choice of rows are all fixed.
// The table rounds and writes n/a where the JSON keeps full precision and writes null.
Measures Fixture(bool withNonocc) {
  Measures measures;
  SetMeasures& all = measures.all;
  // With nine pixels the percentages are ninths: 4 of 9 is 44.44, 3 of 9 is 33.33, 1 of 9 is 11.11
  // and 5 of 9 is 55.56.
  all.n = 9;
  all.bad05 = 44.44444444444444;
  all.bad1 = 33.333333333333336;
  all.bad2 = 33.333333333333336;
  all.bad4 = 11.11111111111111;
  all.invalid = 33.333333333333336;
  all.avgerr = 2.2083333333333335;
  all.rms = 2.8668362352949286;
  all.a50 = 0.75;
  all.a90 = all.a95 = all.a99 = 4.5;
  all.d1 = 55.55555555555556;
  if (withNonocc) measures.nonocc = SetMeasures{};  // n = 0: all n/a
  // The dense figures: all as it was but without holes, and again an empty nonocc.
  measures.dense.density = 200.0 / 3;
  // A copy, taken only once every field of the set is filled in; clearing its invalid share
  // afterwards leaves the original at 33.33.
  measures.dense.all = all;
  measures.dense.all.invalid = 0;
  // Copies the absence too: without a nonocc set the dense part has none either.
  measures.dense.nonocc = measures.nonocc;
  return measures;
}

constexpr char kHeader[] =
    "set             n  bad0.5    bad1    bad2    bad4 invalid   avgerr      rms      A50      A90      A95"
    "      A99      D1\n";
constexpr char kNonoccRow[] =
    "nonocc          0     n/a     n/a     n/a     n/a     n/a      n/a      n/a      n/a      n/a      n/a"
    "      n/a     n/a\n";

TEST(MeasuresOutputTest, Table) {
  // Percentages get two decimals, the error figures three: 2.2083 becomes 2.208 and 2.8668 becomes
  // 2.867.
  const std::string all =
      "all             9   44.44   33.33   33.33   11.11   33.33    2.208    2.867    0.750    4.500    4.500"
      "    4.500   55.56\n";
  const std::string dense =
      "dense: holes filled from the background, density 66.67 %\n"
      "all             9   44.44   33.33   33.33   11.11    0.00    2.208    2.867    0.750    4.500    4.500"
      "    4.500   55.56\n";
  EXPECT_EQ(MeasuresTable(Fixture(false)), kHeader + all + dense);
  // The nonocc row appears twice, once after each all row, even though it counts no pixels: an
  // empty set is printed as n/a, and only an absent one is left out.
  EXPECT_EQ(MeasuresTable(Fixture(true)), kHeader + all + kNonoccRow + dense + kNonoccRow);

  // Without holes (density 100) or without ground truth (no density), the dense rows would repeat the
  // others: the table leaves them out.
  Measures whole = Fixture(false);
  whole.dense.density = 100;
  EXPECT_EQ(MeasuresTable(whole), kHeader + all);
  EXPECT_EQ(MeasuresTable(Measures{}),
            std::string(kHeader) +
                "all             0     n/a     n/a     n/a     n/a     n/a      n/a      n/a      n/a      n/a      n/a"
                "      n/a     n/a\n");
}

// The density of 200 / 3 appears as 66.66666666666667 here and as 66.67 in the table.
TEST(MeasuresOutputTest, JsonAtFullPrecisionWithNullForNotApplicable) {
  EXPECT_EQ(MeasuresJson(Fixture(true)).dump(),
            R"({"all":{"n":9,"bad0.5":44.44444444444444,"bad1":33.333333333333336,"bad2":33.333333333333336,)"
            R"("bad4":11.11111111111111,"invalid":33.333333333333336,"avgerr":2.2083333333333335,)"
            R"("rms":2.8668362352949286,"A50":0.75,"A90":4.5,"A95":4.5,"A99":4.5,"D1":55.55555555555556},)"
            R"("nonocc":{"n":0,"bad0.5":null,"bad1":null,"bad2":null,"bad4":null,"invalid":null,"avgerr":null,)"
            R"("rms":null,"A50":null,"A90":null,"A95":null,"A99":null,"D1":null},)"
            R"("dense":{"density":66.66666666666667,"all":{"n":9,"bad0.5":44.44444444444444,)"
            R"("bad1":33.333333333333336,"bad2":33.333333333333336,"bad4":11.11111111111111,"invalid":0.0,)"
            R"("avgerr":2.2083333333333335,"rms":2.8668362352949286,"A50":0.75,"A90":4.5,"A95":4.5,"A99":4.5,)"
            R"("D1":55.55555555555556},"nonocc":{"n":0,"bad0.5":null,"bad1":null,"bad2":null,"bad4":null,)"
            R"("invalid":null,"avgerr":null,"rms":null,"A50":null,"A90":null,"A95":null,"A99":null,"D1":null}}})");
  // An absent set has no key at all, whereas the empty set above keeps its key with n = 0 and
  // nulls.
  EXPECT_FALSE(MeasuresJson(Fixture(false)).contains("nonocc"));
  EXPECT_FALSE(MeasuresJson(Fixture(false))["dense"].contains("nonocc"));
  EXPECT_EQ(MeasuresJson(Measures{})["dense"]["density"], nullptr);
}

}  // namespace
}  // namespace vora::cli
