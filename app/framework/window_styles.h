// SPDX-License-Identifier: Apache-2.0
// The creation parameters of the frame windows and the style bits of the frames and their bars, with the
// values the program passes (WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CBRS_TOP | CBRS_GRIPPER, ...).
#pragma once

namespace fw {

// Creation parameters a frame may adjust before its window is made.
struct CREATESTRUCT {
  int x = -1, y = -1;    // -1: the framework's default
  int cx = -1, cy = -1;  // outer size in pixels, -1: default
  unsigned style = 0;
};

inline constexpr unsigned WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr unsigned FWS_ADDTOTITLE = 0x00008000;
inline constexpr unsigned CBRS_ALIGN_ANY = 0xF000;
inline constexpr unsigned TBSTYLE_FLAT = 0x0800;
inline constexpr unsigned CBRS_TOP = 0x2000;
inline constexpr unsigned CBRS_BOTTOM = 0x8000;
inline constexpr unsigned CBRS_GRIPPER = 0x00400000;
inline constexpr unsigned CBRS_TOOLTIPS = 0x0010;
inline constexpr unsigned CBRS_FLYBY = 0x0020;
inline constexpr unsigned CBRS_SIZE_DYNAMIC = 0x0040;

}  // namespace fw
