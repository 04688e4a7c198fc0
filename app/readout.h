// SPDX-License-Identifier: Apache-2.0
// What the status bar says about the pixel under the pointer: its position, the grey level of each of
// the four images there and, once the document holds an estimation, the block and its disparity.
// Example: ReadoutText({120, 45, {123, 118, 201, 119}, BlockReadout{7, 2, 12}}) gives
// "像素 (120, 45)　右图像 123　左图像 118　视差图 201　重建图 119　块 (7, 2) 视差 12".
#pragma once

#include <QString>
#include <array>
#include <optional>

struct BlockReadout {
  int column, row;  // the block's place in the block grid
  int disparity;
};

struct Readout {
  int x, y;                   // image column and row
  std::array<int, 4> grey;    // right, left, disparity, ivr
  std::optional<BlockReadout> block;
};

QString ReadoutText(const Readout& readout);
