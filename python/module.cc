// SPDX-License-Identifier: Apache-2.0
// The Python module `vora`: converts numpy arrays to the engine's types, calls the engine with the
// interpreter lock released, and converts the results back. No computation of its own lives here.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "imageio/cpu_quota.h"
#include "imageio/read_disparities.h"
#include "imageio/read_image.h"
#include "imageio/read_pair.h"
#include "imageio/write_image.h"
#include "imaging/colour_map.h"
#include "imaging/evaluate.h"
#include "imaging/image_store.h"
#include "imaging/kernel_choice.h"
#include "imaging/match_presets.h"
#include "imaging/matching.h"
#include "imaging/psnr.h"
#include "imaging/run_control.h"
#include "imaging/stereo.h"
#include "imaging/synthesis.h"
#include "imaging/view_measures.h"
#include "python/arrays.h"

namespace py = pybind11;

namespace vora::python {
namespace {

// Binds the engine to Python as functions on numpy arrays and file paths. A call checks and
// converts its arguments with the interpreter lock held, runs the engine with the lock released,
// and wraps the result or raises once the lock is back. EstimatePair is the longest path:
// WithKeywords builds the options, RunWatch carries signals and progress during the run, and an
// ImageStore ends up owned by the returned arrays. Code in an unlocked section must not touch
// Python objects unless it takes the lock first, as RunWatch does. The module block at the end
// pairs names, defaults and docstrings with these functions.
std::string SizeText(const GreyView& view) {
  return std::to_string(view.columns) + " x " + std::to_string(view.rows) + " pixels";
}

// The engine calls that follow take a single rows and columns for both images, so a pair of
// different sizes has to be refused before them. The message names both arguments and gives
// columns before rows.
void CheckSameSize(const GreyView& first, const char* firstName, const GreyView& second, const char* secondName) {
  if (first.rows != second.rows || first.columns != second.columns) {
    throw py::value_error(std::string(firstName) + " is " + SizeText(first) + " but " + secondName + " is " +
                          SizeText(second) + "; the two images must be the same size");
  }
}

// The two views hold references to the arrays, so their memory stays valid while the lock is
// released and other Python threads run.
py::object Psnr(const py::handle& reference, const py::handle& measured) {
  const GreyView referenceView = GreyInput(reference, "reference");
  const GreyView measuredView = GreyInput(measured, "measured");
  CheckSameSize(referenceView, "reference", measuredView, "measured");
  std::optional<float> psnr;
  {
    // The inner block ends the release before the return, because building a Python float or None
    // needs the lock.
    py::gil_scoped_release unlocked;
    psnr = ComputeImagePsnr(referenceView.pixels, measuredView.pixels, referenceView.rows, referenceView.columns,
                            0);
  }
  // No value becomes None, while an infinite PSNR is a value and reaches Python as the float inf.
  // Both branches are spelled as py::object so that the conditional has one type.
  return psnr ? py::object(py::float_(*psnr)) : py::object(py::none());
}

// A file's failure is an OSError with imageio's line, which names the file; its warnings are Python
// warnings (RuntimeWarning).
[[noreturn]] void RaiseOSError(const std::string& message) {
  // Sets Python's error indicator first, since error_already_set picks up the exception from there
  // when it is constructed; pybind11 then raises it in the caller.
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

// Failure is tested first, because a failed result has no warnings to walk. Under a Python filter
// that turns warnings into errors, PyErr_WarnEx returns nonzero with the exception set; that
// exception is passed on and the image that was read is dropped.
template <typename Image>
void WarnOrRaise(const imageio::ReadResult<Image>& result) {
  if (!result) RaiseOSError(result.error().message);
  for (const std::string& warning : result->warnings) {
    if (PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
  }
}

// Takes the result as an rvalue so that the image can be moved out without a copy, after the
// warnings have been given.
template <typename Image>
Image ReadOrRaise(imageio::ReadResult<Image>&& result) {
  WarnOrRaise(result);
  return std::move(result->image);
}

// A raw file's size from read_image's `shape`, (rows, columns).
imageio::ReadOptions RawShapeOptions(const py::object& shape) {
  // With None the options keep their own defaults for a raw file's size.
  imageio::ReadOptions options;
  if (!shape.is_none()) {
    std::pair<int, int> size;
    // A sequence of another length is the wrong shape (ValueError); anything else the wrong type.
    const bool sequence = py::isinstance<py::sequence>(shape) && !py::isinstance<py::str>(shape);
    // A Python str is a sequence too, so it is kept out of this branch: (480, 640, 3) gives the
    // ValueError here, while "480x640" goes on to the cast and gives the TypeError.
    if (sequence && py::len(shape) != 2) {
      throw py::value_error("shape: expected (rows, columns), two whole numbers, got " + std::string(py::repr(shape)));
    }
    try {
      size = shape.cast<std::pair<int, int>>();
    } catch (const py::cast_error&) {
      throw py::type_error("shape: expected (rows, columns), two whole numbers, got " + std::string(py::repr(shape)));
    }
    // The pair holds two integers by now, but they may still be zero, negative or too large, which
    // is a matter of value and so a ValueError.
    const Status check = CheckImageSize(size.first, size.second);
    if (!check) throw py::value_error("shape: " + check.error().message);
    options.rawRows = size.first;
    options.rawColumns = size.second;
  }
  return options;
}

// Returns a 2-D or a 3-D array depending on the file as well as on `colour`: a grey file read with
// colour=True still comes back 2-D.
py::array_t<std::uint8_t> ReadImageArray(const std::filesystem::path& path, const py::object& shape, bool colour) {
  const imageio::ReadOptions options = RawShapeOptions(shape);
  if (colour) {
    // Calling the lambda on the spot initialises the result directly and limits the release to the
    // read. The lock is back when the lambda returns, which ReadOrRaise needs for its warnings and
    // exceptions.
    imageio::ReadResult<imageio::ViewImage> result = [&] {
      py::gil_scoped_release unlocked;
      return imageio::ReadViewImage(path, options);
    }();
    imageio::ViewImage view = ReadOrRaise(std::move(result));
    // The view holds its pixels in one of two members, and isColour tells which one to hand over.
    return view.isColour() ? RgbArray(std::move(view.colour)) : GreyArray(std::move(view.grey));
  }
  imageio::ReadResult<GreyImage> result = [&] {
    py::gil_scoped_release unlocked;
    return imageio::ReadImage(path, options);
  }();
  return GreyArray(ReadOrRaise(std::move(result)));
}

// Both files decoded at once, straight into one store whose right and left planes the two arrays are;
// told as read_image tells two files read one after the other, right first.
py::tuple ReadPairArrays(const std::filesystem::path& right, const std::filesystem::path& left,
                         const py::object& shape) {
  const imageio::ReadOptions options = RawShapeOptions(shape);
  imageio::PairReading reading = [&] {
    py::gil_scoped_release unlocked;
    return imageio::ReadStereoPair(right, left, options);
  }();
  // Both results are settled before the sizes are compared. Right comes first, so its error is the
  // one raised when both files fail, and its warnings precede those of the left.
  WarnOrRaise(reading.right);
  WarnOrRaise(reading.left);
  // Has to leave the function here, because the code below takes the store out of the reading and
  // makes both arrays of one size.
  if (reading.sizesDiffer()) {
    throw py::value_error("right is " + std::to_string(reading.rightColumns) + " x " +
                          std::to_string(reading.rightRows) + " pixels but left is " +
                          std::to_string(reading.leftColumns) + " x " + std::to_string(reading.leftRows) +
                          " pixels; the two images must be the same size");
  }
  // The store moves to the heap so that a capsule can own it at a fixed address. The pointer is
  // kept apart because release empties the unique_ptr, and the planes are needed afterwards.
  auto store = std::make_unique<ImageStore>(std::move(*reading.store));
  ImageStore* planes = store.get();
  py::capsule owner(store.release(), [](void* pointer) { delete static_cast<ImageStore*>(pointer); });
  const std::vector<py::ssize_t> size = {planes->rows(), planes->columns()};
  // Both arrays name the same capsule as their base, so the store is freed when the last of them
  // goes. Keeping only the right array therefore keeps the memory of both planes.
  return py::make_tuple(py::array_t<std::uint8_t>(size, planes->right().data(), owner),
                        py::array_t<std::uint8_t>(size, planes->left().data(), owner));
}

// Looks at the number of axes alone. The dtype and the length of the third axis are left to
// RgbInput, whose error names the argument; an object that is no array answers false and is
// refused by GreyInput on the grey path.
bool IsColourArray(const py::handle& object) {
  return py::isinstance<py::array>(object) && py::reinterpret_borrow<py::array>(object).ndim() == 3;
}

// An omitted map becomes an empty image, which CheckSynthesis and SynthesizeView receive in place
// of that view's disparities.
DisparityImage OptionalDisparity(const py::object& object, const char* name) {
  return object.is_none() ? DisparityImage() : DisparityInput(object, name);
}

// Both views grey (2-D) or both colour (rows x columns x 3).
template <int Channels>
py::tuple SynthesizeArrays(const BasicImage<std::uint8_t, Channels>& right,
                           const BasicImage<std::uint8_t, Channels>& left, const DisparityImage& rightMap,
                           const DisparityImage& leftMap, const SynthesisOptions& options) {
  // Runs with the lock held and before the work starts, so a refusal becomes a ValueError carrying
  // the engine's own sentence.
  if (const Status check =
          CheckSynthesis(right.rows, right.columns, left.rows, left.columns, rightMap, leftMap, options);
      !check) {
    throw py::value_error(check.error().message);
  }
  // Declared outside the unlocked block so that it survives it; the arrays are made from it once
  // the lock is back.
  SynthesisResult<Channels> result;
  {
    py::gil_scoped_release unlocked;
    result = SynthesizeView(right, left, rightMap, leftMap, options);
  }
  // The view's type depends on Channels, and RgbArray and GreyArray accept one type each. With if
  // constexpr the branch that does not fit is discarded instead of failing to compile. The hole
  // mask is grey in both cases.
  if constexpr (Channels == 3) {
    return py::make_tuple(RgbArray(std::move(result.view)), GreyArray(std::move(result.holes)));
  } else {
    return py::make_tuple(GreyArray(std::move(result.view)), GreyArray(std::move(result.holes)));
  }
}

py::tuple Synthesize(const py::handle& right, const py::handle& left, const py::object& disparityRight,
                     const py::object& disparityLeft, double t, bool fill, int holeValue, int edgeBand,
                     float depthJump, int threads) {
  // Tested while the value is still an int, because the cast to 8 bits further down would wrap:
  // 256 would become 0 and -1 would become 255.
  if (holeValue < 0 || holeValue > 255) {
    throw py::value_error("hole_value " + std::to_string(holeValue) + " is not a grey level: give 0 to 255");
  }
  // Filled holes have no grey level of their own: a value other than the default would be ignored.
  if (fill && holeValue != 0) {
    throw py::value_error("hole_value " + std::to_string(holeValue) +
                          " is the grey level of unfilled holes: give fill=False with it");
  }
  SynthesisOptions options;
  options.position = t;
  options.fillHoles = fill;
  options.holeValue = static_cast<std::uint8_t>(holeValue);
  options.edgeBand = edgeBand;
  options.depthJump = depthJump;
  options.threads = threads;
  const DisparityImage rightMap = OptionalDisparity(disparityRight, "disparity_right");
  const DisparityImage leftMap = OptionalDisparity(disparityLeft, "disparity_left");
  // After this test both views are of one kind, so a single channel count serves the call to
  // SynthesizeArrays.
  if (IsColourArray(right) != IsColourArray(left)) {
    throw py::value_error("right and left: one is a colour image and the other grey; give both in one kind");
  }
  if (IsColourArray(right)) {
    return SynthesizeArrays(RgbInput(right, "right"), RgbInput(left, "left"), rightMap, leftMap, options);
  }
  // GreyInput's view is a temporary that ends with this statement; ToGreyImage has copied the
  // pixels by then, so the engine works on images of its own.
  return SynthesizeArrays(ToGreyImage(GreyInput(right, "right")), ToGreyImage(GreyInput(left, "left")), rightMap,
                          leftMap, options);
}

// Wraps the engine's function of the same name, which is why the calls below are written
// vora::Ssim; without the qualifier the name would find this wrapper.
py::object Ssim(const py::handle& a, const py::handle& b) {
  std::optional<double> ssim;
  // Shared by the colour and grey branches. It raises a Python exception, so each branch calls it
  // before releasing the lock.
  const auto check = [](int rows, int columns, int otherRows, int otherColumns) {
    if (rows != otherRows || columns != otherColumns) {
      throw py::value_error("a is " + std::to_string(columns) + " x " + std::to_string(rows) + " pixels but b is " +
                            std::to_string(otherColumns) + " x " + std::to_string(otherRows) +
                            " pixels; the two images must be the same size");
    }
  };
  // One colour image is enough to choose this branch. A grey partner is then refused by RgbInput
  // with a message that names the argument and shows its shape.
  if (IsColourArray(a) || IsColourArray(b)) {
    const RgbImage first = RgbInput(a, "a");
    const RgbImage second = RgbInput(b, "b");
    check(first.rows, first.columns, second.rows, second.columns);
    // The release lasts to the end of the branch. It is declared after the images, so it is
    // destroyed before them and the lock is held again when the branch is left.
    py::gil_scoped_release unlocked;
    ssim = vora::Ssim(first, second);
  } else {
    const GreyImage first = ToGreyImage(GreyInput(a, "a"));
    const GreyImage second = ToGreyImage(GreyInput(b, "b"));
    check(first.rows, first.columns, second.rows, second.columns);
    py::gil_scoped_release unlocked;
    ssim = vora::Ssim(first, second);
  }
  // None stands for an image too small to hold a window; it is kept apart from any number the
  // measure could give.
  return ssim ? py::object(py::float_(*ssim)) : py::object(py::none());
}

// The same pattern as ReadImageArray: read unlocked, then give warnings or raise with the lock
// held, then move the values into the array.
py::array_t<float> ReadDisparitiesArray(const std::filesystem::path& path) {
  imageio::ReadResult<DisparityImage> result = [&] {
    py::gil_scoped_release unlocked;
    return imageio::ReadDisparities(path);
  }();
  return DisparityArray(ReadOrRaise(std::move(result)));
}

// Raises a Python exception, so it must be called with the lock held; the writers below leave
// their unlocked lambda before its result arrives here.
void WriteOrRaise(const imageio::WriteResult& result) {
  if (!result) RaiseOSError(result.error().message);
}

// DisparityInput copies the values, so another Python thread that changes the array during the
// unlocked write does not alter what goes into the file.
void WritePfmFile(const std::filesystem::path& path, const py::handle& disparity) {
  const DisparityImage image = DisparityInput(disparity, "disparity");
  const imageio::WriteResult result = [&] {
    py::gil_scoped_release unlocked;
    return imageio::WritePfm(path, image);
  }();
  WriteOrRaise(result);
}

// A 2-D array is a grey image, rows x columns x 3 a colour one.
void WritePngFile(const std::filesystem::path& path, const py::handle& image) {
  if (py::isinstance<py::array>(image) && py::reinterpret_borrow<py::array>(image).ndim() == 3) {
    const RgbImage rgb = RgbInput(image, "image");
    // The argument is evaluated first: the lambda writes without the lock, takes it back on
    // return, and WriteOrRaise then sees the finished result.
    WriteOrRaise([&] {
      py::gil_scoped_release unlocked;
      return imageio::WriteRgbPng(path, rgb);
    }());
  } else {
    const GreyImage grey = ToGreyImage(GreyInput(image, "image"));
    WriteOrRaise([&] {
      py::gil_scoped_release unlocked;
      return imageio::WriteGreyPng(path, grey);
    }());
  }
}

// One estimation's results, as Python reads them.
struct Estimate {
  py::object disparity;  // the block grid; None for the per-pixel method
  py::array_t<float> disparityMap;
  // This array and ivr are two planes of one ImageStore under a shared capsule, so holding either
  // one keeps the whole store in memory.
  py::array_t<std::uint8_t> rendered;
  py::array_t<std::uint8_t> ivr;
  py::object psnr;
  // Both counts are copied from the engine's result. The second is a part of the first: the pixels
  // without a disparity that lie inside the PSNR's window.
  std::int64_t invalidPixels = 0;
  std::int64_t psnrExcludedPixels = 0;
};

// The matcher's keywords of vora.estimate; each None when not given (the method's default).
struct MatchingKeywords {
  py::object method, preset, minDisparity, cost, census, sobelCap, p1, p2, paths, uniqueness;
  py::object leftRightCheck, leftRightTolerance, subPixel, median, speckleSize, speckleRange, fill, memoryLimit;
  py::object progress;
  py::object refineBlocks;
  // A plain bool, unlike the others, so False cannot be told from not given: it can switch the
  // option on but does not switch it off.
  bool adaptiveP2 = false;
};

// One of `names` for the keyword `keyword`, through `parse`: "cost: 'ncc' is no cost; give 'sad',
// 'sobel' or 'census'".
template <typename Value, typename Parse>
std::optional<Value> NamedKeyword(const py::object& value, const char* keyword, const char* what, Parse parse,
                                  const std::string& names) {
  // An empty optional means "not given" and leaves the caller's option untouched. The type is
  // tested before the cast so that a wrong one is reported under the keyword's name.
  if (value.is_none()) return std::nullopt;
  if (!py::isinstance<py::str>(value)) {
    throw py::type_error(std::string(keyword) + ": expected a string, got " + std::string(py::repr(value)));
  }
  const std::string text = value.cast<std::string>();
  // The condition asks whether parse recognised the text, not what it yielded. This matters when
  // Value is bool: fill='none' parses to an optional holding false, which is returned like any
  // other value.
  if (const std::optional<Value> parsed = parse(text)) return parsed;
  throw py::value_error(std::string(keyword) + ": '" + text + "' is no " + what + "; give " + names);
}

// Strict on purpose of meaning: 0, 1 and numpy's own bool type are refused with a TypeError
// instead of being read as truth values.
std::optional<bool> BoolKeyword(const py::object& value, const char* keyword) {
  if (value.is_none()) return std::nullopt;
  if (!py::isinstance<py::bool_>(value)) {
    throw py::type_error(std::string(keyword) + ": expected True or False, got " + std::string(py::repr(value)));
  }
  return value.cast<bool>();
}

// The names are compared exactly, so "Right" or an empty string is a ValueError.
ReferenceSide ReferenceInput(const std::string& name) {
  if (name == "right") return ReferenceSide::kRight;
  if (name == "left") return ReferenceSide::kLeft;
  throw py::value_error("reference: '" + name + "' is no side; give \"right\" or \"left\"");
}

// Ctrl-C during a run, and its progress: Python runs its signal handlers only between bytecodes, on the
// main thread, and a run holds neither. The calling thread, which takes block rows like the pool's,
// looks between them (at most every 20 ms, each look taking the interpreter lock) for signals, then
// hands the latest figures to the progress callback; a handler or the callback raising stops the run,
// and the exception is raised once the run has ended. The look runs under the run's progress lock, so
// a slow callback holds the pool's threads at their next row's end.
struct RunWatch {
  // Must run on the thread that will call the engine, because the member below records the current
  // thread as the caller. It also takes over a reference to a Python object, so the lock has to be
  // held.
  explicit RunWatch(py::object callback) : progress(std::move(callback)) {}

  std::thread::id caller = std::this_thread::get_id();
  // Set to the present, so the first call of Look on the calling thread is already due.
  std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
  py::object progress;  // None, or the callable progress(done, total)
  // Written by whichever thread reports progress and read by the calling thread, hence atomic.
  // Relaxed order is enough, since no other data is published through these figures.
  std::atomic<std::int64_t> done{0}, total{0};
  // Starting at 0 means that a report of no work done is not passed to the callback.
  std::int64_t shown = 0;
  bool interrupted = false;
  // The callback captures this object's address, so the RunWatch has to stay where it is and
  // outlive the run that uses `control`.
  RunControl control{[this](std::int64_t d, std::int64_t t) {
    // Both figures are stored before Look, so a worker's progress is recorded even though Look
    // returns at once on its thread; the caller passes it on at its next look.
    done.store(d, std::memory_order_relaxed);
    total.store(t, std::memory_order_relaxed);
    Look();
  }};

  void Look() {
    // Once a stop is requested no more Python code runs from here, which leaves the pending
    // exception undisturbed. Other threads return because signals are handled, and the callback is
    // called, on the calling thread.
    if (interrupted || std::this_thread::get_id() != caller) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next) return;
    // The next look is counted from this one's start: after a look at 100 ms, calls at 105 and 119
    // ms return early and one at 121 ms goes on.
    next = now + std::chrono::milliseconds(20);
    // Taken after the cheap tests above, so the many calls that are not due never wait for the
    // interpreter lock.
    const py::gil_scoped_acquire locked;
    // Nonzero means that a signal handler raised. The exception stays set on this thread, where
    // EstimatePair finds it after the run, and the progress callback must not be called on top of
    // it.
    if (PyErr_CheckSignals() != 0) {
      Stop();
      return;
    }
    Report();
  }

  // With the interpreter lock: the figures, unless shown already; an exception stays set for the end.
  void Report() {
    const std::int64_t d = done.load(std::memory_order_relaxed);
    // Skipping a figure already shown lets EstimatePair call Report once more after the run
    // without repeating the last call: if 40 of 40 was shown during the run, the final call does
    // nothing.
    if (progress.is_none() || d == shown) return;
    shown = d;
    try {
      // `total` is loaded at the moment of the call, so the callback receives the latest stored
      // value of it beside the figure just compared.
      progress(d, total.load(std::memory_order_relaxed));
    } catch (py::error_already_set& raised) {
      // Catching the exception took it out of Python's error indicator. It is put back so that the
      // throw at the end of EstimatePair finds it; letting it escape here would carry it through
      // the engine's own code instead.
      raised.restore();
      Stop();
    }
  }

  // Only asks for the stop; the engine returns in its own time. The flag is what tells
  // EstimatePair to raise afterwards.
  void Stop() {
    interrupted = true;
    control.RequestStop();
  }
};

// A whole-number argument: an int or anything with __index__ (numpy's integers), but not a bool, which
// Python counts as a number and would make block=True a block of 1. pybind11's own conversion would
// refuse a number beyond int with a TypeError quoting the whole signature.
std::int64_t WholeNumberArgument(const py::handle& value, const char* name) {
  // Floats have no __index__, so block=16.0 is refused here like block=True, and not rounded or
  // truncated.
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(name) + ": expected a whole number, got " + std::string(py::repr(value)));
  }
  // PyNumber_Index returns a new reference, which the py::object takes over, or null with an
  // exception set when the object's __index__ raises; the next line passes that exception on.
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  // A number beyond 64 bits becomes the nearest end of the range instead of an error: 10**30 gives
  // INT64_MAX. OptionInt then refuses it, being outside int, while memory_limit accepts it as a
  // very high limit.
  if (overflow != 0) return overflow > 0 ? INT64_MAX : INT64_MIN;
  return number;
}

// The int an option takes, or the ValueError naming the value as given: "block size 2147483648 is not
// admissible; the admissible sizes are 1-256".
int OptionInt(const py::handle& value, std::int64_t number, const std::string& what, const std::string& admissible) {
  // Takes the Python value beside the converted number so that the message can quote what was
  // given: for 10**30 `number` holds the clamped INT64_MAX, which the user never wrote.
  if (number >= INT_MIN && number <= INT_MAX) return static_cast<int>(number);
  throw py::value_error(what + " " + std::string(py::str(value)) + " is not admissible; " + admissible);
}

// Checks the type and that the number fits an int. Whether it suits the option is left to
// CheckStereoOptions, which sees all the options together.
std::optional<int> IntKeyword(const py::object& value, const char* keyword) {
  if (value.is_none()) return std::nullopt;
  const std::int64_t number = WholeNumberArgument(value, keyword);
  return OptionInt(value, number, keyword, "give a whole number within int");
}

// `options` with the preset and then every keyword given, as vora-cli's options apply.
StereoOptions WithKeywords(StereoOptions options, const MatchingKeywords& k) {
  // Both names are parsed before anything is applied, so an unknown name and the clash of method
  // with preset are refused first.
  const std::optional<MatchMethod> method =
      NamedKeyword<MatchMethod>(k.method, "method", "method", MethodFromName, "'block' or 'sgm'");
  const std::optional<MatchPreset> preset =
      NamedKeyword<MatchPreset>(k.preset, "preset", "preset", PresetFromName, "'fast' or 'accurate'");
  if (method && preset) throw py::value_error("method: the preset sets the method; give one or the other");
  // The preset has to be applied before the other keywords, or it would overwrite them. With
  // preset='accurate' and cost='sad' the run uses the preset's options with the sad cost.
  if (preset) options = WithPreset(options, *preset);
  if (method) options.method = *method;
  // Here and below the condition tests whether the keyword was given, not its value, so
  // uniqueness=0 or median=False is applied and can switch off what a preset or a default switched
  // on.
  if (auto v = IntKeyword(k.minDisparity, "min_disparity")) options.minDisparity = *v;
  if (auto v = NamedKeyword<MatchCost>(k.cost, "cost", "cost", CostFromName, "'sad', 'sobel' or 'census'")) {
    options.cost = *v;
  }
  if (auto v = NamedKeyword<CensusWindow>(k.census, "census", "census window", CensusFromName, "'5x5' or '9x7'")) {
    options.census = *v;
  }
  if (auto v = IntKeyword(k.sobelCap, "sobel_cap")) options.sobelCap = *v;
  if (auto v = IntKeyword(k.p1, "p1")) options.p1 = *v;
  if (auto v = IntKeyword(k.p2, "p2")) options.p2 = *v;
  // False leaves the option as the preset or the default set it.
  if (k.adaptiveP2) options.adaptiveP2 = true;
  if (auto v = IntKeyword(k.paths, "paths")) options.paths = *v;
  if (auto v = IntKeyword(k.uniqueness, "uniqueness")) options.uniqueness = *v;
  if (auto v = BoolKeyword(k.leftRightCheck, "left_right_check")) options.leftRightCheck = *v;
  if (auto v = IntKeyword(k.leftRightTolerance, "left_right_tolerance")) options.leftRightTolerance = *v;
  if (auto v = BoolKeyword(k.subPixel, "sub_pixel")) options.subPixel = *v;
  if (auto v = BoolKeyword(k.median, "median")) options.median = *v;
  if (auto v = IntKeyword(k.speckleSize, "speckle_size")) options.speckleSize = *v;
  if (auto v = IntKeyword(k.speckleRange, "speckle_range")) options.speckleRange = *v;
  if (auto v = BoolKeyword(k.refineBlocks, "refine_blocks")) options.refineBlocks = *v;
  // The option is a bool in the engine but a word in Python, so the lambda maps the two words;
  // another text gives an empty optional, which NamedKeyword turns into the ValueError.
  if (auto v = NamedKeyword<bool>(k.fill, "fill", "fill",
                                  [](std::string_view text) -> std::optional<bool> {
                                    if (text == "background") return true;
                                    if (text == "none") return false;
                                    return std::nullopt;
                                  },
                                  "'background' or 'none'")) {
    options.fillBackground = *v;
  }
  return options;
}

// Runs in three stages: settle and check the arguments, estimate with the lock released, wrap the
// results. The refusals, including the one for memory, come before the image store is allocated,
// so a bad argument costs no large allocation.
Estimate EstimatePair(const py::handle& right, const py::handle& left, const py::handle& blockArgument,
                      const py::handle& rangeArgument, const std::string& reference,
                      const py::handle& threadsArgument, const MatchingKeywords& keywords) {
  // Comes first because the method decides whether a block size is required, optional or refused.
  StereoOptions matching = WithKeywords(StereoOptions{}, keywords);
  const bool pixelMethod = matching.method != MatchMethod::kBlock;
  if (pixelMethod && !blockArgument.is_none()) {
    throw py::value_error("block is for the block method; method 'sgm' and preset 'accurate' estimate every pixel");
  }
  // A preset of the block method brings its block size; a block given beside it wins.
  const bool presetBlock = !pixelMethod && !keywords.preset.is_none();
  // Three cases remain for the block method: a block given, a block brought by a preset, and
  // neither, which ends here. The last is a TypeError because it amounts to a missing argument.
  if (!pixelMethod && blockArgument.is_none() && !presetBlock) {
    throw py::type_error("block: the block method needs a block size (or give method='sgm' or a preset)");
  }
  // These two objects are named because blockValue below is a handle, which holds no reference; a
  // temporary would be gone before the handle is used.
  const py::int_ noBlock(0);
  const py::int_ presetBlockSize(matching.blockSize);
  // Picks the value that is checked and quoted from here on: 0 for the per-pixel method, the
  // preset's size when no block was given, otherwise the argument. With preset='fast' and block=16
  // the result is 16.
  const py::handle blockValue = pixelMethod                 ? py::handle(noBlock)
                                : blockArgument.is_none() ? py::handle(presetBlockSize)
                                                          : blockArgument;
  // The three numbers are converted before the images are looked at, so a wrong type among them is
  // reported first. Their ranges wait until the image size is known.
  const std::int64_t blockNumber = WholeNumberArgument(blockValue, "block");
  const std::int64_t rangeNumber = WholeNumberArgument(rangeArgument, "range");
  const std::int64_t threadsNumber = WholeNumberArgument(threadsArgument, "threads");
  // These views refer to numpy's memory and are read later without the lock; as locals of this
  // function they keep both arrays alive until it returns.
  const GreyView rightView = GreyInput(right, "right");
  const GreyView leftView = GreyInput(left, "left");
  CheckSameSize(rightView, "right", leftView, "left");
  const int rows = rightView.rows;
  const int columns = rightView.columns;
  // Settled before the block size, because the list of admissible block sizes in the next message
  // depends on the range as well as on the image size.
  const int range = OptionInt(rangeArgument, rangeNumber, "range",
                              "the range goes from 1 to " + std::to_string(vora::kMaxSearchRange));
  const int block = OptionInt(blockValue, blockNumber, "block size",
                              "the admissible sizes are " + StereoBlockSizesText(rows, columns, range));
  const int threads = OptionInt(threadsArgument, threadsNumber, "threads", "give 0 (one per core) or more");
  StereoOptions options = matching;
  options.blockSize = block;
  options.range = range;
  options.reference = ReferenceInput(reference);
  options.threads = threads;
  // The conversions above only made the numbers fit an int; this is where they are judged against
  // the image size and against one another.
  const Status check = CheckStereoOptions(rows, columns, options);
  if (!check) throw py::value_error(check.error().message);
  // Tested before the run: otherwise the mistake would surface from inside it, at the first
  // report.
  if (!keywords.progress.is_none() && !PyCallable_Check(keywords.progress.ptr())) {
    throw py::type_error("progress: expected a callable progress(done, total), got " +
                         std::string(py::repr(keywords.progress)));
  }
  std::uint64_t memoryLimit = kDefaultMemoryLimit;
  if (!keywords.memoryLimit.is_none()) {
    // Zero and negative limits are refused before the cast to unsigned, where -1 would turn into
    // an enormous limit and switch the check off.
    const std::int64_t limit = WholeNumberArgument(keywords.memoryLimit, "memory_limit");
    if (limit < 1) throw py::value_error("memory_limit: " + std::to_string(limit) + " is no limit; give bytes, 1 or more");
    memoryLimit = static_cast<std::uint64_t>(limit);
  }
  // Needs the finished options, since the memory a run takes depends on them, and has to stand
  // before the store is made.
  if (const Status over = CheckMemoryLimit(rows, columns, options, memoryLimit); !over) {
    throw py::value_error("memory_limit: " + over.error().message);
  }

  // The store holds the images as the engine reads them (its one copy of the input); its disparity and
  // ivr planes become the arrays `rendered` and `ivr`, which keep it alive.
  auto store = std::make_unique<ImageStore>(rows, columns);
  // Declared outside the unlocked block, as perPixel is, because both are turned into Python
  // objects after it.
  StereoResult result;
  DisparityImage perPixel;
  // Made here, with the lock held and on the thread that runs the estimation, as RunWatch
  // requires.
  RunWatch watch(keywords.progress);
  // The engine receives a pointer into `watch`, which therefore has to live until EstimateStereo
  // has returned.
  options.control = &watch.control;
  {
    py::gil_scoped_release unlocked;
    // The pixels are copied into the store without the lock, which needs no Python call: the spans
    // are plain memory. The estimation reads the store, not the numpy arrays.
    std::copy(rightView.pixels.begin(), rightView.pixels.end(), store->right().begin());
    std::copy(leftView.pixels.begin(), leftView.pixels.end(), store->left().begin());
    result = EstimateStereo(*store, options);
    // A cancelled run is not expanded to pixels. perPixel then stays empty and goes unused,
    // because a stop comes from RunWatch::Stop, which also sets the flag that makes this function
    // raise below.
    if (!result.cancelled) perPixel = PerPixelDisparity(result, rows, columns, options);
  }
  // The last figures, which the calling thread may not have looked at (the pool's threads ended the
  // last rows).
  if (!watch.interrupted) watch.Report();
  // KeyboardInterrupt (or whatever the signal's handler or the callback raised), the store freed with
  // its owner.
  if (watch.interrupted) throw py::error_already_set();

  Estimate estimate;
  // Stays None for the per-pixel method, which has no block grid.
  estimate.disparity = py::none();
  if (!pixelMethod) {
    py::array_t<std::int32_t> blocks({result.blocks.rows(), result.blocks.columns()});
    for (int r = 0; r < result.blocks.rows(); ++r) {
      // Copies one row at a time into a new array, because the grid belongs to `result`, which
      // ends with this function.
      std::copy_n(result.blocks[r], result.blocks.columns(), blocks.mutable_data(r, 0));
    }
    estimate.disparity = std::move(blocks);
  }
  estimate.invalidPixels = result.invalidPixels;
  estimate.psnrExcludedPixels = result.psnrExcludedPixels;
  // The map's values move into the array without a copy, so perPixel must not be read after this
  // line.
  estimate.disparityMap = DisparityArray(std::move(perPixel));
  ImageStore* planes = store.get();
  // From here the capsule owns the store. `planes` was taken beforehand because release leaves the
  // unique_ptr empty.
  py::capsule owner(store.release(), [](void* pointer) { delete static_cast<ImageStore*>(pointer); });
  // The store's disparity plane is the grey rendering, not the disparity values; those are in
  // disparityMap. This array and ivr share `owner`, and no pixel is copied.
  estimate.rendered = py::array_t<std::uint8_t>({rows, columns}, planes->disparity().data(), owner);
  estimate.ivr = py::array_t<std::uint8_t>({rows, columns}, planes->ivr().data(), owner);
  estimate.psnr = result.psnr ? py::object(py::float_(*result.psnr)) : py::object(py::none());
  return estimate;
}

// The keys come from the table kMeasureFields, whose entries pair a name with a pointer to a
// member of SetMeasures, so a measure added to the table appears here without a change. A measure
// without a value is None, and its key is still present.
py::dict SetDict(const SetMeasures& set) {
  py::dict measures;
  measures["n"] = set.n;
  for (const vora::MeasureField& field : vora::kMeasureFields) {
    const std::optional<double>& value = set.*field.value;
    measures[field.name] = value ? py::object(py::float_(*value)) : py::object(py::none());
  }
  return measures;
}

// The dtype chooses the meaning. A uint8 array holds scaled disparities and needs gt_scale: with
// gt_scale=4 a stored 40 is 10 pixels. Anything else goes to DisparityInput, which accepts float32
// and refuses the rest.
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
  // A scale beside a ground truth that is not uint8 is refused, since it would have no effect on
  // the result.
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
  // Lives outside the unlocked block because Evaluate is given a pointer to the image inside it; a
  // null pointer stands for no mask.
  std::optional<GreyImage> maskImage;
  if (!mask.is_none()) maskImage = ToGreyImage(GreyInput(mask, "mask"));
  Measures measures;
  {
    py::gil_scoped_release unlocked;
    measures = Evaluate(estimateImage, truth, maskImage ? &*maskImage : nullptr);
  }
  py::dict result;
  result["all"] = SetDict(measures.all);
  // Without a mask the key "nonocc" is left out, not set to None, so a caller can test for it with
  // `in`. The same holds for the dense set below.
  if (measures.nonocc) result["nonocc"] = SetDict(*measures.nonocc);
  py::dict dense;
  dense["density"] = measures.dense.density ? py::object(py::float_(*measures.dense.density)) : py::object(py::none());
  dense["all"] = SetDict(measures.dense.all);
  if (measures.dense.nonocc) dense["nonocc"] = SetDict(*measures.dense.nonocc);
  result["dense"] = dense;
  return result;
}

