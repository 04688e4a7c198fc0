// SPDX-License-Identifier: Apache-2.0
#include "app/stereo_run.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "app/colour_choice.h"
#include "app/messages.h"
#include "imageio/psnr_text.h"
#include "imaging/match_presets.h"
#include "imaging/stereo.h"

namespace {

// The matcher comes in with its own block size, range and reference, and these are overwritten by
// the separate arguments; its other options pass through unchanged. StereoParameterProblem and
// RunStereo both build their options here, so what was checked is what is run.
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
  // A Status that converts to true means the engine accepts. The lines after the early return only
  // look for the best words for a refusal that has already been made.
  const vora::Status check = vora::CheckStereoOptions(rows, columns, options);
  if (check) return {};
  // The engine checks the range before the block size, and so do the program's own words for them.
  const int widest = std::min(vora::kMaxSearchRange, columns);
  // The range can exceed neither the engine's maximum nor the image's width. On an image 40
  // columns wide a range of 41 is refused here even if the engine's maximum is larger, and the
  // message gets the limit that applied.
  if (range < 1 || range > widest) return msg::BadRangeText(range, columns, widest);
  if (const std::optional<vora::MatchingProblem> matching = vora::FindMatchingProblem(rows, columns, options))
    return MatchingProblemText(*matching, rows, columns, options);
  // The range and the matcher's options have passed by now, so for an image of acceptable size the
  // refusal is put down to the block size, and the text lists the sizes that go with this range.
  // For an unacceptable image size such a list would mean nothing, so the engine's own sentence is
  // used instead.
  if (vora::CheckImageSize(rows, columns))
    return msg::BadBlockSizeText(blockSize, QString::fromStdString(vora::StereoBlockSizesText(rows, columns, range)));
  return QString::fromStdString(check.error().message);
}

// Two switches in turn: kinds that have wording of their own return from the first, and a value
// out of its range falls through to the second, which words it by option. The options must be ones
// the engine refuses, because the last line reads the error of a fresh check.
QString MatchingProblemText(const vora::MatchingProblem& problem, int rows, int columns,
                            const vora::StereoOptions& options) {
  using Kind = vora::MatchingProblem::Kind;
  using Option = vora::MatchingOption;
  // The texts below quote the census window and the range from the resolved options, not from the
  // raw ones passed in.
  const vora::StereoOptions o = vora::ResolvedOptions(options);
  switch (problem.kind) {
    case Kind::kBelowP1: return msg::Text(msg::kP2BelowP1).arg(problem.value).arg(problem.low);
    case Kind::kDoesNotFit:
      // The option decides first: anything but the median is worded as a census window, 5x5 or
      // else 9x7. The size is given as columns, then rows.
      return msg::Text(problem.option == Option::kMedian                ? msg::kMedianDoesNotFit
                       : o.census == vora::CensusWindow::k5x5 ? msg::kCensus5x5DoesNotFit
                                                                        : msg::kCensus9x7DoesNotFit)
          .arg(columns)
          .arg(rows);
    case Kind::kBlockOnly: return msg::Text(msg::kRefineBlocksNotForSgm);
    // One message names all the options that the block method does not take. Cost and uniqueness
    // have their own parts, and any other option in the list is worded as the sub-pixel part.
    case Kind::kNotForBlock: {
      QStringList parts;
      for (const Option option : problem.notForBlock)
        parts << msg::Text(option == Option::kCost         ? msg::kCensusCostPart
                           : option == Option::kUniqueness ? msg::kUniquenessPart
                                                           : msg::kSubPixelPart);
      return msg::Text(msg::kNotForBlock).arg(parts.join(msg::Text(msg::kPartSeparator)));
    }
    case Kind::kOutOfRange: break;
  }
  switch (problem.option) {
    case Option::kMinDisparity:
      return msg::Text(msg::kBadMinDisparity).arg(problem.value).arg(o.range).arg(problem.low).arg(problem.high);
    case Option::kSobelCap: return msg::Text(msg::kBadSobelCap).arg(problem.value).arg(problem.low).arg(problem.high);
    // P1 and P2 share one text, with the name filled in as its first argument. The value and both
    // limits follow in the order of the text's placeholders.
    case Option::kP1:
    case Option::kP2:
      return msg::Text(msg::kBadPenalty)
          .arg(QLatin1String(problem.option == Option::kP1 ? "P1" : "P2"))
          .arg(problem.value)
          .arg(problem.low)
          .arg(problem.high);
    case Option::kPaths: return msg::Text(msg::kBadPaths).arg(problem.value);
    case Option::kUniqueness: return msg::Text(msg::kBadUniqueness).arg(problem.value);
    case Option::kLeftRightTolerance: return msg::Text(msg::kBadTolerance).arg(problem.value).arg(o.range);
    case Option::kSpeckleSize: return msg::Text(msg::kBadSpeckleSize).arg(problem.value);
    case Option::kSpeckleRange: return msg::Text(msg::kBadSpeckleRange).arg(problem.value);
    default: break;
  }
  // Every refusal the engine makes is worded above; this is the engine's own sentence for a new one.
  return QString::fromStdString(vora::CheckMatchingOptions(rows, columns, options).error().message);
}

