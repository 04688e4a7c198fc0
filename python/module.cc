// The Python module `vora`: converts numpy arrays to the engine's types, calls the engine with the
// interpreter lock released, and converts the results back. No computation of its own lives here.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/write_image.h"
#include "imaging/colour_map.h"
#include "imaging/evaluate.h"
#include "imaging/image_store.h"
#include "imaging/psnr.h"
#include "imaging/stereo.h"
#include "python/arrays.h"

namespace py = pybind11;

namespace vora::python {
namespace {

std::string SizeText(const GreyView& view) {
  return std::to_string(view.columns) + " x " + std::to_string(view.rows) + " pixels";
}

void CheckSameSize(const GreyView& first, const char* firstName, const GreyView& second, const char* secondName) {
  if (first.rows != second.rows || first.columns != second.columns) {
    throw py::value_error(std::string(firstName) + " is " + SizeText(first) + " but " + secondName + " is " +
                          SizeText(second) + "; the two images must be the same size");
  }
}

py::object Psnr(const py::handle& reference, const py::handle& measured) {
  const GreyView referenceView = GreyInput(reference, "reference");
  const GreyView measuredView = GreyInput(measured, "measured");
  CheckSameSize(referenceView, "reference", measuredView, "measured");
  std::optional<float> psnr;
  {
    py::gil_scoped_release unlocked;
    psnr = ComputeImagePsnr(referenceView.pixels, measuredView.pixels, referenceView.rows, referenceView.columns,
                            0);
  }
  return psnr ? py::object(py::float_(*psnr)) : py::object(py::none());
}

// A file's failure is an OSError with imageio's line, which names the file; its warnings are Python
// warnings (RuntimeWarning).
[[noreturn]] void RaiseOSError(const std::string& message) {
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

template <typename Image>
Image ReadOrRaise(imageio::ReadResult<Image>&& result) {
  for (const std::string& warning : result.warnings) {
    if (PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
  }
  if (!result) RaiseOSError(result.error);
  return std::move(result.image);
}

py::array_t<std::uint8_t> ReadImageArray(const std::filesystem::path& path, const py::object& shape) {
  imageio::ReadOptions options;
  if (!shape.is_none()) {
    std::pair<int, int> size;
    try {
      size = shape.cast<std::pair<int, int>>();
    } catch (const py::cast_error&) {
      throw py::type_error("shape: expected (rows, columns), two whole numbers, got " + std::string(py::repr(shape)));
    }
    const std::string problem = ImageSizeProblem(size.first, size.second);
    if (!problem.empty()) throw py::value_error("shape: " + problem);
    options.rawRows = size.first;
    options.rawColumns = size.second;
  }
  imageio::ReadResult<GreyImage> result;
  {
    py::gil_scoped_release unlocked;
    result = imageio::ReadImage(path, options);
  }
  return GreyArray(ReadOrRaise(std::move(result)));
}

py::array_t<float> ReadDisparitiesArray(const std::filesystem::path& path) {
  imageio::ReadResult<DisparityImage> result;
  {
    py::gil_scoped_release unlocked;
    result = imageio::ReadDisparities(path);
  }
  return DisparityArray(ReadOrRaise(std::move(result)));
}

void WriteOrRaise(const imageio::WriteResult& result) {
  if (!result) RaiseOSError(result.error);
}

void WritePfmFile(const std::filesystem::path& path, const py::handle& disparity) {
  const DisparityImage image = DisparityInput(disparity, "disparity");
  imageio::WriteResult result;
  {
    py::gil_scoped_release unlocked;
    result = imageio::WritePfm(path, image);
  }
  WriteOrRaise(result);
}

// A 2-D array is a grey image, rows x columns x 3 a colour one.
void WritePngFile(const std::filesystem::path& path, const py::handle& image) {
  imageio::WriteResult result;
  if (py::isinstance<py::array>(image) && py::reinterpret_borrow<py::array>(image).ndim() == 3) {
    const RgbImage rgb = RgbInput(image, "image");
    py::gil_scoped_release unlocked;
    result = imageio::WriteRgbPng(path, rgb);
  } else {
    const GreyImage grey = ToGreyImage(GreyInput(image, "image"));
    py::gil_scoped_release unlocked;
    result = imageio::WriteGreyPng(path, grey);
  }
  WriteOrRaise(result);
}

// One estimation's results, as Python reads them.
struct Estimate {
  py::array_t<std::int32_t> disparity;
  py::array_t<float> disparityMap;
  py::array_t<std::uint8_t> rendered;
  py::array_t<std::uint8_t> ivr;
  py::object psnr;
};

ReferenceSide ReferenceInput(const std::string& name) {
  if (name == "right") return ReferenceSide::kRight;
  if (name == "left") return ReferenceSide::kLeft;
  throw py::value_error("reference: '" + name + "' is no side; give \"right\" or \"left\"");
}

Estimate EstimatePair(const py::handle& right, const py::handle& left, int block, int range,
                      const std::string& reference, int threads) {
  const GreyView rightView = GreyInput(right, "right");
  const GreyView leftView = GreyInput(left, "left");
  CheckSameSize(rightView, "right", leftView, "left");
  const StereoOptions options{block, range, ReferenceInput(reference), threads};
  const int rows = rightView.rows;
  const int columns = rightView.columns;
  const std::string problem = StereoOptionsProblem(rows, columns, options);
  if (!problem.empty()) throw py::value_error(problem);

  // The store holds the images as the engine reads them (its one copy of the input); its disparity and
  // ivr planes become the arrays `rendered` and `ivr`, which keep it alive.
  auto store = std::make_unique<ImageStore>(rows, columns);
  StereoResult result;
  DisparityImage perPixel;
  {
    py::gil_scoped_release unlocked;
    std::copy(rightView.pixels.begin(), rightView.pixels.end(), store->right().begin());
    std::copy(leftView.pixels.begin(), leftView.pixels.end(), store->left().begin());
    result = EstimateStereo(*store, options);
    perPixel = PerPixelDisparity(result, rows, columns, options);
  }

  Estimate estimate;
  estimate.disparity = py::array_t<std::int32_t>({result.blocks.rows(), result.blocks.columns()});
  for (int r = 0; r < result.blocks.rows(); ++r) {
    std::copy_n(result.blocks[r], result.blocks.columns(), estimate.disparity.mutable_data(r, 0));
  }
  estimate.disparityMap = DisparityArray(std::move(perPixel));
  ImageStore* planes = store.get();
  py::capsule owner(store.release(), [](void* pointer) { delete static_cast<ImageStore*>(pointer); });
  estimate.rendered = py::array_t<std::uint8_t>({rows, columns}, planes->disparity().data(), owner);
  estimate.ivr = py::array_t<std::uint8_t>({rows, columns}, planes->ivr().data(), owner);
  estimate.psnr = result.psnr ? py::object(py::float_(*result.psnr)) : py::object(py::none());
  return estimate;
}

py::dict SetDict(const SetMeasures& set) {
  py::dict measures;
  measures["n"] = set.n;
  for (const vora::MeasureField& field : vora::kMeasureFields) {
    const std::optional<double>& value = set.*field.value;
    measures[field.name] = value ? py::object(py::float_(*value)) : py::object(py::none());
  }
  return measures;
}

DisparityImage GroundTruthInput(const py::handle& gt, const std::optional<double>& gtScale) {
  if (py::isinstance<py::array_t<std::uint8_t, 0>>(gt)) {
    if (!gtScale) {
      throw py::value_error(
          "gt: an 8-bit ground truth holds disparity x scale with 0 for unknown: give gt_scale (for example "
          "gt_scale=4), or a float32 ground truth");
    }
    const GreyImage grey = ToGreyImage(GreyInput(gt, "gt"));
    return GroundTruthFromGrey(grey, *gtScale);
  }
  if (gtScale) throw py::value_error("gt_scale is for an 8-bit ground truth; gt is not uint8");
  return DisparityInput(gt, "gt");
}

py::dict EvaluateMeasures(const py::handle& estimate, const py::handle& gt, const py::handle& mask,
                          const std::optional<double>& gtScale) {
  // A vora.Estimate stands for its per-pixel map.
  const DisparityImage estimateImage = DisparityInput(
      py::isinstance<Estimate>(estimate) ? py::handle(estimate.cast<const Estimate&>().disparityMap) : estimate,
      "estimate");
  const DisparityImage truth = GroundTruthInput(gt, gtScale);
  std::optional<GreyImage> maskImage;
  if (!mask.is_none()) maskImage = ToGreyImage(GreyInput(mask, "mask"));
  Measures measures;
  {
    py::gil_scoped_release unlocked;
    measures = Evaluate(estimateImage, truth, maskImage ? &*maskImage : nullptr);
  }
  py::dict result;
  result["all"] = SetDict(measures.all);
  if (measures.nonocc) result["nonocc"] = SetDict(*measures.nonocc);
  py::dict dense;
  dense["density"] = measures.dense.density ? py::object(py::float_(*measures.dense.density)) : py::object(py::none());
  dense["all"] = SetDict(measures.dense.all);
  if (measures.dense.nonocc) dense["nonocc"] = SetDict(*measures.dense.nonocc);
  result["dense"] = dense;
  return result;
}

py::array_t<std::uint8_t> ColourMapArray(const py::handle& disparity, const std::string& name,
                                         const std::optional<double>& lo, const std::optional<double>& hi,
                                         int range) {
  const DisparityImage image = DisparityInput(disparity, "disparity");
  const std::optional<ColourMap> map = ColourMapFromName(name);
  if (!map) throw py::value_error("name: '" + name + "' is no colour map; the maps are kitti, turbo, jet and grey");
  if (range < 1) throw py::value_error("range: " + std::to_string(range) + " is no search range; give 1 or more");
  ColourRange colours = SearchColourRange(range);
  if (lo) colours.lo = *lo;
  if (hi) colours.hi = *hi;
  RgbImage rgb;
  {
    py::gil_scoped_release unlocked;
    rgb = ColourDisparity(image, *map, colours, range);
  }
  return RgbArray(std::move(rgb));
}

}  // namespace
}  // namespace vora::python

PYBIND11_MODULE(vora, module) {
  using namespace vora::python;
  // Each docstring opens with the signature in Python's own terms ("reference: handle" says nothing).
  py::options options;
  options.disable_function_signatures();
  module.doc() =
      "Vora: block-matching stereo disparity estimation, view reconstruction and the field's measures.\n\n"
      "Images are numpy arrays: grey images and masks 2-D uint8 (rows, columns), disparities 2-D float32\n"
      "(NaN or an infinity for no value), colour images (rows, columns, 3) uint8. Inputs must be\n"
      "C-contiguous and of exactly that dtype: they are taken as they are, never converted; anything else\n"
      "raises TypeError (a wrong type or dtype) or ValueError (a wrong shape, strides or size).\n"
      "The functions release the interpreter lock while they compute.";
  module.attr("__version__") = VORA_VERSION;

  py::class_<Estimate>(module, "Estimate", R"(The results of vora.estimate, as vora-cli writes them for the same input.

disparity: the block disparities, int32, ceil(rows / block) x ceil(columns / block); block (p, q)
    as seen, row p from the top, column q from the left (with the left reference the grid starts at
    the right edge, so column 0 holds the blocks that overhang the left edge).
disparity_map: every pixel's block disparity, float32, rows x columns (vora-cli's --disparity-pfm).
rendered: the grey rendering of the disparities, uint8, rows x columns (disparity_result).
ivr: the view reconstructed from the other image and the disparities, uint8 (result).
psnr: the PSNR of the reference image against ivr in decibels, inf where they match, None for an
    image of a single row or column.)")
      .def_readonly("disparity", &Estimate::disparity)
      .def_readonly("disparity_map", &Estimate::disparityMap)
      .def_readonly("rendered", &Estimate::rendered)
      .def_readonly("ivr", &Estimate::ivr)
      .def_readonly("psnr", &Estimate::psnr)
      .def("__repr__", [](const Estimate& estimate) {
        return "<vora.Estimate " + std::to_string(estimate.ivr.shape(1)) + " x " +
               std::to_string(estimate.ivr.shape(0)) + " pixels, psnr " +
               std::string(py::str(estimate.psnr)) + ">";
      });