// The name and the range are checked after the array, and before SearchColourRange and
// ColourDisparity receive them.
py::array_t<std::uint8_t> ColourMapArray(const py::handle& disparity, const std::string& name,
                                         const std::optional<double>& lo, const std::optional<double>& hi,
                                         int range) {
  const DisparityImage image = DisparityInput(disparity, "disparity");
  const std::optional<ColourMap> map = ColourMapFromName(name);
  if (!map) throw py::value_error("name: '" + name + "' is no colour map; the maps are kitti, turbo, jet and grey");
  if (range < 1) throw py::value_error("range: " + std::to_string(range) + " is no search range; give 1 or more");
  // The ends start from the search range and are replaced one by one: for range 64 they are -63
  // and 64, and lo=0 alone gives 0 to 64.
  ColourRange colours = SearchColourRange(range);
  if (lo) colours.lo = *lo;
  if (hi) colours.hi = *hi;
  RgbImage rgb;
  {
    py::gil_scoped_release unlocked;
    // The range is handed on beside the two ends because 'grey' draws by the search range.
    rgb = ColourDisparity(image, *map, colours, range);
  }
  return RgbArray(std::move(rgb));
}

// A docstring as CPython's own functions have them: the text signature, "--", then the numpydoc text.
// inspect.signature and help() read the signature from there, since a pybind11 function has no other.
// {RANGE} and {THREADS} stand for the defaults, which are named once (imaging/matching.h).
std::string Doc(std::string text) {
  const std::pair<std::string_view, std::string> defaults[] = {
      {"{RANGE}", std::to_string(vora::kDefaultSearchRange)},
      {"{THREADS}", std::to_string(vora::kThreadsOnePerCore)},
  };
  for (const auto& [name, value] : defaults) {
    // The search resumes behind the inserted value, so replaced text is not scanned again and
    // several uses in one docstring, such as a signature and a parameter's entry, are all filled
    // in.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

}  // namespace
}  // namespace vora::python

