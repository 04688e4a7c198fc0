// SPDX-License-Identifier: Apache-2.0
#include "imageio/ply_file.h"

#include <bit>
#include <string>

#include "imageio/file_bytes.h"

namespace vora::imageio {
namespace {

// Encodes points as a PLY file in memory, a text header and then packed vertices, and passes the
// finished bytes to WriteWholeFile in one call.
void AppendFloat(std::vector<std::uint8_t>& bytes, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // Shifting instead of copying memory puts the low byte first on any host: 1.0f has the bits
  // 0x3F800000 and goes out as 00 00 80 3F.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

}  // namespace

std::vector<std::uint8_t> EncodePly(std::span<const CloudPoint> points) {
  const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(points.size()) +
                             "\nproperty float x\nproperty float y\nproperty float z\n"
                             "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  // 15 is three 4-byte floats and three colour bytes, so it goes with the property list above.
  bytes.reserve(header.size() + points.size() * 15);
  for (const CloudPoint& point : points) {
    AppendFloat(bytes, point.x);
    AppendFloat(bytes, point.y);
    AppendFloat(bytes, point.z);
    bytes.insert(bytes.end(), 3, point.grey);
  }
  return bytes;
}

Status WritePly(const std::filesystem::path& path, std::span<const CloudPoint> points) {
  return WriteWholeFile(path, EncodePly(points));
}

}  // namespace vora::imageio