  module.def("estimate", &EstimatePair, py::arg("right"), py::arg("left"), py::arg("block"), py::arg("range") = vora::SEARCH_RANGE,
             py::arg("reference") = "right", py::arg("threads") = 0,
             R"(estimate(right, left, block, range=32, reference="right", threads=0) -> vora.Estimate

Estimates the block disparities of a stereo pair and reconstructs the view, exactly as vora-cli
estimate does for the same images and options (the same disparities, rendering, reconstruction and
PSNR, bit for bit).

right, left: uint8 arrays of one size, rows x columns.
block: the block size in pixels (for 256 x 256 at range 32 one of vora-cli's admissible sizes, else
    1 to the larger side).
range: the search range S: shifts -(S - 1) to S are tried, S from 1 to 1024 and at most the width.
reference: "right" (d: right(x) matches left(x + d)) or "left" (the benchmarks' convention,
    d >= 0: left(x) matches right(x - d)).
threads: worker threads, 0 for one per core; the results do not depend on it.

The interpreter lock is released while the estimation runs, so threads can estimate at once.

>>> result = vora.estimate(right, left, block=16)
>>> result.psnr, result.disparity.shape
(32.56778..., (16, 16)))");

  module.def("read_image", &ReadImageArray, py::arg("path"), py::arg("shape") = py::none(),
             R"(read_image(path, shape=None) -> numpy.ndarray

An image file as the engine reads it: a 2-D uint8 array (rows, columns) of grey levels, as vora-cli
estimate reads its inputs. PNG (any depth, grey, colour, palette), JPEG, PGM/PPM and headerless raw
files; the format comes from the first bytes, and a name that claims another format is refused. Colour
and deep images become 8-bit grey by vora-cli's integer rules.

shape: (rows, columns) of a raw file (default (256, 256)), as vora-cli's --size; other formats state
    their own. A raw file of another length is read all the same, with a RuntimeWarning.

Raises OSError with a line that names the file when it cannot be read or decoded.)");

