// SPDX-License-Identifier: Apache-2.0
#include "imaging/result.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace vora {
namespace {

// Checks the two outcome types: Result carries a value or an Error, Status only success or an
// Error. Half supplies both outcomes, a value for even input and an error for odd, and the tests
// then read each side, including the wrong one, which must throw std::logic_error.
Result<int> Half(int n) {
  if (n % 2 != 0) return Error{ErrorCode::kInvalidArgument, std::to_string(n) + " is odd", {}};
  return n / 2;
}

TEST(ResultTest, HoldsAValueOrAnError) {
  const Result<int> half = Half(8);
  ASSERT_TRUE(half);
  EXPECT_EQ(*half, 4);
  EXPECT_THROW(static_cast<void>(half.error()), std::logic_error);

  const Result<int> odd = Half(7);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().code, ErrorCode::kInvalidArgument);
  EXPECT_EQ(odd.error().message, "7 is odd");
  // Reading a value that is not there is the caller's fault, and the error's sentence says which.
  try {
    static_cast<void>(odd.value());
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Result::value() of an error: 7 is odd");
  }
}

TEST(StatusTest, SuccessOrTheSystemsSentence) {
  EXPECT_TRUE(Status());
  // A default std::error_code has value 0, which means success.
  EXPECT_TRUE(StatusOf(std::error_code()));
  EXPECT_THROW(static_cast<void>(Status().error()), std::logic_error);

  const Status refused = StatusOf(std::make_error_code(std::errc::permission_denied));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::kSystem);
  // Comparing with std::errc tests the portable condition, not the raw number of one platform.
  EXPECT_EQ(refused.error().system, std::errc::permission_denied);
  EXPECT_EQ(refused.error().message, "Permission denied");
}

}  // namespace
}  // namespace vora
