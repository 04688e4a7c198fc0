// SPDX-License-Identifier: Apache-2.0
#include "imageio/result_files.h"

#include "imageio/raw_file.h"
#include "imaging/estimation.h"

namespace vora {

// Carries a run's two rendered planes to disk and gathers the failures of each file instead of
// stopping at the first. Both estimation entry points work on the store first and reach the writer
// only when that step's Status is success. A refusal therefore comes back with an empty unwritten
// list, while a failed write leaves run successful.
std::vector<FileFailure> WriteResultFiles(const PlaneStore& store, const std::filesystem::path& outputDir) {
  std::vector<FileFailure> unwritten;
  const auto write = [&](const char* name, PlaneStore::Plane plane) {
    const std::filesystem::path path = outputDir / name;
    if (const Status written = WriteRawImage(path, store.plane(plane)); !written)
      unwritten.push_back({path, written.error().system});
  };
  // The order of these calls fixes the order of the entries in the returned list.
  write(RESULT_FILE, PlaneStore::kIvr);
  write(DISPARITY_RESULT_FILE, PlaneStore::kDisparity);
  return unwritten;
}

EstimationReport EstimateDisparity(const IntMatrix& right, const IntMatrix& left, IntMatrix& disparity,
                                   int rows, int columns, int blockSize, int border, int range,
                                   PlaneStore& store, const std::filesystem::path& outputDir) {
  Status run = EstimateDisparityInStore(right, left, disparity, rows, columns, blockSize, border, range, store);
  if (!run) return {.run = std::move(run), .unwritten = {}};
  // A default Status is success, so ok() now depends on the unwritten list alone.
  return {.run = {}, .unwritten = WriteResultFiles(store, outputDir)};
}

EstimationReport RunEstimation(PlaneStore& store, int blockSize, const std::filesystem::path& outputDir) {
  if (Status run = RunEstimationInStore(store, blockSize); !run) return {.run = std::move(run), .unwritten = {}};
  return {.run = {}, .unwritten = WriteResultFiles(store, outputDir)};
}

}  // namespace vora