  module.def("read_disparities", &ReadDisparitiesArray, py::arg("path"),
             R"(read_disparities(path) -> numpy.ndarray

A disparity file as vora-cli eval reads it: a 2-D float32 array. PFM (values as stored, an infinity or
NaN meaning no value) or a KITTI 16-bit PNG (a stored 0 is no value, NaN; any other v is v / 256).

Raises OSError with a line that names the file when it cannot be read or is no disparity file.)");

  module.def("write_pfm", &WritePfmFile, py::arg("path"), py::arg("disparity"),
             R"(write_pfm(path, disparity)

Writes float32 disparities as a PFM file (Middlebury's format, as vora-cli's --disparity-pfm): every
value as it is, NaN and infinities included. The file is written beside its target and renamed into
place, so it is replaced whole or left as it was.

Raises OSError with a line that names the file when it cannot be written.)");

  module.def("write_png", &WritePngFile, py::arg("path"), py::arg("image"),
             R"(write_png(path, image)

Writes an 8-bit PNG: a 2-D uint8 array as grey, a (rows, columns, 3) uint8 array as RGB (a colour map).
The file is written beside its target and renamed into place, so it is replaced whole or left as it was.

Raises OSError with a line that names the file when it cannot be written.)");

  module.def("psnr", &Psnr, py::arg("reference"), py::arg("measured"),
             R"(psnr(reference, measured) -> float or None

The PSNR of `measured` against `reference` in decibels (peak 255), as vora-cli psnr prints it: over
every row but the last and every column but the last (the top-left 255 x 255 pixels of a 256 x 256
image); inf when they match there, None for an image of a single row or column.

reference, measured: uint8 arrays of one size.

>>> vora.psnr(right, estimate.ivr)
32.56778...)");

