// SPDX-License-Identifier: Apache-2.0
// The Middlebury 2014 calibration file, calib.txt: one "key=value" a line, for instance
//   cam0=[3997.684 0 1176.728; 0 3997.684 1011.728; 0 0 1]
//   cam1=[3997.684 0 1307.839; 0 3997.684 1011.728; 0 0 1]
//   doffs=131.111
//   baseline=193.001
//   width=2964
// cam0 (the left camera, the reference of the ground truth) gives the focal length f (its first entry)
// and the principal point (cx, cy) (the third entries of its first two rows); doffs and baseline are
// read as they stand. cam0, doffs and baseline are required, each once; other keys are ignored; blank
// lines, spaces around keys and values, and "\r\n" line ends are accepted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/point_cloud.h"
#include "imaging/result.h"

namespace vora::imageio {

// The camera, or why there is none: an Error (imaging/result.h) whose message is one sentence that
// starts with the file's name (kCorrupt for what the text says, kTooLarge for a file too long, kSystem
// for one that cannot be read).
using CalibrationResult = Result<CameraModel>;

// Parses the text of a calibration file called `name` (used in the messages). Errors: a line without
// '=', a value that is not a number, a cam0 that is not 3 x 3, a key given twice, a required key
// missing, and a camera that CheckCamera refuses. Example:
// "calib.txt line 3: doffs is not a number: 'abc'".
CalibrationResult ParseCalibration(std::string_view text, const std::string& name);

// Reads and parses the file at `path`; a file that cannot be read gives "cannot read PATH: REASON".
CalibrationResult ReadCalibrationFile(const std::filesystem::path& path);

}  // namespace vora::imageio
