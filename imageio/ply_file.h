// SPDX-License-Identifier: Apache-2.0
// Point clouds as binary little-endian PLY files.
//
// The file is the ASCII header
//   ply
//   format binary_little_endian 1.0
//   element vertex N
//   property float x
//   property float y
//   property float z
//   property uchar red
//   property uchar green
//   property uchar blue
//   end_header
// (each line ended by a single '\n'), then N vertices of 15 bytes each: x, y, z as IEEE-754 binary32,
// least significant byte first, then red, green and blue, here all the point's grey level.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "imaging/point_cloud.h"
#include "imaging/result.h"

namespace vora::imageio {

// The whole file's bytes.
std::vector<std::uint8_t> EncodePly(std::span<const CloudPoint> points);

// EncodePly written beside `path` and renamed onto it (imageio/pending_file.h): the target is replaced
// whole or left as it was. An error (kSystem) says "cannot write PATH: REASON".
Status WritePly(const std::filesystem::path& path, std::span<const CloudPoint> points);

}  // namespace vora::imageio
