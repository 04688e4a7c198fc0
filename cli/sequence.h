// SPDX-License-Identifier: Apache-2.0
// Stereo sequences: N frame pairs, each estimated as its own single-pair run, on a pool of threads.
//
// Format: a sequence is N raw images back to back, frame 0 first; frame k is bytes k * PLANE_BYTES to
// (k + 1) * PLANE_BYTES - 1, in the raw image format (row 0 first, no header). A sequence of one frame is
// a raw image file.
//
// Frame k of the results is exactly what one run on frame k's two images gives in a new document: the
// images loaded into a new, all-zero PlaneStore, RunEstimationInStore with the block size, then the whole
// ivr and disparity planes (the pixels outside the rendered grid stay zero, as in a new store) and the
// quality of the ivr plane against the right image. Which thread runs which frame never changes a byte.
//
// The summary over the frames:
//   mean_psnr         the arithmetic mean, in double precision and in frame order, of the finite per-frame
//                     PSNR values (each ComputePsnr's single-precision value widened to double); none when
//                     every frame is infinite.
//   psnr_of_mean_mse  PsnrOfMeanSquaredError of the mean of the per-frame whole-number mse values (their
//                     exact sum divided by the frame count in double precision), through ComputePsnr's
//                     single-precision steps. For one frame it is that frame's PSNR; it is infinite only
//                     when every frame is.
//   infinite_frames   the frames whose PSNR is infinite (mse 0), left out of mean_psnr.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vora::cli {

struct FrameQuality {
  std::uint64_t mse = 0;  // MeanSquaredError (right image, ivr plane)
  float psnr = 0;         // ComputePsnr (right image, ivr plane); positive infinity for mse 0
};

// Where the results go, owned by the caller: ivr and disparity of the inputs' size, one quality entry a
// frame. The caller may hand in storage that was never written; every byte is set.
struct SequenceOutputs {
  std::span<std::uint8_t> ivr;        // the reconstructed views, one plane a frame, frame order
  std::span<std::uint8_t> disparity;  // the rendered disparity maps, likewise
  std::span<FrameQuality> quality;
};

// Frames finished so far, of `total`. Called on the thread that called EstimateSequence, about every
// tenth of a second while frames run and once at the end, never after EstimateSequence has returned.
using SequenceProgress = std::function<void(int done, int total)>;

// Estimates every frame pair of `right` and `left` (sequences as above) with `blockSize`, on
// min(threads, frames) worker threads taking frames in turn, into `outputs`. Throws
// std::invalid_argument, before any work, when the two sizes differ or are no whole number of planes,
// an output has the wrong size, the block size is not admissible or threads is below 1. A failure inside
// a worker (out of memory, above all) stops the others and is rethrown here; the outputs are then
// incomplete. Example: two sequences of 3 uniform frames give 3 disparity planes of 255 throughout.
void EstimateSequence(std::span<const std::uint8_t> right, std::span<const std::uint8_t> left, int blockSize,
                      int threads, const SequenceOutputs& outputs, const SequenceProgress& progress = {});

struct SequenceSummary {
  int frames = 0;
  int infiniteFrames = 0;
  std::optional<double> meanPsnr;  // none when no frame is finite
  double meanMse = 0;              // 0 for no frames
  float psnrOfMeanMse = 0;
};

SequenceSummary Summarise(std::span<const FrameQuality> quality);

// The summary as vora-cli prints it, four lines without a final newline:
//   frames 3
//   mean_psnr 32.56778            ("n/a" when every frame is infinite)
//   psnr_of_mean_mse 32.11021     ("inf" when every frame is infinite)
//   infinite_frames 1
std::string SummaryText(const SequenceSummary& summary);

// The per-frame table: "frame,psnr\n", then "k,<psnr>\n" for each frame k from 0, the PSNR as
// FormatPsnrValue gives it ("%.5f", or "inf").
std::string QualityCsv(std::span<const FrameQuality> quality);

}  // namespace vora::cli
