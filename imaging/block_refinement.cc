// SPDX-License-Identifier: Apache-2.0
#include "imaging/block_refinement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "imaging/host.h"
#include "imaging/thread_pool.h"

namespace vora {
namespace {

constexpr int kRadius = kBlockRefineRadius;
constexpr int kWindow = 2 * kRadius + 1;
// Nine blocks give at most nine candidates.
constexpr int kMostCandidates = 9;
// Pixel-candidates below which another thread costs more than it saves.
constexpr std::int64_t kWorkPerThread = std::int64_t{1} << 18;
// Rows a thread pads at a time.
constexpr int kPadRowsPerPiece = 32;

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

// A plane with its edge pixels repeated: `before` columns to the left, `after` to the right and kRadius
// rows above and below, so that the windows read it without clamping.
class PaddedPlane {
 public:
  PaddedPlane(std::span<const std::uint8_t> plane, int rows, int columns, int before, int after, int threads)
      : m_stride(static_cast<std::size_t>(before) + columns + after),
        m_before(before),
        // Not zeroed: every byte is written below, by the thread that pads its row.
        m_bytes(new std::uint8_t[static_cast<std::size_t>(rows + 2 * kRadius) * m_stride]) {
    const int padded = rows + 2 * kRadius;
    const int pieces = static_cast<int>(CeilDiv(padded, kPadRowsPerPiece));
    const int participants = UsefulParticipants(std::int64_t{padded} * static_cast<std::int64_t>(m_stride),
                                                std::int64_t{1} << 20, threads, pieces);
    ForEachPiece(pieces, participants, [&](int piece) {
      for (int i = piece * kPadRowsPerPiece; i < std::min(padded, (piece + 1) * kPadRowsPerPiece); ++i) {
        const std::uint8_t* from = plane.data() + static_cast<std::size_t>(std::clamp(i - kRadius, 0, rows - 1)) * columns;
        std::uint8_t* to = m_bytes.get() + static_cast<std::size_t>(i) * m_stride;
        std::fill_n(to, before, from[0]);
        std::copy_n(from, columns, to + before);
        std::fill_n(to + before + columns, after, from[columns - 1]);
      }
    });
  }
  // Pixel (r, c) for -kRadius <= r < rows + kRadius and -before <= c < columns + after.
  const std::uint8_t* at(int r, int c) const {
    return m_bytes.get() + static_cast<std::ptrdiff_t>(r + kRadius) * static_cast<std::ptrdiff_t>(m_stride) +
           m_before + c;
  }
  std::ptrdiff_t stride() const { return static_cast<std::ptrdiff_t>(m_stride); }
  static std::uint64_t Bytes(int rows, int columns, int before, int after) {
    return static_cast<std::uint64_t>(rows + 2 * kRadius) * (static_cast<std::uint64_t>(before) + columns + after);
  }

