// SPDX-License-Identifier: Apache-2.0
// Fuzz target: two raw image files and a block size, all taken from the input, through reading (the
// path form and the stream form of ReadRawImage), RunEstimation into a scratch folder, and ComputePsnr.
//
// Input layout; a short input reads as zeros past its end:
//   byte 0      flags: bit 0 the block size is bytes 1-2 (16 bits) mod 300, minus 10, which keeps it
//               near the admissible sizes; otherwise it is bytes 1-4 as a 32-bit value. Bit 1 sends
//               the results into a folder that does not exist.
//   bytes 1-4   the block size, little-endian
//   bytes 5-7   length of the right file, little-endian, taken mod 2 * PLANE_BYTES + 2
//   bytes 8-10  length of the left file, likewise
//   byte 11     what the planes hold before reading, so that what a short file leaves shows
//   the rest    the files' content: the first half repeated up to the right file's length, the second
//               half up to the left file's length (zeros for an empty half)
// A file of any length up to twice a plane thus costs a few bytes of input.
//
// What must hold for every input: the two reading forms agree and read min(length, PLANE_BYTES) bytes;
// the estimation is refused exactly when the block size is not admissible and then touches nothing;
// otherwise the input planes stay as read and the result files hold the planes whole, with nothing
// else left in the folder; the PSNR is symmetric and never negative.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "imageio/psnr_text.h"
#include "imageio/result_files.h"
#include "imaging/block_search.h"
#include "imaging/estimation.h"
#include "imaging/plane.h"
#include "imaging/psnr.h"
#include "imageio/raw_file.h"