PYBIND11_MODULE(vora, module) {
  using namespace vora::python;
  // pybind11's own signature line would name the C++ types ("right: handle"); each docstring gives the
  // signature instead (Doc), and the stub python/vora.pyi the types.
  py::options options;
  // Has to come before the first def, as it affects the functions bound after it. The setting
  // lasts as long as the `options` object, whose destructor restores the former one, so that
  // object must live to the end of this block.
  options.disable_function_signatures();
  // The runs' default threads: the process's cores, at most what its cgroup's CPU quota pays for.
  vora::imageio::ApplyCgroupCpuQuota();
  module.doc() =
      "Vora: block-matching stereo disparity estimation, view reconstruction and the field's measures.\n\n"
      "Images are numpy arrays: grey images and masks 2-D uint8 (rows, columns), disparities 2-D float32\n"
      "(NaN or an infinity for no value), colour images (rows, columns, 3) uint8. Inputs must be\n"
      "C-contiguous and of exactly that dtype: they are taken as they are, never converted; anything else\n"
      "raises TypeError (a wrong type or dtype) or ValueError (a wrong shape, strides or size).\n"
      "The functions release the interpreter lock while they compute.";
  module.attr("__version__") = VORA_VERSION;
  // The engine writes nothing itself; a forced kernel this processor lacks is said as Python says such
  // things, once, at import.
  if (const std::string warning = vora::KernelChoiceWarning();
      !warning.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 1) != 0)
    throw py::error_already_set();

  // Registered ahead of the functions that return or accept it. No constructor is bound, so Python
  // code gets an Estimate from vora.estimate alone. The attributes cannot be rebound, but
  // def_readonly does not stop a caller from writing to the elements of the arrays.
  py::class_<Estimate>(module, "Estimate", R"(The results of vora.estimate, as vora-cli writes them for the same input.

Attributes
----------
disparity : numpy.ndarray or None
    None for the per-pixel method; the block disparities, int32, ceil(rows / block) x ceil(columns / block); block (p, q) as seen,
    row p from the top, column q from the left (with the left reference the grid starts at the right
    edge, so column 0 holds the blocks that overhang the left edge).
disparity_map : numpy.ndarray
    Every pixel's disparity, float32, rows x columns (vora-cli's --disparity-pfm): its block's, or
    the per-pixel method's, +inf where a pixel has none.