  module.def("evaluate", &EvaluateMeasures, py::arg("estimate"), py::arg("gt"), py::arg("mask") = py::none(),
             py::arg("gt_scale") = py::none(),
             R"(evaluate(estimate, gt, mask=None, gt_scale=None) -> dict

The ground-truth measures of a disparity map, as vora-cli eval computes them.

estimate: float32 disparities (NaN or an infinity: no value), or a vora.Estimate (its disparity_map).
gt: the ground truth at the estimate's size or exactly 2 or 4 times it (the estimate is then enlarged):
    float32 (NaN or an infinity: unknown), or uint8 with gt_scale (value / gt_scale, 0 unknown).
mask: uint8 at gt's size, 255 not occluded, 128 occluded, 0 no ground truth; adds the set "nonocc".

Returns {"all": measures, "nonocc": measures (only with a mask), "dense": {"density": percent,
"all": measures, "nonocc": measures}}, each measures a dict with the keys n, bad0.5, bad1, bad2, bad4,
invalid (percentages), avgerr, rms, A50, A90, A95, A99 (pixels) and D1 (percent); a measure without
pixels to measure is None. "dense" holds the same sets once each pixel without an estimate has taken
the smaller of the nearest estimates to its left and right in its row (the KITTI devkit's background
filling), and the density, the share of "all" that had an estimate before filling.)");

  module.def("colour_map", &ColourMapArray, py::arg("disparity"), py::arg("name") = "kitti",
             py::arg("lo") = py::none(), py::arg("hi") = py::none(), py::arg("range") = vora::SEARCH_RANGE,
             R"(colour_map(disparity, name="kitti", lo=None, hi=None, range=32) -> numpy.ndarray

The disparities coloured by the map `name`: "kitti", "turbo", "jet" or "grey", as vora-cli's
--colour-map draws them. Returns a (rows, columns, 3) uint8 array; a pixel without a value is black.

disparity: float32 disparities (NaN or an infinity: no value).
lo, hi: the disparities at the two ends of the map; by default the search range, -(range - 1) to range.
range: the search range, for the default ends and for "grey" (the estimation's own grey rendering).)");
}