namespace {

using vora::fuzz::Check;

constexpr std::size_t kHeaderBytes = 12;
constexpr std::uint32_t kLengthModulus = 2 * vora::PLANE_BYTES + 2;

struct Input {
  bool smallBlock = false;
  bool missingFolder = false;
  int blockSize = 0;
  std::string right;
  std::string left;
  std::uint8_t fill = 0;
};

std::uint32_t LittleEndian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

std::string Repeated(const std::uint8_t* content, std::size_t size, std::uint32_t length) {
  std::string file(length, '\0');
  if (size > 0)
    for (std::uint32_t i = 0; i < length; ++i) file[i] = static_cast<char>(content[i % size]);
  return file;
}

Input Parse(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[kHeaderBytes] = {};
  if (size > 0) std::memcpy(header, data, std::min(size, kHeaderBytes));  // data may be null when empty
  const std::uint8_t* content = size > kHeaderBytes ? data + kHeaderBytes : nullptr;
  const std::size_t contentSize = size > kHeaderBytes ? size - kHeaderBytes : 0;

  Input input;
  input.smallBlock = (header[0] & 1) != 0;
  input.missingFolder = (header[0] & 2) != 0;
  if (input.smallBlock) {
    input.blockSize = static_cast<int>(LittleEndian(header + 1, 2) % 300) - 10;
  } else {
    const std::uint32_t bits = LittleEndian(header + 1, 4);
    std::memcpy(&input.blockSize, &bits, sizeof bits);
  }
  const std::size_t half = contentSize / 2;
  input.right = Repeated(content, half, LittleEndian(header + 5, 3) % kLengthModulus);
  input.left = Repeated(content == nullptr ? nullptr : content + half, contentSize - half,
                        LittleEndian(header + 8, 3) % kLengthModulus);
  input.fill = header[11];
  return input;
}

bool SameResult(const vora::RawReadResult& a, const vora::RawReadResult& b) {
  if (!a || !b) return !a && !b && a.error().system == b.error().system;
  return a->bytesRead == b->bytesRead && a->longer == b->longer;
}

// Reads `file` into `plane` both ways and checks that they agree with each other and with the format.
void ReadBothWays(const std::string& file, const std::filesystem::path& path, vora::PlaneSpan plane,
                  std::uint8_t fill) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    Check(static_cast<bool>(out.flush()), "cannot write the input file");
  }
  std::fill(plane.begin(), plane.end(), fill);
  const vora::RawReadResult fromPath = vora::ReadRawImage(path, plane);

  vora::ImagePlane streamed;
  streamed.fill(fill);
  std::istringstream in(file);
  const vora::RawReadResult fromStream = vora::ReadRawImage(in, streamed);

  Check(static_cast<bool>(fromPath), "a regular file could not be read");
  Check(SameResult(fromPath, fromStream), "the path and the stream form report differently");
  Check(std::equal(plane.begin(), plane.end(), streamed.begin()),
        "the path and the stream form read differently");
  const std::size_t expected = std::min<std::size_t>(file.size(), vora::PLANE_BYTES);
  Check(fromPath->bytesRead == expected, "bytesRead is not the file's length up to a plane");
  Check(fromPath->longer == (file.size() > static_cast<std::size_t>(vora::PLANE_BYTES)), "longer is wrong");
  Check(std::memcmp(plane.data(), file.data(), expected) == 0, "the plane does not hold the file's bytes");
  Check(std::all_of(plane.begin() + static_cast<std::ptrdiff_t>(expected), plane.end(),
                    [fill](std::uint8_t b) { return b == fill; }),
        "a short file changed the plane past its end");
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HoldsPlane(const std::filesystem::path& path, vora::ConstPlaneSpan plane) {
  const std::string bytes = FileBytes(path);
  return bytes.size() == plane.size() && std::memcmp(bytes.data(), plane.data(), plane.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = Parse(data, size);
  const std::filesystem::path& scratch = vora::fuzz::ScratchFolder::Path();
  const std::filesystem::path folder = scratch / "out";
  std::filesystem::remove_all(folder);
  if (!input.missingFolder) std::filesystem::create_directory(folder);

  const auto store = std::make_unique<vora::PlaneStore>();
  ReadBothWays(input.right, scratch / "right.raw", store->right(), input.fill);
  ReadBothWays(input.left, scratch / "left.raw", store->left(), static_cast<std::uint8_t>(input.fill + 1));
  std::fill(store->disparity().begin(), store->disparity().end(), static_cast<std::uint8_t>(input.fill + 2));
  std::fill(store->ivr().begin(), store->ivr().end(), static_cast<std::uint8_t>(input.fill + 3));

  const auto before = std::make_unique<vora::PlaneStore>();
  std::copy(store->bytes().begin(), store->bytes().end(), before->bytes().begin());
  const vora::EstimationReport report = vora::RunEstimation(*store, input.blockSize, folder);

  const bool admissible = vora::IsAdmissibleBlockSize(input.blockSize);
  Check(report.refused() == !admissible, "refused is not the inverse of IsAdmissibleBlockSize");
  const std::size_t inputBytes = 2 * static_cast<std::size_t>(vora::PLANE_BYTES);  // right, then left
  Check(std::equal(store->bytes().begin(), store->bytes().begin() + inputBytes, before->bytes().begin()),
        "the estimation changed an input plane");
  if (report.refused()) {
    Check(std::equal(store->bytes().begin(), store->bytes().end(), before->bytes().begin()),
          "a refused estimation changed a plane");
    Check(report.unwritten.empty(), "a refused estimation tried to write");
    Check(vora::fuzz::Entries(folder).empty(), "a refused estimation left a file");
  } else if (input.missingFolder) {
    Check(report.unwritten.size() == 2, "a missing folder did not fail both result files");
    Check(!std::filesystem::exists(folder), "the estimation made the missing folder");
  } else {
    Check(report.ok(), "the estimation failed to write into a writable folder");
    Check(vora::fuzz::Entries(folder) ==
              std::vector<std::string>{vora::DISPARITY_RESULT_FILE, vora::RESULT_FILE},
          "the result folder holds something besides the two result files");
    Check(HoldsPlane(folder / vora::RESULT_FILE, store->ivr()), "result.raw is not the reconstructed view");
    Check(HoldsPlane(folder / vora::DISPARITY_RESULT_FILE, store->disparity()),
          "disparity_result.raw is not the disparity plane");
  }

  const float forward = vora::ComputePsnr(store->right(), store->ivr());
  const float backward = vora::ComputePsnr(store->ivr(), store->right());
  Check(forward == backward, "the PSNR is not symmetric");
  Check(forward >= 0.0f && !std::isnan(forward), "the PSNR is negative or not a number");
  Check(!vora::FormatPsnrResult(forward).empty(), "the PSNR text is empty");
  return 0;
}
