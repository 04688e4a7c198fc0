// SPDX-License-Identifier: Apache-2.0
#include "python/arrays.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vora::python {
namespace {

// Moves images between numpy and the engine's types. The input functions pass through
// CheckedArray, which raises a Python exception naming the argument; GreyInput then points into
// numpy's own memory, while DisparityInput and RgbInput copy it. The output functions move an
// image's vector into TakeOver, which ties its lifetime to the new array. Apart from ToGreyImage,
// which touches plain memory, these functions work on Python objects and need the interpreter
// lock.
std::string ShapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
    if (axis > 0) text += ", ";
    text += std::to_string(array.shape(axis));
  }
  // Written as Python writes a tuple: one axis of 5 gives "(5,)", two axes "(4, 5)".
  return text + (array.ndim() == 1 ? ",)" : ")");
}

std::string TupleText(const py::ssize_t* values, py::ssize_t count) {
  std::string text = "(";
  for (py::ssize_t i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + std::to_string(values[i]);
  return text + ")";
}

// The checks every input shares; T is the one element type accepted, `channels` 1 for a 2-D array and
// 3 for rows x columns x 3.
template <typename T>
py::array CheckedArray(const py::handle& object, const char* name, const char* dtypeName, int channels = 1) {
  const std::string prefix = std::string(name) + ": ";
  // This test comes first because the borrow below takes the object for an array without checking
  // it.
  if (!py::isinstance<py::array>(object)) {
    throw py::type_error(prefix + "expected a numpy array of " + dtypeName + ", got " +
                         std::string(py::str(py::type::handle_of(object).attr("__name__"))));
  }
  auto array = py::reinterpret_borrow<py::array>(object);
  // array_t's check compares the dtype exactly (kind, size and byte order), so nothing is converted.
  if (!py::isinstance<py::array_t<T, 0>>(array)) {
    throw py::type_error(prefix + "expected dtype " + dtypeName + ", got " + std::string(py::str(array.dtype())) +
                         "; convert it explicitly (" + name + ".astype(numpy." + dtypeName +
                         ")) if its values fit");
  }
  if (channels == 1 && array.ndim() != 2) {
    throw py::value_error(prefix + "expected a 2-D array (rows, columns), got shape " + ShapeText(array));
  }
  if (channels == 3 && (array.ndim() != 3 || array.shape(2) != 3)) {
    throw py::value_error(prefix + "expected a colour image of shape (rows, columns, 3) or a 2-D grey image, got "
                          "shape " + ShapeText(array));
  }
  // The readers treat the data as consecutive values, so gaps would be read as pixels. Taking
  // every second column of a 4 x 10 uint8 array gives strides (10, 2), where a contiguous 4 x 5
  // array has (5, 1).
  if (!(array.flags() & py::array::c_style)) {
    throw py::value_error(prefix + "expected a C-contiguous array, got strides " +
                          TupleText(array.strides(), array.ndim()) + " for shape " + ShapeText(array) +
                          "; numpy.ascontiguousarray(" + name + ") makes a contiguous copy");
  }
  // Comes after the shape tests, which guarantee that axes 0 and 1 exist, and before the callers
  // narrow both to int.
  const Status check = CheckImageSize(array.shape(0), array.shape(1));
  if (!check) throw py::value_error(prefix + check.error().message);
  return array;
}

// An array over `values`, which it keeps alive through a capsule that owns them.
template <typename T>
py::array_t<T> TakeOver(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
  // The vector moves to the heap so that its buffer outlives this call. The unique_ptr owns it
  // until the capsule exists, which covers a throw while the capsule is made; release must follow
  // at once, or both would delete it.
  auto owner = std::make_unique<std::vector<T>>(std::move(values));
  T* data = owner->data();
  py::capsule capsule(owner.get(), [](void* pointer) { delete static_cast<std::vector<T>*>(pointer); });
  owner.release();
  // Passing the capsule as the base makes numpy refer to the buffer instead of copying it; the
  // vector is deleted when the last reference to the capsule goes.
  return py::array_t<T>(std::move(shape), data, capsule);
}

}  // namespace

GreyView GreyInput(const py::handle& object, const char* name) {
  GreyView view;
  view.array = CheckedArray<std::uint8_t>(object, name, "uint8");
  view.rows = static_cast<int>(view.array.shape(0));
  view.columns = static_cast<int>(view.array.shape(1));
  // The span points into the memory that view.array references, so it must not be used after the
  // view is gone.
  view.pixels = {static_cast<const std::uint8_t*>(view.array.data()), static_cast<std::size_t>(view.array.size())};
  return view;
}

DisparityImage DisparityInput(const py::handle& object, const char* name) {
  const py::array array = CheckedArray<float>(object, name, "float32");
  DisparityImage image(static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1)));
  // Byte-wise: numpy may hand over float32 data at any address (a view into a byte buffer).
  std::memcpy(image.values.data(), array.data(), image.values.size() * sizeof(float));
  return image;
}

RgbImage RgbInput(const py::handle& object, const char* name) {
  const py::array array = CheckedArray<std::uint8_t>(object, name, "uint8", 3);
  RgbImage image(static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1)));
  // The channel check guarantees a third axis of 3, so both sides hold rows x columns x 3 bytes in
  // the same order.
  std::memcpy(image.values.data(), array.data(), image.values.size());
  return image;
}

GreyImage ToGreyImage(const GreyView& view) {
  GreyImage image(view.rows, view.columns);
  image.values.assign(view.pixels.begin(), view.pixels.end());
  return image;
}

// The image gives up its values to the array; the sizes are plain integers that the move leaves
// readable.
py::array_t<std::uint8_t> GreyArray(GreyImage&& image) {
  return TakeOver(std::move(image.values), {image.rows, image.columns});
}

py::array_t<float> DisparityArray(DisparityImage&& image) {
  return TakeOver(std::move(image.values), {image.rows, image.columns});
}

py::array_t<std::uint8_t> RgbArray(RgbImage&& image) {
  return TakeOver(std::move(image.values), {image.rows, image.columns, 3});
}

}  // namespace vora::python
