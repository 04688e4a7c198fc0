// SPDX-License-Identifier: Apache-2.0
// What the front ends (vora-cli, the desktop's pair dialog, the Python module) share about the
// estimation's options: the names users type for the methods, costs and census windows, the two
// presets, and the memory limit a run is held to.
//
// Presets: each is a tested set of options (imaging/matching.h), applied to a StereoOptions whose other
// members (size, range, reference, threads) stay as they are. Options a user gives beside a preset
// override it, member by member.
//   fast      the block method on blocks of 8, the sobel cost (cap 31), shifts from 0, the block
//             refinement (each pixel the best of its 3 x 3 blocks' disparities), the left-right check
//             (tolerance 1); no median, no speckle filter
//   accurate  semi-global matching on 8 paths, census 9 x 7, uniqueness 10, left-right check
//             (tolerance 1), sub-pixel, median, speckle filter 100 pixels / 2
// Both leave the fill off; accurate leaves the penalties (census: P1 8, P2 96) as the method's
// defaults. They were chosen from runs on the two Debian-shipped Middlebury pairs and the generated
// pairs with radiometric differences (docs/matching.md): fast for time (the block search's, a few times
// over), accurate for the least error; the single-sweep 5 paths are left to a user's choice for memory
// and time, since they lose accuracy on every pair.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/matching.h"
#include "imaging/result.h"

namespace vora {

enum class MatchPreset { kFast, kAccurate };

// "block", "sgm"; "sad", "sobel", "census"; "5x5", "9x7"; "fast", "accurate".
std::string_view MethodName(MatchMethod method);
std::string_view CostName(MatchCost cost);
std::string_view CensusName(CensusWindow window);
std::string_view PresetName(MatchPreset preset);
// The names above back to their values; none for any other text (case matters).
std::optional<MatchMethod> MethodFromName(std::string_view name);
std::optional<MatchCost> CostFromName(std::string_view name);
std::optional<CensusWindow> CensusFromName(std::string_view name);
std::optional<MatchPreset> PresetFromName(std::string_view name);

// `options` with the preset's members set (method, block size, minimum disparity, cost, census window,
// paths, the refinement and the checks).
StereoOptions WithPreset(StereoOptions options, MatchPreset preset);

// The method a preset runs: kBlock for fast, kSgm for accurate.
MatchMethod PresetMethod(MatchPreset preset);

// The fast preset's block size.
inline constexpr int kFastPresetBlockSize = 8;

// The memory a run may take unless told otherwise: 8 GiB, a third of a 24 GiB machine, so that a run
// leaves room for the rest of the work there.
inline constexpr std::uint64_t kDefaultMemoryLimit = std::uint64_t{8} << 30;

// The bytes of an estimation on an R x C pair as a front end holds it: the image store (four planes of
// R x C bytes) and EstimateMemoryBytes. Preconditions as EstimateMemoryBytes's.
std::uint64_t RunMemoryBytes(int rows, int columns, const StereoOptions& options);

// Success when the run fits `limit`; otherwise an Error (kTooLarge): "the run needs 9.3 GiB, more than the memory limit
// of 8.0 GiB". Preconditions as EstimateMemoryBytes's.
Status CheckMemoryLimit(int rows, int columns, const StereoOptions& options, std::uint64_t limit);

}  // namespace vora
