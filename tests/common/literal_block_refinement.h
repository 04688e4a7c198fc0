// SPDX-License-Identifier: Apache-2.0
// The block refinement's literal version (imaging/block_refinement.h): for every pixel, the candidate
// disparities of its block's 3 x 3 neighbourhood, each costed over the 5 x 5 window read clamped to the
// images' edges, the least cost winning and the smallest disparity among equal ones. Slow on purpose.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"
#include "imaging/int_matrix.h"

namespace vora::test_support {

DisparityImage LiteralBlockRefinement(const std::vector<std::uint8_t>& reference, const std::vector<std::uint8_t>& other,
                                      int rows, int columns, int blockSize, const IntMatrix& blocks);

}  // namespace vora::test_support
