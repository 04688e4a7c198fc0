// SPDX-License-Identifier: Apache-2.0
#include "cli/estimate_pair.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/command_io.h"
#include "cli/diagnostics.h"
#include "cli/estimate_json.h"
#include "cli/exit_code.h"
#include "cli/ground_truth.h"
#include "cli/measures_output.h"
#include "imageio/file_commit.h"
#include "imageio/image_format.h"
#include "imageio/psnr_text.h"
#include "imageio/read_image.h"
#include "imageio/read_pair.h"
#include "imageio/write_image.h"
#include "imaging/colour_map.h"
#include "imaging/estimation.h"
#include "imaging/image.h"
#include "imaging/image_store.h"
#include "imaging/psnr.h"
#include "imaging/stereo.h"

namespace vora::cli {
namespace {


// Takes one stereo pair from image files to replaced result files and a printed PSNR. Reading
// fills an ImageStore, the estimation leaves its planes there, and the encoders take them from it.
// The list of outputs is shared by the whole run: the first two entries are fixed, the later ones
// are told apart by role, and each gets its bytes before anything is written. The order of steps
// carries the guarantee: check options and paths, open temporaries, estimate, encode, write,
// print, commit. A return before the commit leaves the old targets in place.
std::string SizeText(int rows, int columns) {
  return std::to_string(columns) + " x " + std::to_string(rows) + " pixels";
}

using imageio::ImageFormat;

// The --json name of an input's format.
std::string FormatKey(ImageFormat format) {
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a format is added. kRaw breaks out to the return after the switch, which gives every path
  // a value.
  switch (format) {
    case ImageFormat::kPng:
      return "png";
    case ImageFormat::kJpeg:
      return "jpeg";
    case ImageFormat::kPnm:
      return "pnm";
    case ImageFormat::kPfm:
      return "pfm";
    case ImageFormat::kRaw:
      break;
  }
  return "raw";
}

// Seconds since the last lap (or the start).
class Stopwatch {
 public:
  // Each call also starts the next lap, so the laps join without gaps. An extra call between two
  // stages would take its time away from the later one.
  double Lap() {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    return elapsed;
  }

