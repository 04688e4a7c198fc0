// SPDX-License-Identifier: Apache-2.0
#include "app/stereo_run.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "app/colour_choice.h"
#include "app/messages.h"
#include "imageio/psnr_text.h"
#include "imaging/stereo.h"

namespace {

vora::StereoOptions OptionsOf(int blockSize, int range, bool leftReference, const vora::StereoOptions& matcher) {
  vora::StereoOptions options = matcher;
  options.blockSize = blockSize;
  options.range = range;
  options.reference = leftReference ? vora::ReferenceSide::kLeft : vora::ReferenceSide::kRight;
  return options;
}

}  // namespace

QString StereoParameterProblem(int rows, int columns, int blockSize, int range, bool leftReference,
                               const vora::StereoOptions& matcher) {
  const vora::StereoOptions options = OptionsOf(blockSize, range, leftReference, matcher);
  const vora::Status check = vora::CheckStereoOptions(rows, columns, options);
  if (check) return {};
  // The engine checks the range before the block size, and so do the program's own words for them.
  const int widest = std::min(vora::kMaxSearchRange, columns);
  if (range < 1 || range > widest) return msg::BadRangeText(range, columns, widest);
  if (const vora::Status matching = vora::CheckMatchingOptions(rows, columns, options); !matching)
    return QString::fromStdString(matching.error().message);
  if (vora::CheckImageSize(rows, columns))
    return msg::BadBlockSizeText(blockSize, QString::fromStdString(vora::StereoBlockSizesText(rows, columns, range)));
  return QString::fromStdString(check.error().message);
}

const std::uint8_t* StereoRun::plane(int which) const {
  return store->plane(vora::ImageStore::Plane(which)).data();
}

QString RunSummaryText(const StereoRun& run) {
  const bool blocks = run.method == vora::MatchMethod::kBlock;
  return (blocks ? msg::Text(msg::kRunSummary).arg(run.blockSize) : msg::Text(msg::kRunSummaryPixels))
      .arg(run.range)
      .arg(msg::Text(run.leftReference ? msg::kReferenceLeft : msg::kReferenceRight))
      .arg(msg::DurationText(run.seconds))
      .arg(run.psnr ? QString::fromStdString(vora::FormatPsnrValue(*run.psnr)) : QStringLiteral("n/a"));
}

QString RunHolesText(const StereoRun& run, vora::ColourMap map) {
  // Pixels the checks left without a disparity take the colouring's invalid colour, which the legend names.
  if (run.method == vora::MatchMethod::kBlock && run.invalidPixels == 0) return {};
  return msg::InvalidLegendText(InvalidColourName(map), run.invalidPixels, run.psnrExcludedPixels);
}

BlockReadout RunBlockAt(const StereoRun& run, int x, int y) {
  const int b = run.blockSize;
  const int blockColumns = run.blocks.columns();
  // With the left image as reference the block grid starts at the right edge.
  const int column = run.leftReference ? blockColumns - 1 - (run.columns() - 1 - x) / b : x / b;
  const int row = y / b;
  return {column, row, run.blocks[row][column]};
}

std::shared_ptr<const StereoRun> RunStereo(PairChoice choice, vora::RunControl* control) {
  auto run = std::make_shared<StereoRun>();
  run->rightPath = std::move(choice.rightPath);
  run->leftPath = std::move(choice.leftPath);
  run->blockSize = choice.blockSize;
  run->range = choice.range;
  run->leftReference = choice.leftReference;
  run->method = choice.matcher.method;
  vora::StereoOptions options = OptionsOf(choice.blockSize, choice.range, choice.leftReference, choice.matcher);
  options.control = control;
  try {
    if (choice.store) {
      run->store = std::move(choice.store);
    } else {
      run->store = std::make_unique<vora::ImageStore>(choice.right.rows, choice.right.columns);
      std::ranges::copy(choice.right.values, run->store->right().begin());
      std::ranges::copy(choice.left.values, run->store->left().begin());
      // The dialog's images are not needed past this point; a large pair frees them before the run.
      choice.right = {};
      choice.left = {};
    }
    const auto start = std::chrono::steady_clock::now();
    vora::StereoResult result = vora::EstimateStereo(*run->store, options);
    if (result.cancelled) {
      auto stopped = std::make_shared<StereoRun>();
      stopped->cancelled = true;
      return stopped;
    }
    run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run->disparity = vora::PerPixelDisparity(result, run->store->rows(), run->store->columns(), options);
    run->blocks = std::move(result.blocks);
    run->psnr = result.psnr;
    run->invalidPixels = result.invalidPixels;
    run->psnrExcludedPixels = result.psnrExcludedPixels;
  } catch (const std::exception& error) {
    // Out of memory on a huge pair, or a refusal the dialog did not foresee: told, never half-shown.
    auto failed = std::make_shared<StereoRun>();
    failed->error = QString::fromUtf8(error.what());
    return failed;
  }
  return run;
}