rendered : numpy.ndarray
    The grey rendering of the disparities, uint8, rows x columns (disparity_result).
ivr : numpy.ndarray
    The view reconstructed from the other image and the disparities, uint8 (result).
psnr : float or None
    The PSNR of the reference image against ivr in decibels, inf where they match, None for an image
    of a single row or column; the per-pixel method leaves its invalid pixels out.
invalid_pixels : int
    The pixels without a disparity (0 for the block method).
psnr_excluded_pixels : int
    Those of them the PSNR left out (the ones inside its window).)")
      .def_readonly("disparity", &Estimate::disparity)
      .def_readonly("disparity_map", &Estimate::disparityMap)
      .def_readonly("rendered", &Estimate::rendered)
      .def_readonly("ivr", &Estimate::ivr)
      .def_readonly("psnr", &Estimate::psnr)
      .def_readonly("invalid_pixels", &Estimate::invalidPixels)
      .def_readonly("psnr_excluded_pixels", &Estimate::psnrExcludedPixels)
      .def("__repr__", [](const Estimate& estimate) {
        // The size is taken from ivr, whose axis 1 is the columns, and is written columns first
        // like the sizes in the error messages; str of the psnr object covers None and inf too.
        return "<vora.Estimate " + std::to_string(estimate.ivr.shape(1)) + " x " +
               std::to_string(estimate.ivr.shape(0)) + " pixels, psnr " +
               std::string(py::str(estimate.psnr)) + ">";
      });

  // block, range and threads arrive as plain handles so that EstimatePair can word the errors for
  // them. pybind11 pairs the py::arg entries with the lambda's parameters by position, so both
  // lists must keep one order: most keywords are py::object, and two swapped entries would still
  // compile.
  module.def(
      "estimate",
      [](const py::handle& right, const py::handle& left, const py::handle& block, const py::handle& range,
         const std::string& reference, const py::handle& threads, py::object method, py::object preset, py::object min_disparity, py::object cost, py::object census, py::object sobel_cap, py::object p1, py::object p2, bool adaptive_p2, py::object paths, py::object uniqueness, py::object left_right_check, py::object left_right_tolerance, py::object sub_pixel, py::object median, py::object speckle_size, py::object speckle_range, py::object fill, py::object memory_limit, py::object progress, py::object refine_blocks) {
        // Gathers the keywords by name into one struct, which spares EstimatePair a long row of
        // parameters of the same type. The objects are moved, as the lambda does not use them
        // again.
        MatchingKeywords keywords;
        keywords.method = std::move(method);
        keywords.preset = std::move(preset);
        keywords.minDisparity = std::move(min_disparity);
        keywords.cost = std::move(cost);
        keywords.census = std::move(census);
        keywords.sobelCap = std::move(sobel_cap);
        keywords.p1 = std::move(p1);
        keywords.p2 = std::move(p2);
        keywords.paths = std::move(paths);
        keywords.uniqueness = std::move(uniqueness);
        keywords.leftRightCheck = std::move(left_right_check);
        keywords.leftRightTolerance = std::move(left_right_tolerance);
        keywords.subPixel = std::move(sub_pixel);
        keywords.median = std::move(median);
        keywords.speckleSize = std::move(speckle_size);
        keywords.speckleRange = std::move(speckle_range);
        keywords.fill = std::move(fill);
        keywords.memoryLimit = std::move(memory_limit);
        keywords.progress = std::move(progress);
        keywords.refineBlocks = std::move(refine_blocks);
        keywords.adaptiveP2 = adaptive_p2;
        return EstimatePair(right, left, block, range, reference, threads, keywords);
      },
      py::arg("right"), py::arg("left"), py::arg("block") = py::none(), py::arg("range") = vora::kDefaultSearchRange,
      py::arg("reference") = "right", py::arg("threads") = vora::kThreadsOnePerCore, py::kw_only(),
      py::arg("method") = py::none(), py::arg("preset") = py::none(), py::arg("min_disparity") = py::none(), py::arg("cost") = py::none(), py::arg("census") = py::none(), py::arg("sobel_cap") = py::none(), py::arg("p1") = py::none(), py::arg("p2") = py::none(), py::arg("adaptive_p2") = false, py::arg("paths") = py::none(), py::arg("uniqueness") = py::none(), py::arg("left_right_check") = py::none(), py::arg("left_right_tolerance") = py::none(), py::arg("sub_pixel") = py::none(), py::arg("median") = py::none(), py::arg("speckle_size") = py::none(), py::arg("speckle_range") = py::none(), py::arg("fill") = py::none(), py::arg("memory_limit") = py::none(), py::arg("progress") = py::none(), py::arg("refine_blocks") = py::none(),
             Doc(R"(estimate(right, left, block=None, range={RANGE}, reference='right', threads={THREADS}, *, method=None, preset=None, min_disparity=None, cost=None, census=None, sobel_cap=None, p1=None, p2=None, adaptive_p2=False, paths=None, uniqueness=None, left_right_check=None, left_right_tolerance=None, sub_pixel=None, median=None, speckle_size=None, speckle_range=None, fill=None, memory_limit=None, progress=None, refine_blocks=None)
--

Estimate the disparities of a stereo pair and reconstruct the view.

The results are those of vora-cli estimate for the same images and options: the same disparities,
rendering, reconstruction and PSNR, bit for bit. The interpreter lock is released while the
estimation runs, so threads can estimate at once. The keywords after threads are vora-cli's matcher
options (docs/matching.md), each None for the method's default.

Parameters
----------
right, left : numpy.ndarray
    uint8 arrays of one size, (rows, columns).
block : int, optional
    The block method's block size in pixels: for 256 x 256 at range {RANGE} one of vora-cli's
    admissible sizes, else 1 to the larger side. Required by the block method, refused by sgm.
range : int, default {RANGE}
    The search range S: shifts -(S - 1) to S are tried, S from 1 to 1024 and at most the width.
reference : {'right', 'left'}, default 'right'
    'right': d means right(x) matches left(x + d); 'left', the benchmarks' convention: left(x)
    matches right(x - d), d >= 0.
threads : int, default {THREADS}
    Worker threads, {THREADS} for one for each core; the results do not depend on it.
method : {'block', 'sgm'}, optional
    'block' (the default): one disparity a block; 'sgm': semi-global matching, one disparity a pixel,
    +inf where a pixel has none.
preset : {'fast', 'accurate'}, optional
    A tested set of options (docs/matching.md): 'fast', the block method on blocks of 8 with the sobel
    cost, the block refinement and the left-right check; 'accurate', sgm with census 9x7 and the
    checks. The keywords given beside it win (`block` too, for 'fast'). Not with `method`.
min_disparity : int, optional
    The smallest shift searched, -(range - 1) to range (sgm's default 0).
cost : {'sad', 'sobel', 'census'}, optional
    sgm's matching cost (default 'sad'); `census` its window, '5x5' (default) or '9x7'; `sobel_cap`
    the sobel cost's clip, 1 to 127 (default 31).
p1, p2 : int, optional
    sgm's penalties, 0 to 4000 and p2 >= p1 (defaults by cost); `adaptive_p2` divides p2 by the grey
    difference along the path.
paths : {8, 5}, optional
    8 paths (default), or 5 in one top-to-bottom sweep that needs memory for a row, not the image.
uniqueness : int, optional
    The percent by which the best cost beats the second best, 0 (off) to 99 (sgm's default 10).
left_right_check, sub_pixel, median : bool, optional
    The left-right check (tolerance `left_right_tolerance`, default 1), the parabola refinement, the
    3 x 3 median: each on by default for sgm.
speckle_size, speckle_range : int, optional
    Regions of at most speckle_size pixels within speckle_range of each other are invalidated (sgm's
    defaults 100 and 2; size 0 turns it off).
fill : {'background', 'none'}, optional
    'background' gives each invalid pixel the smaller of the nearest valid disparities to its left
    and right in its row; 'none' (default) leaves the holes.
memory_limit : int, optional
    The bytes the run may need, refused before anything is allocated (default 8 GiB).
progress : callable, optional
    Called as progress(done, total) with the units of work done (block rows of the search) while the
    run goes, on the calling thread, at most every 20 ms; the last call has done == total.
    Keep it quick: the pool's threads wait while it runs. An exception it raises stops the run and is
    raised by estimate, as Ctrl-C's KeyboardInterrupt is.
refine_blocks : bool, optional
    The block method: each pixel takes the best of its own and the eight neighbouring blocks'
    disparities by the cost of its 5 x 5 window (default off; on with preset 'fast').

Returns
-------
vora.Estimate
    The disparities, the rendering, the reconstruction and its PSNR.

Raises
------
TypeError
    An image that is not a uint8 numpy array, a progress that is not callable.
ValueError
    Images of different sizes or shapes, a block size, range or reference they cannot take, an option
    of the matcher that is not admissible (the message names it), or a run above memory_limit.

Examples
--------
>>> result = vora.estimate(right, left, block=16)
>>> result.psnr, result.disparity.shape
(32.56778..., (16, 16)))")
                 .c_str());

  // The docstring's first line is what inspect.signature reports, while the py::arg entries decide
  // what a call does. Nothing ties the two together, so a changed default has to be changed in
  // both.
  module.def("read_image", &ReadImageArray, py::arg("path"), py::arg("shape") = py::none(),
             py::arg("colour") = false,
             R"(read_image(path, shape=None, colour=False)
--

Read an image file as the engine reads it, as vora-cli estimate reads its inputs.

PNG (any depth, grey, colour, palette), JPEG, PGM/PPM and headerless raw files; the format comes from
the first bytes, and a name that claims another format is refused. Colour and deep images become
8-bit grey by vora-cli's integer rules.

Parameters
----------
path : str or os.PathLike
    The file.
shape : tuple of int, optional
    (rows, columns) of a raw file (default (256, 256)), as vora-cli's --size; other formats state
    their own. A raw file of another length is read all the same, with a RuntimeWarning.
colour : bool, default False
    True keeps a colour file in colour, as vora-cli synthesize reads its views; a grey file stays
    grey.

Returns
-------
numpy.ndarray
    The grey levels, 2-D uint8 (rows, columns); with colour=True and a colour file, (rows, columns, 3)
    uint8, red, green, blue.

Raises
------
OSError
    The file cannot be read or decoded; the message names the file.)");

  // Returns the arrays right first, in the order of the parameters and of vora.estimate, so the
  // tuple can be unpacked straight into a call.
  module.def("read_pair", &ReadPairArrays, py::arg("right"), py::arg("left"), py::arg("shape") = py::none(),
             R"(read_pair(right, left, shape=None)
--

Read a stereo pair's two files at once, as vora-cli estimate reads its inputs.

Each file is read as read_image reads it, with the same warnings and errors, right first; the two are
decoded at the same time, straight into one block of memory that both arrays share.

Parameters
----------
right, left : str or os.PathLike
    The two files.
shape : tuple of int, optional
    (rows, columns) of raw files (default (256, 256)), as read_image's.

Returns
-------
tuple of numpy.ndarray
    The right and the left grey levels, each 2-D uint8 (rows, columns).

Raises
------
OSError
    A file cannot be read or decoded; the message names it (the right file's when both fail).
ValueError
    The two files are of different sizes.

Examples
--------
>>> right, left = vora.read_pair("right.png", "left.png")
>>> result = vora.estimate(right, left, block=16))");

  // Takes no raw shape, unlike the image readers, since ReadDisparities is given the path alone.
  module.def("read_disparities", &ReadDisparitiesArray, py::arg("path"),
             R"(read_disparities(path)
--

Read a disparity file as vora-cli eval reads it.

Parameters
----------
path : str or os.PathLike
    A PFM file (values as stored, an infinity or NaN meaning no value) or a KITTI 16-bit PNG (a
    stored 0 is no value, NaN; any other v is v / 256).

Returns
-------
numpy.ndarray
    The disparities, 2-D float32.

Raises
------
OSError
    The file cannot be read or is no disparity file; the message names the file.)");

  // The array passes through DisparityInput, so float64 values are refused with a TypeError and
  // not narrowed silently.
  module.def("write_pfm", &WritePfmFile, py::arg("path"), py::arg("disparity"),
             R"(write_pfm(path, disparity)
--

Write float32 disparities as a PFM file, Middlebury's format, as vora-cli's --disparity-pfm.

Every value is written as it is, NaN and infinities included. The file is written beside its target
and renamed into place, so it is replaced whole or left as it was.

Parameters
----------
path : str or os.PathLike
    The file to write.
disparity : numpy.ndarray
    2-D float32.

Raises
------
OSError
    The file cannot be written; the message names the file.)");

  // The number of axes chooses between the two writers; a 3-D array whose last axis is not 3 is
  // refused by RgbInput before a file is written.
  module.def("write_png", &WritePngFile, py::arg("path"), py::arg("image"),
             R"(write_png(path, image)
--

Write an 8-bit PNG file: grey, or RGB for a colour map.

The file is written beside its target and renamed into place, so it is replaced whole or left as it
was.

Parameters
----------
path : str or os.PathLike
    The file to write.
image : numpy.ndarray
    2-D uint8 for grey, (rows, columns, 3) uint8 for RGB.

Raises
------
OSError
    The file cannot be written; the message names the file.)");

  // Uses the engine's own PSNR with its smaller window, not the ViewPsnr of the view measures,
  // which counts the last row and column; the two can differ for the same pair of images.
  module.def("psnr", &Psnr, py::arg("reference"), py::arg("measured"),
             R"(psnr(reference, measured)
--

The PSNR of `measured` against `reference` in decibels (peak 255), as vora-cli psnr prints it.

It is measured over every row but the last and every column but the last (the top-left 255 x 255
pixels of a 256 x 256 image).

Parameters
----------
reference, measured : numpy.ndarray
    uint8 arrays of one size.

Returns
-------
float or None
    The PSNR; inf where the images match, None for an image of a single row or column.

Examples
--------
>>> vora.psnr(right, estimate.ivr)
32.56778...)");

  // `estimate` is bound as a handle so that one parameter can take an array or a vora.Estimate;
  // the wrapper tells them apart.
  module.def("evaluate", &EvaluateMeasures, py::arg("estimate"), py::arg("gt"), py::arg("mask") = py::none(),
             py::arg("gt_scale") = py::none(),
             R"(evaluate(estimate, gt, mask=None, gt_scale=None)
--

The ground-truth measures of a disparity map, as vora-cli eval computes them.

Parameters
----------
estimate : numpy.ndarray or vora.Estimate
    float32 disparities (NaN or an infinity: no value), or a vora.Estimate (its disparity_map).
gt : numpy.ndarray
    The ground truth at the estimate's size or exactly 2 or 4 times it (the estimate is then
    enlarged): float32 (NaN or an infinity: unknown), or uint8 with gt_scale (value / gt_scale, 0
    unknown).
mask : numpy.ndarray, optional
    uint8 at gt's size, 255 not occluded, 128 occluded, 0 no ground truth; adds the set "nonocc".
gt_scale : float, optional
    The factor a uint8 ground truth holds the disparities by.

Returns
-------
dict
    {"all": measures, "nonocc": measures (only with a mask), "dense": {"density": percent, "all":
    measures, "nonocc": measures}}, each measures a dict with the keys n, bad0.5, bad1, bad2, bad4,
    invalid (percentages), avgerr, rms, A50, A90, A95, A99 (pixels) and D1 (percent); a measure without
    pixels to measure is None. "dense" holds the same sets once each pixel without an estimate has
    taken the smaller of the nearest estimates to its left and right in its row (the KITTI devkit's
    background filling), and the density, the share of "all" that had an estimate before filling.)");

  // The text goes through Doc because it names the default range. The string that Doc returns is a
  // temporary that lives until the whole statement ends, which covers the def call reading its
  // characters.
  module.def("colour_map", &ColourMapArray, py::arg("disparity"), py::arg("name") = "kitti",
             py::arg("lo") = py::none(), py::arg("hi") = py::none(), py::arg("range") = vora::kDefaultSearchRange,
             Doc(R"(colour_map(disparity, name='kitti', lo=None, hi=None, range={RANGE})
--

The disparities coloured by a map, as vora-cli's --colour-map draws them.

Parameters
----------
disparity : numpy.ndarray
    float32 disparities (NaN or an infinity: no value).
name : {'kitti', 'turbo', 'jet', 'grey'}, default 'kitti'
    The colour map.
lo, hi : float, optional
    The disparities at the two ends of the map; by default the search range's, -(range - 1) to range.
range : int, default {RANGE}
    The search range, for the default ends and for 'grey' (the estimation's own grey rendering).

Returns
-------
numpy.ndarray
    (rows, columns, 3) uint8; a pixel without a value is black under 'jet', and brown (128, 96, 0)
    under 'kitti', 'turbo' and 'grey', whose own colours reach black or near it.)")
                 .c_str());

  // The numeric parameters have C++ types here, so pybind11 converts them and raises its own
  // TypeError for a wrong one; the wrapper then checks hole_value, and CheckSynthesis receives the
  // rest with the options.
  module.def("synthesize", &Synthesize, py::arg("right"), py::arg("left"), py::arg("disparity_right") = py::none(),
             py::arg("disparity_left") = py::none(), py::arg("t") = 0.5, py::arg("fill") = true,
             py::arg("hole_value") = 0, py::arg("edge_band") = 0, py::arg("depth_jump") = 1.0f,
             py::arg("threads") = vora::kThreadsOnePerCore,
             Doc(R"(synthesize(right, left, disparity_right=None, disparity_left=None, t=0.5, fill=True, hole_value=0, edge_band=0, depth_jump=1.0, threads={THREADS})
--

Synthesise the view from position t between the cameras, as vora-cli synthesize makes it.

Each view is warped forward by its disparities with a depth test (the larger disparity wins), its
one-pixel cracks closed; the two are blended with the weights 1 - t (right) and t (left) unless their
disparities are more than depth_jump apart (then the nearer alone), and the holes that neither view
reaches are filled from the background side of their row. The interpreter lock is released meanwhile.

Parameters
----------
right, left : numpy.ndarray
    uint8 views of one size, both grey (rows, columns) or both colour (rows, columns, 3).
disparity_right : numpy.ndarray, optional
    float32, the right view's disparities (right(x) matches left(x + d)); None: only the left view
    warps. NaN or an infinity: that pixel warps nothing.
disparity_left : numpy.ndarray, optional
    float32, the left view's (left(x) matches right(x - d)); None: only the right view warps.
    vora.estimate(...).disparity_map with reference 'right' and 'left' gives both.
t : float, default 0.5
    The position: 0 the right camera, 1 the left camera.
fill : bool, default True
    False leaves the holes at hole_value.
hole_value : int, default 0
    The grey level of unfilled holes, 0 to 255; another value than 0 needs fill=False.
edge_band : int, default 0
    Pixels dropped on the foreground side of every depth edge before warping; 0 for none.
depth_jump : float, default 1.0
    Disparities more than this apart are different surfaces (the blend, the cracks, the edges).
threads : int, default {THREADS}
    Worker threads, {THREADS} for one for each core; the view does not depend on it.

Returns
-------
tuple of numpy.ndarray
    The view, of the views' shape, and the hole mask, (rows, columns) uint8: 255 where neither view
    reached (before filling), 0 elsewhere.

Raises
------
TypeError
    An input that is not a numpy array of its dtype.
ValueError
    A position outside 0 to 1, no disparities, inputs of different sizes, or one grey view and one
    colour view.

Examples
--------
>>> view, holes = vora.synthesize(right, left, d_right, d_left, t=0.5))")
                 .c_str());

  // Ssim names the wrapper in vora::python, because only that namespace is brought into this
  // block; the engine's template in vora is not visible without its qualifier.
  module.def("ssim", &Ssim, py::arg("a"), py::arg("b"),
             R"(ssim(a, b)
--

The SSIM of two images as its authors define it (Wang, Bovik, Sheikh and Simoncelli, 2004).

Every 11 x 11 window inside the image, with Gaussian weights of sigma 1.5, C1 = (0.01 x 255)^2 and
C2 = (0.03 x 255)^2; the mean over the windows. A colour image's SSIM is the mean of its three
channels' SSIMs.

Parameters
----------
a, b : numpy.ndarray
    uint8 arrays of one size, grey (rows, columns) or colour (rows, columns, 3).

Returns
-------
float or None
    The SSIM, exactly 1.0 for identical images; None for an image below 11 x 11 pixels.

Raises
------
ValueError
    Images of different sizes.)");
}