 private:
  std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

// One input's warnings, and its error, on `err`. False when it failed.
bool ReportInput(const imageio::ReadResult<GreyImage>& read, std::ostream& err) {
  if (!read) {
    err << kErrorPrefix << read.error().message << '\n';
    return false;
  }
  // Warnings are part of the decoded value, so they exist only for a read that succeeded; a failed
  // one gives its error line alone.
  for (const std::string& warning : read->warnings) err << kWarningPrefix << warning << '\n';
  return true;
}


// Gives a copy that owns its pixels. std::copy does not check its destination, so the image has to
// be made with the store's own rows and columns first.
GreyImage PlaneImage(const ImageStore& store, ImageStore::Plane plane) {
  GreyImage image(store.rows(), store.columns());
  const std::span<const std::uint8_t> bytes = store.plane(plane);
  std::copy(bytes.begin(), bytes.end(), image.values.begin());
  return image;
}

// Hands on the plane's address instead of copying its bytes, so the store must outlive the result
// and the plane must not change while an encoder reads it.
imageio::GreyPixels PlanePixels(const ImageStore& store, ImageStore::Plane plane) {
  return {store.plane(plane).data(), store.rows(), store.columns()};
}

}  // namespace

bool IsRawPair(const std::filesystem::path& right, const std::filesystem::path& left) {
  for (const std::filesystem::path& path : {right, left}) {
    std::error_code error;
    // The error_code overload answers false instead of throwing, and a path skipped here does not
    // speak against raw. One recognised file is enough to decide: a missing right input beside a
    // PNG left one gives false.
    if (!std::filesystem::is_regular_file(path, error)) continue;
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::vector<std::uint8_t> head(imageio::kSignatureBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file shorter than the signature ends the read early, but gcount still tells how many bytes
    // came. Cutting head to that number keeps its zero filling from being taken for content; an
    // empty file leaves no bytes at all.
    head.resize(static_cast<std::size_t>(in.gcount()));
    // A name that claims another format than the content is refused, on the real-data road.
    const Result<imageio::ImageFormat> format = imageio::ResolveFormat(path.string(), head);
    if (!format || *format != ImageFormat::kRaw) return false;
  }
  return true;
}

int RunEstimatePair(const EstimateOptions& options, std::ostream& out, std::ostream& err) {
  Stopwatch clock;
  // Both read at once, straight into the store; reported as if one after the other, right first.
  imageio::PairReading pair = imageio::ReadStereoPair(options.right, options.left, options.rawSize);
  // The test stops at the first failure: when the right input fails, nothing is said about the
  // left one, not even its warnings, although both have been read by now.
  if (!ReportInput(pair.right, err) || !ReportInput(pair.left, err)) return kExitFileError;
  if (pair.sizesDiffer()) {
    err << kErrorPrefix << options.right.string() << " is " << SizeText(pair.rightRows, pair.rightColumns) << " but "
        << options.left.string() << " is " << SizeText(pair.leftRows, pair.leftColumns)
        << "; both images need the same size\n";
    return kExitUsage;
  }
  // store and right both refer into pair, so pair has to stay in place until the summary has read
  // the format at the end.
  ImageStore& store = *pair.store;
  const int rows = store.rows();
  const int columns = store.columns();
  const imageio::Decoded<GreyImage>* right = &*pair.right;

  StereoOptions stereo;
  stereo.blockSize = options.blockSize;
  stereo.range = options.range.value_or(kDefaultSearchRange);
  stereo.reference = options.leftReference.value_or(false) ? ReferenceSide::kLeft : ReferenceSide::kRight;
  stereo.threads = options.threads;
  // The choice is applied on top of the fields set above and its result replaces them, so every
  // test of the method or the block size has to come after this line.
  stereo = ApplyMatchingChoice(options.matching, stereo);
  // A block size below 1 fits no image: that road's sizes are listed (parsing let it through).
  if (stereo.method == MatchMethod::kBlock && stereo.blockSize < 1) {
    err << kErrorPrefix << "block size " << stereo.blockSize << " is not admissible; the admissible sizes are "
        << StereoBlockSizesText(rows, columns, stereo.range) << '\n';
    return kExitUsage;
  }
  // The windows first, whose lines name their options; the memory once the options are known good.
  std::string problem = MatchingFitProblem(rows, columns, stereo);
  // CheckStereoOptions runs in any case, as it stands in the initialiser, but its message is taken
  // only while problem is empty. A run with several faults thus prints one line, that of the first
  // check to object.
  if (const Status check = CheckStereoOptions(rows, columns, stereo); problem.empty() && !check) {
    problem = check.error().message;
  }
  if (problem.empty()) problem = MatchingMemoryProblem(rows, columns, stereo, options.matching.memoryLimit);
  if (!problem.empty()) {
    err << kErrorPrefix << problem << '\n';
    return kExitUsage;
  }
  const bool perPixel = stereo.method != MatchMethod::kBlock;
  // The checks may leave pixels without a disparity, which the PSNR leaves out, with either method.
  const StereoOptions resolved = ResolvedOptions(stereo);
  // The two settings are read from the resolved options because they are dereferenced here and
  // need a value. Block matching without the left-right check and with speckle size 0 gives false,
  // and the printed line then has no count of pixels left out.
  const bool mayInvalidate = perPixel || *resolved.leftRightCheck || *resolved.speckleSize > 0;

  const ImageFormat resultFormat = ResultFormat(right->format);
  const std::string extension = ResultExtension(resultFormat);
  // The order matters: the encoding below takes entries 0 and 1 by index and goes through the rest
  // by role. A new role needs its own branch there, or it reaches the writer without bytes.
  std::vector<Output> outputs;
  outputs.push_back({"result", options.outputDir / ("result" + extension), {}});
  outputs.push_back({"disparity_result", options.outputDir / ("disparity_result" + extension), {}});
  if (!options.disparityPfm.empty()) outputs.push_back({"disparity_pfm", options.disparityPfm, {}});
  if (!options.disparityKitti.empty()) outputs.push_back({"disparity_kitti", options.disparityKitti, {}});
  if (!options.colour.file.empty()) outputs.push_back({"disparity_colour", options.colour.file, {}});
  if (!options.groundTruth.errorMap.empty()) {
    outputs.push_back({"error_map", options.groundTruth.errorMap, {}});
  }
  if (options.pointCloud.wanted()) outputs.push_back({"ply", options.pointCloud.ply, {}});
  const std::filesystem::path inputs[] = {options.right, options.left, options.groundTruth.file,
                                          options.groundTruth.mask};
  // Each output is held against the inputs and then against the outputs before it, so each pair of
  // outputs is compared once: with three, 1 with 0, then 2 with 0 and 2 with 1. This has to come
  // before any temporary file is made.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const std::filesystem::path& input : inputs) {
      if (!input.empty() && SameFile(outputs[i].path, input)) {
        err << kErrorPrefix << outputs[i].path.string() << " is an input of the run; the " << outputs[i].role
            << " output needs a file of its own (see vora-cli --help)\n";
        return kExitUsage;
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (SameFile(outputs[i].path, outputs[j].path)) {
        err << kErrorPrefix << outputs[i].path.string() << " is named for two outputs, " << outputs[j].role
            << " and " << outputs[i].role << " (see vora-cli --help)\n";
        return kExitUsage;
      }
    }
  }
  // Stays empty when no ground truth was named; the later steps test this, not the options, to
  // decide whether there is anything to judge.
  std::optional<GroundTruth> groundTruth;
  if (!options.groundTruth.file.empty()) {
    GroundTruthReading reading = ReadGroundTruth(options.groundTruth, err);
    if (!reading.groundTruth) return reading.exitCode;
    if (!CheckGroundTruthSize(*reading.groundTruth, rows, columns, err)) return kExitUsage;
    groundTruth = std::move(reading.groundTruth);
  }
  // Asked whether or not a point cloud is wanted, so ok must also be true for a run without one.
  // The ply branch below dereferences the camera without a further test.
  const CameraReading camera = ReadPointCloudCamera(options.pointCloud, rows, columns, err);
  if (!camera.ok) return kExitFileError;

  // Created now, under temporary names, so that an output that cannot be written fails the run before
  // the work rather than after it.
  imageio::FileCommit commit;
  if (!AddAll(outputs, commit, err)) return kExitFileError;

  Seconds seconds;
  // This lap covers more than reading: the option checks, the ground truth, the camera and the
  // creation of the temporaries all fall into it.
  seconds.read = clock.Lap();
  StereoResult result;
  try {
    result = EstimateStereo(store, stereo);
  } catch (const std::bad_alloc&) {
    err << kErrorPrefix << "not enough memory to estimate the disparities of the " << SizeText(rows, columns)
        << " pair at range " << stereo.range << "\n";
    return kExitFileError;
  }
  seconds.estimate = clock.Lap();

  // Every file is encoded whole in memory before the first is written.
  bool encoded = true;
  // Stores the encoded bytes, or reports the failure and clears encoded. It does not end the run,
  // so each output that fails to encode gets its own line. The failure path returns 0 unstored
  // pixels, which keeps the KITTI branch from adding a warning to the error; its type is spelled
  // out because both returns of the lambda must agree.
  const auto take = [&](Output& output, imageio::Encoded file) {
    if (!file) {
      CannotWrite(output.path, file.error().message, err);
      encoded = false;
      return std::uint64_t{0};
    }
    output.bytes = std::move(file->bytes);
    return file->unstoredPixels;
  };
  // Straight from the store's planes, each deflated in strips on every core.
  take(outputs[0], imageio::EncodeGreyImage(PlanePixels(store, ImageStore::kIvr), resultFormat));
  take(outputs[1], imageio::EncodeGreyImage(PlanePixels(store, ImageStore::kDisparity), resultFormat));
  std::optional<Measures> measures;
  // The per-pixel disparities are made only when something uses them. The second test is needed
  // because a ground truth without an error map adds no output, so the list still has just two
  // entries.
  if (outputs.size() > 2 || groundTruth) {
    const DisparityImage disparities = PerPixelDisparity(result, rows, columns, stereo);
    if (groundTruth) {
      Judgement judgement = JudgeEstimate(options.groundTruth, disparities, *groundTruth);
      measures = judgement.measures;
      for (Output& output : outputs) {
        // The error map comes finished from the judgement, so it bypasses take, and the loop below
        // has no branch for it.
        if (output.role == "error_map") output.bytes = std::move(judgement.errorMapPng);
      }
    }
    for (std::size_t i = 2; i < outputs.size(); ++i) {
      Output& output = outputs[i];
      if (output.role == "disparity_pfm") {
        take(output, imageio::EncodePfm(disparities));
      } else if (output.role == "disparity_kitti") {
        const std::uint64_t unstored = take(output, imageio::EncodeKittiPng(disparities));
        if (unstored > 0) {
          err << kWarningPrefix << output.path.string() << ": " << unstored
              << (unstored == 1 ? " pixel has" : " pixels have")
              << " a disparity outside 0 to 255, which a KITTI PNG cannot hold; written as 0, no value\n";
        }
      } else if (output.role == "disparity_colour") {
        // Without a range from the options the colours span one derived from the search range, not
        // from the disparities found, so maps of different pairs made at the same range share one
        // scale.
        const ColourRange range = options.colour.range
                                      ? ColourRange{options.colour.range->first, options.colour.range->second}
                                      : SearchColourRange(stereo.range);
        take(output, imageio::EncodeRgbPng(ColourDisparity(disparities, *ColourMapFromName(options.colour.map),
                                                           range, stereo.range)));
      } else if (output.role == "ply") {
        // The disparities belong to the pixels of the reference view, so the grey image passed
        // along has to be the plane of that same side.
        const ImageStore::Plane reference =
            stereo.reference == ReferenceSide::kLeft ? ImageStore::kLeft : ImageStore::kRight;
        output.bytes =
            EncodePointCloud(options.pointCloud, *camera.camera, disparities, PlaneImage(store, reference), err);
      }
    }
  }
  if (!encoded || !WriteTemporaries(outputs, commit, err)) return kExitFileError;
  // This lap holds the encoding and the judging as well as the writing. The commit is not in it,
  // because the summary is printed first.
  seconds.write = clock.Lap();

  if (!result.psnr) {
    err << kWarningPrefix << "the images have fewer than 2 rows or columns, so the reconstruction has no PSNR\n";
  }
  // The result is printed, and flushed, once every file is written but before any replaces its target:
  // when standard output cannot take it, the old files stay.
  const std::string psnr = result.psnr ? FormatPsnrValue(*result.psnr) : "n/a";
  int printed = kExitOk;
  if (!options.json) {
    // A per-pixel map's invalid pixels have no reconstruction: the line says how many the PSNR left out,
    // and how many more the map has where the PSNR never looks, so that the count is not taken for the
    // map's (--json's invalid share and the desktop's legend count them all).
    const std::int64_t outside = result.invalidPixels - result.psnrExcludedPixels;
    // With 1200 invalid pixels of which the PSNR excluded 1180, outside is 20 and the text reads
    // "(1180 pixels without a disparity left out; 20 more lie in the last row or column, which the
    // PSNR never counts)". With outside at 0 the part after the semicolon is dropped.
    const std::string leftOut =
        mayInvalidate && result.psnr
            ? " (" + std::to_string(result.psnrExcludedPixels) +
                  (result.psnrExcludedPixels == 1 ? " pixel" : " pixels") + " without a disparity left out" +
                  (outside > 0 ? "; " + std::to_string(outside) + " more " + (outside == 1 ? "lies" : "lie") +
                                     " in the last row or column, which the PSNR never counts"
                               : "") +
                  ")"
            : "";
    printed = WriteResultText(out, err, psnr + leftOut + "\n" + (measures ? MeasuresTable(*measures) : ""));
  } else {
    EstimateSummary summary;
    summary.right = options.right;
    summary.left = options.left;
    summary.format = FormatKey(right->format);
    summary.rows = rows;
    summary.columns = columns;
    // Only block matching has a block size to report; for the per-pixel methods the field is left
    // as the summary was made.
    if (!perPixel) summary.block = stereo.blockSize;
    summary.range = stereo.range;
    summary.leftReference = stereo.reference == ReferenceSide::kLeft;
    summary.psnr = result.psnr;
    for (const Output& output : outputs) summary.files.emplace_back(output.role, output.path);
    if (measures) summary.measures = MeasuresJson(*measures);
    summary.options = MatchingJson(stereo, options.matching);
    // One factor is turned into a double before the multiplication, so the pixel count cannot
    // overflow an int. The share is of the whole map: 512 invalid pixels in 256 x 256 give 100 x
    // 512 / 65536 = 0.78125.
    summary.invalid = 100.0 * static_cast<double>(result.invalidPixels) / (static_cast<double>(rows) * columns);
    summary.seconds = seconds;
    for (const StageSeconds& stage : result.pixels.seconds) summary.stages.emplace_back(stage.stage, stage.seconds);
    printed = WriteResultLine(out, err, EstimateJson(summary));
  }
  if (printed != kExitOk) return printed;
  return CommitAll(commit, err) ? kExitOk : kExitFileError;
}

}  // namespace vora::cli
