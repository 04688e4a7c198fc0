// SPDX-License-Identifier: Apache-2.0
#include "imaging/synthesis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "imaging/image_store.h"
#include "imaging/thread_pool.h"

namespace vora {
namespace {

// Renders a view between two cameras by warping both rows of a rectified pair by their
// disparities, merging them and filling the gaps. SynthesizeView checks its input, then hands out
// row numbers to participants, each taking rows through SynthesizeRow with its own scratch
// buffers. A step hands its row to the next as a ViewRow, where the NaN of kEmpty in `disparity`
// marks an empty column; the bytes in `values` never decide that. The order of steps matters,
// since each relies on the gaps left by the one before. EstimateViewDisparities supplies the maps
// when the caller has none.
constexpr float kEmpty = std::numeric_limits<float>::quiet_NaN();

// Takes rows first but prints columns first: SizeText(240, 320) gives "320 x 240 pixels".
std::string SizeText(int rows, int columns) {
  return std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
}

// Stream formatting drops trailing zeros, so 1.5 reads "1.5" where std::to_string would give
// "1.500000".
std::string NumberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// Half up, for 0 <= value <= 255: the truncation of value + 0.5 is its floor there, without a call to
// floor, which the baseline instruction set does not have.
std::uint8_t RoundByte(double value) { return static_cast<std::uint8_t>(value + 0.5); }

// The map's row, or an empty span for a missing map.
std::span<const float> MapRow(const DisparityImage& map, int r) {
  if (map.empty()) return {};
  return {map.row(r), static_cast<std::size_t>(map.columns)};
}

// Per-thread scratch of one row's steps.
struct RowScratch {
  // Holds a copy of the map's row with the edge bands dropped, used only when edgeBand is above 0.
  // Both views use it in turn.
  std::vector<float> band;
  ViewRow right;
  ViewRow left;
  ViewRow blended;
};

// Takes row r through all the steps and writes only row r of `result`, which is what lets several
// threads share one result without a lock. Relies on CheckSynthesis having passed: sizes agree and
// at least one map is present.
template <int Channels>
void SynthesizeRow(const BasicImage<std::uint8_t, Channels>& right, const BasicImage<std::uint8_t, Channels>& left,
                   const DisparityImage& rightDisparity, const DisparityImage& leftDisparity,
                   const SynthesisOptions& options, int r, RowScratch& scratch, SynthesisResult<Channels>& result) {
  const int columns = right.columns;
  const std::size_t rowBytes = static_cast<std::size_t>(columns) * Channels;
  const auto warp = [&](const BasicImage<std::uint8_t, Channels>& view, const DisparityImage& map, double shift,
                        ViewRow& out) {
    if (map.empty()) {
      // Zero columns is how BlendRows recognises a view that does not take part.
      out.Reset(0, Channels);
      return;
    }
    std::span<const float> disparity = MapRow(map, r);
    if (options.edgeBand > 0) {
      // The map is const and read by other threads, so the band is dropped in a copy. The other
      // view's call overwrites that copy, but WarpRow has finished with it by then.
      scratch.band.resize(disparity.size());
      DropEdgeBand(disparity, options.edgeBand, options.depthJump, scratch.band);
      disparity = scratch.band;
    }
    WarpRow({view.row(r), rowBytes}, Channels, disparity, shift, out);
    CloseCracks(out, options.depthJump);
  };
  warp(right, rightDisparity, RightShift(options.position), scratch.right);
  warp(left, leftDisparity, LeftShift(options.position), scratch.left);
  BlendRows(scratch.right, scratch.left, options.position, options.depthJump, scratch.blended);
  // The mask row is written here, before the holes lose their NaN, so it shows the holes even when
  // they are filled.
  FillHoles(scratch.blended, options.fillHoles, options.holeValue,
            {result.holes.row(r), static_cast<std::size_t>(columns)});
  std::copy(scratch.blended.values.begin(), scratch.blended.values.end(), result.view.row(r));
}

}  // namespace

// Overwrites every column, not just new ones: a ViewRow is reused from row to row, and a disparity
// left from the last row would win WarpRow's depth test against the new pixels.
void ViewRow::Reset(int columnCount, int channelCount) {
  channels = channelCount;
  values.assign(static_cast<std::size_t>(columnCount) * static_cast<std::size_t>(channelCount), 0);
  disparity.assign(static_cast<std::size_t>(columnCount), kEmpty);
}

// The two factors differ by exactly 1, so matching pixels meet. With d = 4, right column 10
// matches left column 14; at position 0.25 they land at 10 + 0.25 x 4 = 11 and 14 - 0.75 x 4 = 11.
double RightShift(double position) { return position; }
double LeftShift(double position) { return -(1.0 - position); }

Status CheckPosition(double position) {
  // The negated form refuses NaN too.
  if (position >= 0.0 && position <= 1.0) return {};
  return Error::Invalid("position " + NumberText(position) +
                        " is outside 0 to 1: 0 is the right camera, 1 the left camera");
}

Status CheckSynthesis(int rightRows, int rightColumns, int leftRows, int leftColumns,
                      const DisparityImage& rightDisparity, const DisparityImage& leftDisparity,
                      const SynthesisOptions& options) {
  // CheckSynthesisOptions tests the position again, but testing it here makes a bad position the
  // reported error even when the sizes are wrong too. The other options are reported last.
  if (Status status = CheckPosition(options.position); !status) return status;
  if (rightRows != leftRows || rightColumns != leftColumns) {
    return Error::Invalid("the right view is " + SizeText(rightRows, rightColumns) + " but the left view is " +
                          SizeText(leftRows, leftColumns) + "; both views need the same size");
  }
  if (Status status = CheckImageSize(rightRows, rightColumns); !status) return status;
  if (rightDisparity.empty() && leftDisparity.empty()) {
    return Error::Invalid("no disparities: give the right view's, the left view's or both");
  }
  // The maps are held by reference, so the loop copies no image.
  const struct {
    const char* side;
    const DisparityImage& map;
  } maps[] = {{"right", rightDisparity}, {"left", leftDisparity}};
  for (const auto& [side, map] : maps) {
    if (!map.empty() && (map.rows != rightRows || map.columns != rightColumns)) {
      return Error::Invalid(std::string("the ") + side + " disparities are " + SizeText(map.rows, map.columns) +
                            " but the views are " + SizeText(rightRows, rightColumns) +
                            "; the disparities need the views' size");
    }
  }
  return CheckSynthesisOptions(options);
}

Status CheckSynthesisOptions(const SynthesisOptions& options) {
  if (Status status = CheckPosition(options.position); !status) return status;
  if (options.edgeBand < 0) {
    return Error::Invalid("edge band " + std::to_string(options.edgeBand) +
                          " is not admissible; give 0 (none) or more pixels");
  }
  // The negated form refuses NaN. Infinity passes, and then no two finite disparities count as
  // separate surfaces.
  if (!(options.depthJump >= 0.0f)) {
    return Error::Invalid("depth jump " + NumberText(options.depthJump) + " is not admissible; give 0 or more pixels");
  }
  if (options.threads < 0) {
    return Error::Invalid("threads " + std::to_string(options.threads) +
                          " is not admissible; give 0 (one per core) or more");
  }
  return {};
}

// `out` must not share storage with `disparity`. With the row 1, 5, 9, a band of 1 and a jump of
// 1, the edge at 1|5 drops the 5; in place, that NaN would hide the edge at 5|9.
void DropEdgeBand(std::span<const float> disparity, int band, float depthJump, std::span<float> out) {
  std::copy(disparity.begin(), disparity.end(), out.begin());
  const int columns = static_cast<int>(disparity.size());
  for (int c = 0; c + 1 < columns; ++c) {
    const float a = disparity[static_cast<std::size_t>(c)];
    const float b = disparity[static_cast<std::size_t>(c) + 1];
    // A neighbour without a value makes no edge, nor does a difference of exactly depthJump.
    if (!std::isfinite(a) || !std::isfinite(b) || !(std::fabs(a - b) > depthJump)) continue;
    if (a > b) {  // the foreground is on the left of the edge: the band runs leftwards from c
      // With the row 5, 5, 5, 1, 1, a band of 2 and a jump of 1, the edge is at c = 2 and columns
      // 2 and 1 become NaN. The band stops at the row's end when it is wider than what is left.
      for (int k = 0; k < band && c - k >= 0; ++k) out[static_cast<std::size_t>(c - k)] = kEmpty;
    } else {
      for (int k = 0; k < band && c + 1 + k < columns; ++k) out[static_cast<std::size_t>(c + 1 + k)] = kEmpty;
    }
  }
}

// The width comes from `disparity`, so `pixels` must hold at least that many columns of `channels`
// bytes. Sources may arrive in any depth order; the disparity kept in `out` serves as the depth
// buffer.
void WarpRow(std::span<const std::uint8_t> pixels, int channels, std::span<const float> disparity, double shift,
             ViewRow& out) {
  const int columns = static_cast<int>(disparity.size());
  out.Reset(columns, channels);
  for (int x = 0; x < columns; ++x) {
    const float d = disparity[static_cast<std::size_t>(x)];
    if (!std::isfinite(d)) continue;
    // floor(x' + 0.5) is a column of the row exactly when 0 <= x' + 0.5 < columns, and there it is the
    // truncation.
    const double target = x + shift * d + 0.5;
    // Must come before the cast: a target of -0.3 would truncate to column 0, and a value too
    // large for the integer type has no defined conversion.
    if (!(target >= 0.0 && target < columns)) continue;
    const auto c = static_cast<std::size_t>(target);
    // Strictly nearer replaces: among equal disparities the leftmost source stays.
    if (std::isfinite(out.disparity[c]) && !(d > out.disparity[c])) continue;
    // The source's full disparity is kept, not the shifted part, so that BlendRows can compare the
    // two views directly.
    out.disparity[c] = d;
    const std::uint8_t* from = pixels.data() + static_cast<std::size_t>(x) * channels;
    std::uint8_t* to = out.values.data() + c * static_cast<std::size_t>(channels);
    for (int k = 0; k < channels; ++k) to[k] = from[k];
  }
}

// Rounding opens such a crack when disparity grows along a row: at shift 0.5, columns 10 and 11
// with disparities 4 and 5 land on 12 and 14. Column 13 then gets disparity 4.5, and colours 10
// and 13 give 11.5, rounded to 12.
void CloseCracks(ViewRow& row, float depthJump) {
  const int columns = row.columns();
  const auto channels = static_cast<std::size_t>(row.channels);
  // In place is the same as deciding on the row as it came: a crack's neighbours are filled columns, so
  // a closed crack is never another crack's neighbour.
  for (int c = 1; c + 1 < columns; ++c) {
    // A gap of two or more columns fails this test, as does one at either end of the row; these
    // are left for the other view or FillHoles.
    if (row.filled(c) || !row.filled(c - 1) || !row.filled(c + 1)) continue;
    const float before = row.disparity[static_cast<std::size_t>(c) - 1];
    const float after = row.disparity[static_cast<std::size_t>(c) + 1];
    if (!(std::fabs(before - after) <= depthJump)) continue;
    row.disparity[static_cast<std::size_t>(c)] = (before + after) / 2.0f;
    for (std::size_t k = 0; k < channels; ++k) {
      const std::size_t at = static_cast<std::size_t>(c) * channels + k;
      // Stepping by `channels` reaches the same channel of the neighbouring column. Dividing by
      // 2.0 keeps the half that RoundByte rounds up.
      row.values[at] = RoundByte((row.values[at - channels] + row.values[at + channels]) / 2.0);
    }
  }
}

// Decides column by column between mixing and taking one view whole. Two non-empty rows must have
// the same width and channel count, since `right` alone sets the size of `out`.
void BlendRows(const ViewRow& right, const ViewRow& left, double position, float depthJump, ViewRow& out) {
  if (left.columns() == 0) {
    out = right;
    return;
  }
  if (right.columns() == 0) {
    out = left;
    return;
  }
  const int columns = right.columns();
  const auto channels = static_cast<std::size_t>(right.channels);
  // The weights add up to 1 and neither is negative for a position from 0 to 1, so a mixed colour
  // stays within the range RoundByte needs.
  const double rightWeight = 1.0 - position;
  out.Reset(columns, right.channels);
  for (int c = 0; c < columns; ++c) {
    const auto at = static_cast<std::size_t>(c);
    const bool fromRight = right.filled(c);
    const bool fromLeft = left.filled(c);
    const ViewRow* alone = nullptr;
    if (fromRight && fromLeft) {
      const float dr = right.disparity[at];
      const float dl = left.disparity[at];
      if (std::fabs(dr - dl) > depthJump) {
        // Mixing two surfaces would give a colour that belongs to neither. With dr = 10, dl = 3
        // and a jump of 1, the right pixel hides the left one.
        alone = dr > dl ? &right : &left;
      } else {
        // At position 0.25, disparities 4 and 4.5 mix to 0.75 x 4 + 0.25 x 4.5 = 4.125, and
        // colours 100 and 110 to 102.5, stored as 103.
        out.disparity[at] = static_cast<float>(rightWeight * dr + position * dl);
        for (std::size_t k = 0; k < channels; ++k) {
          out.values[at * channels + k] =
              RoundByte(rightWeight * right.values[at * channels + k] + position * left.values[at * channels + k]);
        }
        continue;
      }
    } else if (fromRight) {
      alone = &right;
    } else if (fromLeft) {
      alone = &left;
    } else {
      // The column keeps the NaN from Reset, which FillHoles reads as a hole.
      continue;
    }
    out.disparity[at] = alone->disparity[at];
    for (std::size_t k = 0; k < channels; ++k) out.values[at * channels + k] = alone->values[at * channels + k];
  }
}

// Walks the row run by run. Each run [c, end) is as long as it can be, so the columns beside it
// were filled on arrival and never take their colour from an earlier fill.
int FillHoles(ViewRow& row, bool fill, std::uint8_t holeValue, std::span<std::uint8_t> holeMask) {
  const int columns = row.columns();
  const auto channels = static_cast<std::size_t>(row.channels);
  int holes = 0;
  for (int c = 0; c < columns;) {
    if (row.filled(c)) {
      if (!holeMask.empty()) holeMask[static_cast<std::size_t>(c)] = 0;
      ++c;
      continue;
    }
    int end = c;
    while (end < columns && !row.filled(end)) ++end;
    holes += end - c;
    if (!holeMask.empty()) {
      std::fill(holeMask.begin() + c, holeMask.begin() + end, std::uint8_t{255});
    }
    // Stays -1 when filling is off or the whole row is empty; the run then gets holeValue and
    // keeps its NaN.
    int source = -1;
    if (fill) {
      const bool hasBefore = c > 0;
      const bool hasAfter = end < columns;
      if (hasBefore && hasAfter) {
        // With disparities 8, hole, hole, 3, the run is c = 1 to end = 3; 3 < 8 picks column 3,
        // and both holes take its colour and disparity. The strict comparison gives a tie to the
        // left.
        source =
            row.disparity[static_cast<std::size_t>(end)] < row.disparity[static_cast<std::size_t>(c) - 1] ? end : c - 1;
      } else if (hasBefore) {
        source = c - 1;
      } else if (hasAfter) {
        source = end;
      }
    }
    for (int k = c; k < end; ++k) {
      const auto at = static_cast<std::size_t>(k);
      if (source < 0) {
        std::fill_n(row.values.begin() + static_cast<std::ptrdiff_t>(at * channels), channels, holeValue);
      } else {
        const auto from = static_cast<std::size_t>(source);
        row.disparity[at] = row.disparity[from];
        std::copy_n(row.values.begin() + static_cast<std::ptrdiff_t>(from * channels), channels,
                    row.values.begin() + static_cast<std::ptrdiff_t>(at * channels));
      }
    }
    c = end;
  }
  return holes;
}

// Validates before allocating anything, so the row code can index without checks of its own.
template <int Channels>
SynthesisResult<Channels> SynthesizeView(const BasicImage<std::uint8_t, Channels>& right,
                                         const BasicImage<std::uint8_t, Channels>& left,
                                         const DisparityImage& rightDisparity, const DisparityImage& leftDisparity,
                                         const SynthesisOptions& options) {
  if (const Status check =
          CheckSynthesis(right.rows, right.columns, left.rows, left.columns, rightDisparity, leftDisparity, options);
      !check) {
    throw std::invalid_argument(check.error().message);
  }
  SynthesisResult<Channels> result;
  result.view = BasicImage<std::uint8_t, Channels>(right.rows, right.columns);
  result.holes = GreyImage(right.rows, right.columns);
  const int rows = right.rows;
  // About a row of a megapixel image per participant is already worth handing over.
  const int participants =
      UsefulParticipants(static_cast<std::int64_t>(right.pixelCount()), 1 << 16, options.threads, rows);
  // Each fetch_add hands out one row exactly once, so a participant with quick rows simply takes
  // more. Relaxed order is enough because the counter guards no other data.
  std::atomic<int> next{0};
  RunParticipants(participants, [&](int) {
    // Made inside the body so that no two threads share buffers, while one thread reuses its own
    // from row to row.
    RowScratch scratch;
    for (int r = next.fetch_add(1, std::memory_order_relaxed); r < rows;
         r = next.fetch_add(1, std::memory_order_relaxed)) {
      SynthesizeRow(right, left, rightDisparity, leftDisparity, options, r, scratch, result);
    }
  });
  // Counted from the finished mask rather than summed from FillHoles's return values, so the
  // threads need no shared total.
  result.holeCount = std::count(result.holes.values.begin(), result.holes.values.end(), std::uint8_t{255});
  return result;
}

// Runs the whole estimation twice, once for each reference, so it costs two stereo runs. The sizes
// are compared first because one store, sized from the right view, receives both images.
ViewDisparities EstimateViewDisparities(const GreyImage& right, const GreyImage& left, const StereoOptions& options) {
  if (right.rows != left.rows || right.columns != left.columns) {
    throw std::invalid_argument("the right view is " + SizeText(right.rows, right.columns) + " but the left view is " +
                                SizeText(left.rows, left.columns) + "; both views need the same size");
  }
  ViewDisparities maps;
  for (const ReferenceSide side : {ReferenceSide::kRight, ReferenceSide::kLeft}) {
    StereoOptions run = options;
    run.reference = side;
    // A new store for each side, filled from the untouched inputs, keeps one run from affecting
    // the other.
    ImageStore store(right.rows, right.columns);
    std::copy(right.values.begin(), right.values.end(), store.right().begin());
    std::copy(left.values.begin(), left.values.end(), store.left().begin());
    DisparityImage map = PerPixelDisparity(EstimateStereo(store, run), right.rows, right.columns, run);
    (side == ReferenceSide::kRight ? maps.right : maps.left) = std::move(map);
  }
  return maps;
}

// The template's body is in this source file, so other files can link only against the channel
// counts instantiated here; a new count needs its own line.
template SynthesisResult<1> SynthesizeView<1>(const GreyImage&, const GreyImage&, const DisparityImage&,
                                              const DisparityImage&, const SynthesisOptions&);
template SynthesisResult<3> SynthesizeView<3>(const RgbImage&, const RgbImage&, const DisparityImage&,
                                              const DisparityImage&, const SynthesisOptions&);

}  // namespace vora
