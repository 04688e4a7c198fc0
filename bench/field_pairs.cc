// SPDX-License-Identifier: Apache-2.0
// The field's pairs (field_benchmark.h), apart from the benchmarks, so that vora-make-field-pair can
// write them too.
#include <cstdint>
#include <map>
#include <utility>

#include "bench/field_benchmark.h"
#include "data/sample_pair.h"

namespace vora::bench {

const FieldPair& FieldPairs(int index) {
  static const FieldPair pairs[] = {{"1242 x 375, range 128", 375, 1242, 128},
                                    {"2964 x 2000, range 256", 2000, 2964, 256}};
  return pairs[index];
}

double FieldAbsoluteDifferences(const FieldPair& pair, int block) {
  const double blockRows = (pair.rows + block - 1) / block;
  const double blockColumns = (pair.columns + block - 1) / block;
  return blockRows * blockColumns * block * block * 2.0 * pair.range;
}

const test_support::SizedPair& FieldImages(int index) {
  static std::map<int, test_support::SizedPair> made;
  if (!made.contains(index)) {
    const FieldPair& pair = FieldPairs(index);
    // The sample pair's kind of scene at this size: a textured background at S / 8 and a foreground
    // rectangle over the middle half at S / 2.
    const sample::Scene scene{pair.rows,
                              pair.columns,
                              sample::Rect{pair.rows / 4, pair.columns / 4, 3 * pair.rows / 4, 3 * pair.columns / 4},
                              pair.range / 8,
                              pair.range / 2,
                              31u + static_cast<std::uint32_t>(index)};
    sample::ScenePair images = sample::MakeScenePair(scene);
    made.emplace(index, test_support::SizedPair{pair.name, std::move(images.right), std::move(images.left)});
  }
  return made.at(index);
}

}  // namespace vora::bench
