// SPDX-License-Identifier: Apache-2.0
// Numpy arrays in and out of the engine, for the binding (module.cc).
//
// An input is taken as it is or refused, never converted: a 2-D C-contiguous array of the expected
// dtype (uint8 for grey images and masks, float32 for disparities) whose size the system takes. A grey
// input is read in place, without a copy, and stays referenced by the view for as long as the view lives.
// Refusals name the argument and the problem:
//   not a numpy array, or another dtype              -> TypeError
//   not 2-D (a colour image: not rows x columns x 3), not C-contiguous, a size out of limits -> ValueError
// Example: GreyInput(numpy.zeros((4, 5, 3), numpy.uint8), "right") throws ValueError
// "right: expected a 2-D array (rows, columns), got shape (4, 5, 3)".
//
// Outputs hand the engine's vector to numpy: the array owns it, nothing is copied.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>

#include "imaging/image.h"

namespace vora::python {

namespace py = pybind11;

// A grey image (or a mask) read in place.
struct GreyView {
  py::array array;  // keeps the memory alive
  std::span<const std::uint8_t> pixels;
  int rows = 0;
  int columns = 0;
};

GreyView GreyInput(const py::handle& object, const char* name);

// A disparity image, copied into the engine's type (which owns its values).
DisparityImage DisparityInput(const py::handle& object, const char* name);

// A colour image, rows x columns x 3 uint8 (red, green, blue), copied into the engine's type.
RgbImage RgbInput(const py::handle& object, const char* name);

// The engine's grey image as a copy, for the functions that take a GreyImage.
GreyImage ToGreyImage(const GreyView& view);

// rows x columns arrays (rows x columns x 3 for RGB) that take over the image's values.
py::array_t<std::uint8_t> GreyArray(GreyImage&& image);
py::array_t<float> DisparityArray(DisparityImage&& image);
py::array_t<std::uint8_t> RgbArray(RgbImage&& image);

}  // namespace vora::python
