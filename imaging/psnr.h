// SPDX-License-Identifier: Apache-2.0
// PSNR of two planes, peak 255, in decibels, over their top-left 255 x 255 pixels.
//
// Rows 0..254 and columns 0..254 are compared; row 255 and column 255 never take part. The mean squared
// error is the integer sum of squared differences divided by 255 * 255 in integer division, and the
// decibels are then computed in single precision, step by step, because the five decimals shown depend
// on it: mse 4 gives 42.11021 and mse 5 gives 41.14111 (double throughout would give 42.11020, 41.14110).
// Identical windows, and any sum below 255 * 255, give positive infinity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "imaging/plane.h"

namespace vora {

// Examples: mse 1 (every pixel off by one) -> 48.13080, mse 2 -> 45.12050, mse 10 -> 38.13080,
// mse 100 -> 28.13080, all 0 against all 255 -> 0.00000. Neither plane is changed.
float ComputePsnr(ConstPlaneSpan reference, ConstPlaneSpan measured);

// The whole-number mean squared error that ComputePsnr starts from: the sum of squared differences over
// the compared window divided by 255 * 255, remainder dropped (0..65025). Example: every pixel off by 2
// gives 4; a single pixel off by 255 gives 1; one off by 254 gives 0.
std::uint64_t MeanSquaredError(ConstPlaneSpan reference, ConstPlaneSpan measured);

// MeanSquaredError for two images of any size, rows x columns bytes each, row-major: the sum over rows
// 0..rows-2 and columns 0..columns-2 divided by (rows - 1) x (columns - 1), remainder dropped. For
// 256 x 256 images it is the form above. Rows are shared among up to `threads` threads of the shared
// pool (0: one per core) where the image is large; the sum is exact, so the count changes nothing.
// Preconditions: rows and columns >= 2, both spans at least rows x columns bytes.
std::uint64_t MeanSquaredError(std::span<const std::uint8_t> reference, std::span<const std::uint8_t> measured,
                               int rows, int columns, int threads = 1);

// PsnrOfMeanSquaredError of that mse; none when rows or columns is below 2 (there is no pixel to
// compare). Example: two 2 x 2 images that differ only in row 1 or column 1 give infinity.
std::optional<float> ComputeImagePsnr(std::span<const std::uint8_t> reference,
                                      std::span<const std::uint8_t> measured, int rows, int columns,
                                      int threads = 1);

// The decibels of a mean squared error, by ComputePsnr's single-precision steps: rmse = (float)
// pow(mse, 0.5), ratio = 255.0f / rmse, psnr = 20.0f * (float) log10(ratio). ComputePsnr(a, b) is
// PsnrOfMeanSquaredError(MeanSquaredError(a, b)) bit for bit; a fractional mse (a mean over several
// images) goes through the same steps. 0 gives positive infinity. Example: 4 -> 42.11021.
// Precondition: mse >= 0.
float PsnrOfMeanSquaredError(double mse);

}  // namespace vora