QString MemoryLimitProblem(int rows, int columns, const vora::StereoOptions& options, std::uint64_t limit) {
  if (vora::CheckMemoryLimit(rows, columns, options, limit)) return {};
  // The path count matters only to methods other than block, so a block run over the limit gets
  // the plain text even if its options say 8 paths.
  const bool eightPaths = options.method != vora::MatchMethod::kBlock && options.paths == 8;
  return msg::Text(eightPaths ? msg::kOverMemoryLimitPaths : msg::kOverMemoryLimit)
      .arg(QString::fromStdString(vora::MemoryText(vora::RunMemoryBytes(rows, columns, options))),
           QString::fromStdString(vora::MemoryText(limit)));
}

const std::uint8_t* StereoRun::plane(int which) const {
  // The number is cast to the store's enum without a range check, so callers must pass 0 to 3. The
  // pointer leads into the store this run owns and ends with the run; a failed or cancelled run
  // has no store to ask.
  return store->plane(vora::ImageStore::Plane(which)).data();
}

QString RunSummaryText(const StereoRun& run) {
  const bool blocks = run.method == vora::MatchMethod::kBlock;
  // QString::arg fills the lowest placeholder left, so the block size has to go in first. The text
  // for the other methods has no place for it, and the remaining four arguments then fit both
  // texts.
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
  // The run must be a finished one, since the block size divides below and is 0 in a failed or
  // cancelled run. The pixel must lie inside the image, as nothing here clamps it.
  const int b = run.blockSize;
  const int blockColumns = run.blocks.columns();
  // With the left image as reference the block grid starts at the right edge.
  const int column = run.leftReference ? blockColumns - 1 - (run.columns() - 1 - x) / b : x / b;
  // An example of the column above: with 70 columns, blocks of 16 and 5 block columns, x = 5 gives
  // 4 - 64 / 16 = 0 and x = 6 gives 4 - 63 / 16 = 1, so the narrow block is on the left. Rows
  // count from the top for either reference.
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
  // Built while the choice is still whole; the control is added afterwards because it belongs to
  // this call and not to the user's parameters.
  vora::StereoOptions options = OptionsOf(choice.blockSize, choice.range, choice.leftReference, choice.matcher);
  options.control = control;
  try {
    if (choice.store) {
      // Images that were read together already lie in the store's planes, so the store is taken
      // over without copying a pixel.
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
    // A fresh object is returned, so the paths and parameters already written to `run` do not leak
    // into a cancelled result.
    if (result.cancelled) {
      auto stopped = std::make_shared<StereoRun>();
      stopped->cancelled = true;
      return stopped;
    }
    // The time covers the engine's estimation alone, without filling the store before it or
    // spreading the blocks over the pixels after it.
    run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // This has to come before the blocks are moved out of the result it reads. It also gives the
    // run its rows() and columns(), which come from the disparity image.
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
