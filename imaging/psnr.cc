#include "imaging/psnr.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vora {
namespace {

constexpr int kWindow = IMAGE_SIDE - 1;

}  // namespace

std::uint64_t MeanSquaredError(ConstPlaneSpan reference, ConstPlaneSpan measured) {
  // Up to 255^4, beyond the signed 32-bit range.
  std::uint64_t sum = 0;
  for (int r = 0; r < kWindow; ++r) {
    for (int c = 0; c < kWindow; ++c) {
      const std::size_t at = static_cast<std::size_t>(r * IMAGE_SIDE + c);
      const int d = int{reference[at]} - int{measured[at]};
      sum += static_cast<std::uint64_t>(d * d);
    }
  }
  return sum / (kWindow * kWindow);
}

float PsnrOfMeanSquaredError(double mse) {
  // Each step is rounded to its own precision, in this order; psnr.cc is built without contraction.
  const float rmse = static_cast<float>(std::pow(mse, 0.5));
  const float ratio = 255.0f / rmse;
  const float lg = static_cast<float>(std::log10(static_cast<double>(ratio)));
  return lg * 20.0f;
}

float ComputePsnr(ConstPlaneSpan reference, ConstPlaneSpan measured) {
  return PsnrOfMeanSquaredError(static_cast<double>(MeanSquaredError(reference, measured)));
}

std::string FormatPsnrValue(float psnr) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f", static_cast<double>(psnr));
  return text;
}

std::string FormatPsnrResult(float psnr) { return "psnr은 : " + FormatPsnrValue(psnr) + " DB 입니다."; }

}  // namespace vora