 private:
  std::size_t m_stride;
  int m_before;
  std::unique_ptr<std::uint8_t[]> m_bytes;
};

// One block's candidates, ascending, distinct.
struct Candidates {
  std::array<int, kMostCandidates> values{};
  int count = 0;
};

Candidates CandidatesOf(const IntMatrix& blocks, int blockRows, int blockColumns, int p, int q) {
  Candidates found;
  for (int i = std::max(0, p - 1); i <= std::min(blockRows - 1, p + 1); ++i) {
    for (int j = std::max(0, q - 1); j <= std::min(blockColumns - 1, q + 1); ++j) {
      // Insertion into the sorted list, skipping a value it holds: nine at most.
      const int d = blocks[i][j];
      int k = found.count;
      while (k > 0 && found.values[static_cast<std::size_t>(k - 1)] > d) --k;
      if (k > 0 && found.values[static_cast<std::size_t>(k - 1)] == d) continue;
      for (int m = found.count; m > k; --m) found.values[static_cast<std::size_t>(m)] = found.values[static_cast<std::size_t>(m - 1)];
      found.values[static_cast<std::size_t>(k)] = d;
      ++found.count;
    }
  }
  return found;
}

// The differences are made sixteen bytes at a time; vector loads run this far past the columns a
// window needs, and the planes' right margins leave room for it.
constexpr int kLoadSlack = 16;

// The columns of a block's lane: its pixels and the window's margins, b + 2 kRadius, rounded up to
// whole vectors of differences.
int LaneWidth(int blockSize) { return (blockSize + 2 * kRadius + kLoadSlack - 1) / kLoadSlack * kLoadSlack; }

// Sixteen bytes as one vector (GCC's and Clang's vector extension): one instruction for the absolute
// differences of sixteen pixels on every instruction set.
using Bytes16 = std::uint8_t __attribute__((vector_size(kLoadSlack)));

// One block's work: its candidates over a lane of LaneWidth columns (its pixels and the window's
// margins) for each of its rows. Costs (at most 25 x 255) and disparities (-1023..1024) fit 16 signed
// bits, so the sums run on 16-bit lanes.
struct BlockScratch {
  std::vector<std::uint8_t> differences;  // height + 2 kRadius rows of a lane
  std::vector<std::int16_t> columnSums;   // a lane and the window's reach past it
  std::vector<std::int16_t> bestCost;     // height rows of a lane
  std::vector<std::int16_t> bestShift;    // height rows of a lane
};

struct BlockJob {
  const PaddedPlane* reference;
  const PaddedPlane* other;
  int top, left;   // the block's first pixel
  int height;      // its rows inside the image
  int lane;        // LaneWidth
  Candidates candidates;
};

// g++ notes that a 32-byte vector passed by value changes the ABI between instruction sets; these never
// leave this file's inlined helpers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Sixteen 16-bit sums as one vector.
using Shorts16 = std::int16_t __attribute__((vector_size(2 * kLoadSlack)));

// The candidates of one block tried in ascending order, the winners left in scratch.bestShift (entry
// y * lane + x for pixel x < b of row y). Vector-extension code, inlined into a baseline and an AVX2
// copy below so that each is compiled for its instruction set; kVectors, when not 0, is the lane's
// width in vectors of sixteen, fixed at compile time for the common block sizes so that the sums stay
// in registers.
template <int kVectors>
[[gnu::always_inline]] inline void RefineBlock(const BlockJob& job, BlockScratch& scratch) {
  const int vectors = kVectors != 0 ? kVectors : job.lane / kLoadSlack;
  const int lane = vectors * kLoadSlack;
  const int rowsRead = job.height + 2 * kRadius;
  std::uint8_t* const differences = scratch.differences.data();
  std::int16_t* const column = scratch.columnSums.data();
  std::int16_t* const bestCost = scratch.bestCost.data();
  std::int16_t* const bestShift = scratch.bestShift.data();
  const auto widened = [&](int row, int v) {
    Bytes16 bytes;
    std::memcpy(&bytes, differences + static_cast<std::size_t>(row) * lane + v * kLoadSlack, sizeof bytes);
    return __builtin_convertvector(bytes, Shorts16);
  };
  const auto load = [](const std::int16_t* from) {
    Shorts16 value;
    std::memcpy(&value, from, sizeof value);
    return value;
  };
  const auto store = [](std::int16_t* to, Shorts16 value) { std::memcpy(to, &value, sizeof value); };
  for (int k = 0; k < job.candidates.count; ++k) {
    const int d = job.candidates.values[static_cast<std::size_t>(k)];
    const std::uint8_t* a = job.reference->at(job.top - kRadius, job.left - kRadius);
    const std::uint8_t* o = job.other->at(job.top - kRadius, job.left - kRadius + d);
    const std::ptrdiff_t referenceStride = job.reference->stride();
    const std::ptrdiff_t otherStride = job.other->stride();
    for (int i = 0; i < rowsRead; ++i, a += referenceStride, o += otherStride) {
      std::uint8_t* to = differences + static_cast<std::size_t>(i) * lane;
      for (int v = 0; v < vectors; ++v) {
        Bytes16 x;
        Bytes16 y;
        std::memcpy(&x, a + v * kLoadSlack, sizeof x);
        std::memcpy(&y, o + v * kLoadSlack, sizeof y);
        const Bytes16 difference = (x > y) ? x - y : y - x;
        std::memcpy(to + v * kLoadSlack, &difference, sizeof difference);
      }
    }
    for (int v = 0; v < vectors; ++v) {
      Shorts16 sum = widened(0, v);
      for (int i = 1; i < kWindow; ++i) sum += widened(i, v);
      store(column + v * kLoadSlack, sum);
    }
    const Shorts16 shift = Shorts16{} + static_cast<std::int16_t>(d);
    for (int y = 0; y < job.height; ++y) {
      if (y > 0) {
        // The window moves down a row: the row below comes in, the top one goes.
        for (int v = 0; v < vectors; ++v) {
          store(column + v * kLoadSlack,
                load(column + v * kLoadSlack) + widened(y + kWindow - 1, v) - widened(y - 1, v));
        }
      }
      // Entry x sums the columns x .. x + 4, pixel x's window; entries past b read past the lane into
      // the zeros after it and mean nothing.
      for (int v = 0; v < vectors; ++v) {
        const std::int16_t* c = column + v * kLoadSlack;
        const Shorts16 window = load(c) + load(c + 1) + load(c + 2) + load(c + 3) + load(c + 4);
        std::int16_t* cost = bestCost + static_cast<std::size_t>(y) * lane + v * kLoadSlack;
        std::int16_t* best = bestShift + static_cast<std::size_t>(y) * lane + v * kLoadSlack;
        const Shorts16 least = load(cost);
        const Shorts16 wins = window < least;  // all ones where the window wins
        store(best, (shift & wins) | (load(best) & ~wins));
        store(cost, (window & wins) | (least & ~wins));
      }
    }
  }
}

using BlockRefinement = void (*)(const BlockJob&, BlockScratch&);

template <int kVectors>
void RefineBlockBaseline(const BlockJob& job, BlockScratch& scratch) {
  RefineBlock<kVectors>(job, scratch);
}

#if defined(__x86_64__)
template <int kVectors>
__attribute__((target("avx2"))) void RefineBlockAvx2(const BlockJob& job, BlockScratch& scratch) {
  RefineBlock<kVectors>(job, scratch);
}
#endif

// The copy for these loops and this lane: lanes of one and two vectors (blocks up to 12 and 28 pixels)
// have their own.
BlockRefinement LoopsOf(RefineLoops loops, int lane) {
#if defined(__x86_64__)
  if (loops == RefineLoops::kAvx2) {
    return lane == 16 ? &RefineBlockAvx2<1> : lane == 32 ? &RefineBlockAvx2<2> : &RefineBlockAvx2<0>;
  }
#endif
  (void)loops;
  return lane == 16 ? &RefineBlockBaseline<1> : lane == 32 ? &RefineBlockBaseline<2> : &RefineBlockBaseline<0>;
}

}  // namespace

std::uint64_t BlockRefinementBytes(int rows, int columns, int blockSize, int range, int minDisparity) {
  const int b = blockSize;
  const std::uint64_t lane = static_cast<std::uint64_t>(LaneWidth(b));
  const std::uint64_t scratch = lane * (b + 2 * kRadius) + 2 * (lane + kWindow) + 2 * 2 * lane * b;
  // The pool's size without making the pool: an estimate has no side effects.
  const std::uint64_t threads = static_cast<std::uint64_t>(UsableCores());
  return PaddedPlane::Bytes(rows, columns, kRadius, LaneWidth(b) + kLoadSlack) +
         PaddedPlane::Bytes(rows, columns, kRadius + std::max(0, -minDisparity),
                            LaneWidth(b) + kLoadSlack + std::max(0, range)) +
         threads * scratch;
}

bool RefineLoopsSupported(RefineLoops loops) {
#if defined(__x86_64__)
  if (loops == RefineLoops::kAvx2) return __builtin_cpu_supports("avx2") != 0;
#endif
  return loops == RefineLoops::kBaseline;
}

RefineLoops PreferredRefineLoops() {
  static const RefineLoops preferred = [] {
    const char* name = std::getenv("VORA_SEARCH_KERNEL");
    if (name != nullptr && std::string_view(name) == "scalar") return RefineLoops::kBaseline;
    return RefineLoopsSupported(RefineLoops::kAvx2) ? RefineLoops::kAvx2 : RefineLoops::kBaseline;
  }();
  return preferred;
}

DisparityImage RefineBlockDisparities(std::span<const std::uint8_t> reference, std::span<const std::uint8_t> other,
                                      int rows, int columns, int blockSize, const IntMatrix& blocks, int minDisparity,
                                      int range, int threads, std::optional<RefineLoops> chosen) {
  const RefineLoops loops = chosen.value_or(PreferredRefineLoops());
  if (!RefineLoopsSupported(loops)) throw std::invalid_argument("RefineBlockDisparities: loops this processor lacks");
  const int b = blockSize;
  if (rows < 1 || columns < 1 || b < 1) throw std::invalid_argument("RefineBlockDisparities: a size is below 1");
  const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  if (reference.size() < pixels || other.size() < pixels) {
    throw std::invalid_argument("RefineBlockDisparities: a plane is smaller than rows x columns");
  }
  const int blockRows = static_cast<int>(CeilDiv(rows, b));
  const int blockColumns = static_cast<int>(CeilDiv(columns, b));
  if (blocks.rows() < blockRows || blocks.columns() < blockColumns) {
    throw std::invalid_argument("RefineBlockDisparities: the grid is smaller than the blocks");
  }
  for (int p = 0; p < blockRows; ++p) {
    for (int q = 0; q < blockColumns; ++q) {
      if (blocks[p][q] < minDisparity || blocks[p][q] > range) {
        throw std::invalid_argument("RefineBlockDisparities: a disparity outside the window");
      }
    }
  }
  // The overhanging blocks of the last row and column are refined over their whole b x b, their
  // pixels outside the image then dropped: the right margins cover them and the vector loads' lanes.
  const int lane = LaneWidth(b);
  const PaddedPlane paddedReference(reference, rows, columns, kRadius, lane + kLoadSlack, threads);
  const PaddedPlane paddedOther(other, rows, columns, kRadius + std::max(0, -minDisparity),
                                lane + kLoadSlack + std::max(0, range), threads);
  const BlockRefinement refineBlock = LoopsOf(loops, lane);
  DisparityImage map(rows, columns);
  const std::int64_t work = static_cast<std::int64_t>(pixels) * kMostCandidates;
  ForEachPiece(blockRows, UsefulParticipants(work, kWorkPerThread, threads, blockRows), [&](int p) {
    thread_local BlockScratch scratch;
    BlockJob job{&paddedReference, &paddedOther, p * b, 0, std::min(b, rows - p * b), lane, {}};
    scratch.differences.resize(static_cast<std::size_t>(job.height + 2 * kRadius) * lane);
    // The window's sums read a vector from each of the lane's last kWindow - 1 entries: zeros past it,
    // never written.
    scratch.columnSums.assign(static_cast<std::size_t>(lane + kLoadSlack), 0);
    scratch.bestShift.resize(static_cast<std::size_t>(job.height) * lane);
    for (int q = 0; q < blockColumns; ++q) {
      job.left = q * b;
      job.candidates = CandidatesOf(blocks, blockRows, blockColumns, p, q);
      const int count = std::min(b, columns - job.left);
      if (job.candidates.count == 1) {
        // One candidate wins everywhere: the costs would decide nothing.
        const float only = static_cast<float>(job.candidates.values[0]);
        for (int y = 0; y < job.height; ++y) std::fill_n(map.row(job.top + y) + job.left, count, only);
        continue;
      }
      scratch.bestCost.assign(static_cast<std::size_t>(job.height) * lane, std::numeric_limits<std::int16_t>::max());
      refineBlock(job, scratch);
      for (int y = 0; y < job.height; ++y) {
        float* to = map.row(job.top + y) + job.left;
        const std::int16_t* best = scratch.bestShift.data() + static_cast<std::size_t>(y) * lane;
        for (int x = 0; x < count; ++x) to[x] = static_cast<float>(best[x]);
      }
    }
  });
  return map;
}

}  // namespace vora
