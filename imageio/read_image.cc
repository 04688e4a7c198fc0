// SPDX-License-Identifier: Apache-2.0
#include "imageio/read_image.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>

#include "imageio/file_bytes.h"
#include "imageio/samples.h"

namespace vora::imageio {
namespace {

// The engine's grey: every sample to 8 bits, then colour by the integer luma; alpha dropped. The pixels
// go where the target says (a plane of a pair's store), or into an image of the sink's own.
class GreySink : public SampleSink {
 public:
  // A null target means the pixels go into the sink's own image. The target is borrowed: it, and
  // any plane it returns, must stay valid until the last row is written.
  GreySink(std::int64_t maxPixels, GreyTarget* target) : m_maxPixels(maxPixels), m_target(target) {}

  GreyImage image;

  Status Begin(const SampleLayout& layout) override {
    if (Status check = CheckPixelLimit(layout.rows, layout.columns, m_maxPixels); !check) return check;
    m_layout = layout;
    // Asked only after the limit check, so a refused file never reaches the target.
    const std::span<std::uint8_t> plane =
        m_target != nullptr ? m_target->Plane(layout.rows, layout.columns) : std::span<std::uint8_t>();
    // Covers both having no target and a target that declined by returning an empty span.
    if (plane.empty()) {
      image = GreyImage(layout.rows, layout.columns);
      // Points into image's own storage, so image must not be resized or replaced while rows are
      // still coming.
      m_pixels = image.values.data();
    } else {
      m_pixels = plane.data();
    }
    return {};
  }

  void Row(int r, const std::uint16_t* samples) override {
    // The destination depends on r alone, not on which rows came before.
    GreyRow(samples, m_layout.columns, m_layout.channels, m_layout.maxValue, RowStart(r));
  }

  // Offers the final pixel address only when a stored sample already is the grey level, so no
  // conversion is skipped. A PGM of maxval 100 gets null, because its 100 has to become (100 x 255
  // + 50) / 100 = 255, which is GreyRow's work in Row. Valid only after Begin has set the layout
  // and m_pixels.
  std::uint8_t* DirectGreyRow(int r) override {
    return m_layout.channels == 1 && m_layout.maxValue == 255 && !m_layout.palette ? RowStart(r) : nullptr;
  }

 private:
  // Rows are packed without padding: with 320 columns, row 2 starts at byte 640. The cast comes
  // before the product, so the offset is computed in size_t and not in int.
  std::uint8_t* RowStart(int r) const { return m_pixels + static_cast<std::size_t>(r) * m_layout.columns; }

  std::int64_t m_maxPixels;
  GreyTarget* m_target;
  SampleLayout m_layout;
  std::uint8_t* m_pixels = nullptr;
};

// A colour file as 8-bit RGB, a grey one as the engine's grey.
class ViewSink : public SampleSink {
 public:
  // The inner grey sink gets no target, so a grey view's pixels always end up in m_grey.image,
  // where Finish takes them.
  explicit ViewSink(std::int64_t maxPixels) : m_maxPixels(maxPixels), m_grey(maxPixels, nullptr) {}

  ViewImage image;

  Status Begin(const SampleLayout& layout) override {
    // A palette file counts as colour even if its entries are all grey; otherwise one or two
    // channels mean grey, and three or four mean colour.
    m_colour = layout.palette || layout.channels >= 3;
    // The grey sink applies the same pixel limit itself, so returning early skips no check.
    if (!m_colour) return m_grey.Begin(layout);
    if (Status check = CheckPixelLimit(layout.rows, layout.columns, m_maxPixels); !check) return check;
    m_layout = layout;
    image.colour = RgbImage(layout.rows, layout.columns);
    return {};
  }

  void Row(int r, const std::uint16_t* samples) override {
    if (!m_colour) {
      m_grey.Row(r, samples);
      return;
    }
    std::uint8_t* out = image.colour.row(r);
    const int channels = m_layout.channels;
    for (int c = 0; c < m_layout.columns; ++c) {
      // The input steps by the file's channels and the output by 3, which is how alpha drops out:
      // pixel 2 of an RGBA row reads samples 8 to 10 and writes bytes 6 to 8.
      for (int k = 0; k < 3; ++k) out[c * 3 + k] = ScaleTo8Bits(samples[c * channels + k], m_layout.maxValue);
    }
  }

  // The grey image, once the decoder is through.
  void Finish() {
    // Has to run after decoding and before image is taken, or a grey file would yield an empty
    // view. For a colour file grey stays empty, which keeps exactly one of the two images filled.
    if (!m_colour) image.grey = std::move(m_grey.image);
  }

 private:
  std::int64_t m_maxPixels;
  GreySink m_grey;
  SampleLayout m_layout;
  bool m_colour = false;
};

// Stored grey levels, unscaled, for a ground truth of the older Middlebury kind.
class LevelsSink : public SampleSink {
 public:
  explicit LevelsSink(std::int64_t maxPixels) : m_maxPixels(maxPixels) {}

  GreyImage image;

  Status Begin(const SampleLayout& layout) override {
    if (Status check = CheckPixelLimit(layout.rows, layout.columns, m_maxPixels); !check) return check;
    // Two channels pass because grey with alpha is accepted. The bound on maxValue is also what
    // makes the narrowing to a byte in Row lossless.
    if (layout.palette || layout.channels > 2 || layout.maxValue > 255) {
      return Error::Unsupported("a ground truth of grey levels is an 8-bit grey PNG or PGM file; this one is " +
                                DescribeLayout(layout))
          .Fault(FileFault::kNotGreyLevels);
    }
    m_channels = layout.channels;
    image = GreyImage(layout.rows, layout.columns);
    return {};
  }

  void Row(int r, const std::uint16_t* samples) override {
    std::uint8_t* out = image.row(r);
    // Stepping by m_channels skips alpha. Nothing is scaled: a 4-bit sample of 15 stays 15, where
    // GreySink would make it 255.
    for (int c = 0; c < image.columns; ++c) out[c] = static_cast<std::uint8_t>(samples[c * m_channels]);
  }

 private:
  std::int64_t m_maxPixels;
  int m_channels = 1;
};

// Clamped because first() requires a count no larger than the span, and a file may be shorter than
// a signature.
std::span<const std::uint8_t> Head(std::span<const std::uint8_t> bytes) {
  return bytes.first(std::min(bytes.size(), kSignatureBytes));
}

// The raw road's reading at any size: `bytes` are the file's first bytes (all of them, or R x C + 1 of a
// longer file), `length` how the message states a longer file's length.
ReadResult<GreyImage> DecodeRaw(std::span<const std::uint8_t> bytes, const std::string& name,
                                const ReadOptions& options, const std::string& longerLength,
                                GreyTarget* target = nullptr) {
  // The size comes from the caller's options, not from the file, so it is checked before anything
  // is allocated or the target is asked.
  if (const Status check = CheckImageSize(options.rawRows, options.rawColumns); !check) {
    return AboutFile(check.error().Prefixed(name + ": a raw image of "), name, ImageFormat::kRaw);
  }
  Decoded<GreyImage> result;
  result.format = ImageFormat::kRaw;
  std::span<std::uint8_t> pixels =
      target != nullptr ? target->Plane(options.rawRows, options.rawColumns) : std::span<std::uint8_t>();
  if (pixels.empty()) {
    result.image = GreyImage(options.rawRows, options.rawColumns);
    // From here on pixels names the destination in either case, and the copy and the warnings need
    // not know which it is.
    pixels = result.image.values;
  }
  // A target's plane is all zero, like a new image, so a short file leaves the rest zero in either.
  const std::size_t expected = pixels.size();
  const std::size_t count = std::min(bytes.size(), expected);
  // An empty input may have a null data pointer, which memcpy does not allow even for a length of
  // zero.
  if (count > 0) std::memcpy(pixels.data(), bytes.data(), count);
  const std::string size = std::to_string(expected);
  // The surplus case takes its length from longerLength, as bytes may hold just one byte of the
  // surplus. A file of exactly the expected size gets no warning.
  if (bytes.size() > expected) {
    result.warnings.push_back(name + " is " + longerLength + ", not " + size + "; only the first " + size +
                              " bytes are used");
  } else if (bytes.size() < expected) {
    result.warnings.push_back(name + " is " + std::to_string(bytes.size()) + " bytes, not " + size +
                              "; the remaining " + std::to_string(expected - bytes.size()) +
                              " bytes of the image stay zero");
  }
  return result;
}


// The sink's image once the decoder went through, or the decoder's error.
template <typename Sink>
ReadResult<GreyImage> DecodeInto(ImageFormat format, std::span<const std::uint8_t> bytes, const std::string& name,
                                 Sink& sink) {
  if (const Status decoded = DecodeSamples(format, bytes, name, sink); !decoded) {
    return AboutFile(decoded.error(), name, format);
  }
  Decoded<GreyImage> result;
  result.format = format;
  // When a GreyTarget took the pixels, the sink's image was never filled and an empty one moves
  // out here.
  result.image = std::move(sink.image);
  return result;
}

// The rest of a raw file whose first bytes `reader` has read into `bytes`.
ReadResult<GreyImage> ReadRawRest(const std::filesystem::path& path, FileReader& reader,
                                  std::vector<std::uint8_t>& bytes, const ReadOptions& options,
                                  GreyTarget* target = nullptr) {
  const std::string name = path.string();
  // Checked before the product below is formed or more is read. DecodeRaw repeats the check and
  // fails on it, so this call with no bytes merely produces the same error text as the memory
  // form.
  if (const Status check = CheckImageSize(options.rawRows, options.rawColumns); !check) {
    return DecodeRaw({}, name, options, {}, target);
  }
  const std::uint64_t expected = static_cast<std::uint64_t>(options.rawRows) * options.rawColumns;
  // One byte more than the image tells a long file from an exact one.
  if (const Status read = reader.ReadUpTo(bytes, expected + 1); !read) return AboutFile(read.error(), name);
  // The fallback wording, kept whenever the true length cannot be learned.
  std::string longerLength = "more than " + std::to_string(expected) + " bytes";
  if (bytes.size() > expected) {
    // The file system knows the length of a regular file only, not of a pipe or a device.
    std::error_code error;
    // The error_code overloads do not throw. If the file vanishes or cannot be queried by now, the
    // read still succeeds with the fallback wording.
    if (std::filesystem::is_regular_file(path, error)) {
      const std::uintmax_t size = std::filesystem::file_size(path, error);
      if (!error) longerLength = std::to_string(size) + " bytes";
    }
  }
  return DecodeRaw(bytes, name, options, longerLength, target);
}

// A grey reading as a view.
ReadResult<ViewImage> AsView(ReadResult<GreyImage> grey) {
  // The error passes on unchanged, with the file name and format it already carries.
  if (!grey) return grey.error();
  Decoded<ViewImage> result;
  result.warnings = std::move(grey->warnings);
  result.format = grey->format;
  result.image.grey = std::move(grey->image);
  return result;
}

}  // namespace

Status ParseRawSize(std::string_view text, ReadOptions& options) {
  const Error refusal = Error::Invalid(std::string(text) + " is not a size: give columns x rows, as 320x240");
  // Splits at the first x only. In "3x4x5" the second part is "4x5", whose x then fails the digit
  // test.
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) return refusal;
  std::int64_t sides[2] = {};  // columns, rows
  const std::string_view parts[2] = {text.substr(0, cross), text.substr(cross + 1)};
  for (int i = 0; i < 2; ++i) {
    // Nine digits hold at most 999999999, so neither the sum below nor the later cast to int can
    // overflow. An empty side, as in "320x", is refused here too.
    if (parts[i].empty() || parts[i].size() > 9) return refusal;
    for (const char digit : parts[i]) {
      if (digit < '0' || digit > '9') return refusal;
      // "320" builds up as 3, 32, 320. Signs and spaces never get this far.
      sides[i] = sides[i] * 10 + (digit - '0');
    }
  }
  // CheckImageSize takes rows first, while the text gives columns first, hence the swapped
  // indices.
  if (const Status check = CheckImageSize(sides[1], sides[0]); !check) return check;
  // Written only once both sides have passed, so a refusal leaves the caller's options as they
  // were.
  options.rawColumns = static_cast<int>(sides[0]);
  options.rawRows = static_cast<int>(sides[1]);
  return {};
}

namespace {

ReadResult<GreyImage> DecodeGrey(std::span<const std::uint8_t> bytes, std::string_view name,
                                 const ReadOptions& options, GreyTarget* target) {
  const std::string fileName(name);
  const Result<ImageFormat> format = ResolveFormat(name, Head(bytes));
  if (!format) return AboutFile(format.error(), name);
  // Raw and PFM need their own answers; every other format states its size and goes through the
  // sink below.
  switch (*format) {
    case ImageFormat::kRaw:
      return DecodeRaw(bytes, fileName, options, std::to_string(bytes.size()) + " bytes", target);
    case ImageFormat::kPfm:
      return AboutFile(Error::Unsupported(fileName + " holds disparities (a PFM file), not an image")
                           .Fault(FileFault::kNotAnImage),
                       name, ImageFormat::kPfm);
    default:
      break;
  }
  GreySink sink(options.maxPixels, target);
  return DecodeInto(*format, bytes, fileName, sink);
}

ReadResult<GreyImage> ReadGrey(const std::filesystem::path& path, const ReadOptions& options, GreyTarget* target) {
  const std::string name = path.string();
  FileReader reader(path);
  std::vector<std::uint8_t> bytes;
  // Reads only enough to tell the format. A raw source may never end, so its length must be
  // bounded by the options before reading on.
  if (const Status read = reader.ReadUpTo(bytes, kSignatureBytes); !read) return AboutFile(read.error(), name);
  const Result<ImageFormat> format = ResolveFormat(name, bytes);
  if (!format) return AboutFile(format.error(), name);
  if (*format != ImageFormat::kRaw) {
    // The same reader goes on: a pipe cannot be read from its start again.
    if (const Status rest = ReadStatedRest(reader, bytes, *format, name); !rest) {
      return AboutFile(rest.error(), name, *format);
    }
    return DecodeGrey(bytes, name, options, target);
  }
  return ReadRawRest(path, reader, bytes, options, target);
}

}  // namespace

ReadResult<GreyImage> DecodeImage(std::span<const std::uint8_t> bytes, std::string_view name,
                                  const ReadOptions& options) {
  return DecodeGrey(bytes, name, options, nullptr);
}

ReadResult<GreyImage> ReadImage(const std::filesystem::path& path, const ReadOptions& options) {
  return ReadGrey(path, options, nullptr);
}

ReadResult<GreyImage> ReadImage(const std::filesystem::path& path, const ReadOptions& options, GreyTarget& target) {
  // Inside, a pointer stands for the target, and null means the read makes its own image.
  return ReadGrey(path, options, &target);
}

ReadResult<ViewImage> DecodeViewImage(std::span<const std::uint8_t> bytes, std::string_view name,
                                      const ReadOptions& options) {
  const std::string fileName(name);
  const Result<ImageFormat> format = ResolveFormat(name, Head(bytes));
  if (!format) return AboutFile(format.error(), name);
  if (*format == ImageFormat::kRaw || *format == ImageFormat::kPfm) {
    // The grey reader's rules and messages for these: raw files and their warnings, PFM refused.
    return AsView(DecodeImage(bytes, name, options));
  }
  ViewSink sink(options.maxPixels);
  if (const Status decoded = DecodeSamples(*format, bytes, fileName, sink); !decoded) {
    return AboutFile(decoded.error(), name, *format);
  }
  sink.Finish();
  Decoded<ViewImage> result;
  result.format = *format;
  result.image = std::move(sink.image);
  return result;
}

ReadResult<ViewImage> ReadViewImage(const std::filesystem::path& path, const ReadOptions& options) {
  const std::string name = path.string();
  FileReader reader(path);
  std::vector<std::uint8_t> bytes;
  if (const Status read = reader.ReadUpTo(bytes, kSignatureBytes); !read) return AboutFile(read.error(), name);
  const Result<ImageFormat> format = ResolveFormat(name, bytes);
  if (!format) return AboutFile(format.error(), name);
  if (*format == ImageFormat::kRaw) {
    // No target is passed, so the grey image comes back filled and AsView can move it into the
    // view.
    return AsView(ReadRawRest(path, reader, bytes, options));
  }
  if (const Status rest = ReadStatedRest(reader, bytes, *format, name); !rest) {
    return AboutFile(rest.error(), name, *format);
  }
  return DecodeViewImage(bytes, name, options);
}

GreyImage GreyOf(const RgbImage& image) {
  GreyImage grey(image.rows, image.columns);
  const std::size_t pixels = image.pixelCount();
  for (std::size_t p = 0; p < pixels; ++p) {
    // Works on samples already brought to 8 bits, three bytes a pixel. Pure green (0, 255, 0)
    // gives (9617 x 255 + 8192) >> 14 = 150.
    grey.values[p] = Luma(image.values[p * 3], image.values[p * 3 + 1], image.values[p * 3 + 2]);
  }
  return grey;
}

ReadResult<GreyImage> DecodeGreyLevels(std::span<const std::uint8_t> bytes, std::string_view name,
                                       const ReadOptions& options) {
  const std::string fileName(name);
  const Result<ImageFormat> format = ResolveFormat(name, Head(bytes));
  if (!format) return AboutFile(format.error(), name);
  // kPnm stands for PGM and PPM alike, so a PPM passes this test and is refused later by
  // LevelsSink for its three channels.
  if (*format != ImageFormat::kPng && *format != ImageFormat::kPnm) {
    const std::string what = *format == ImageFormat::kRaw
                                 ? "no image file that states its size"
                                 : "a " + std::string(FormatName(*format)) + " file";
    return AboutFile(Error::Unsupported(fileName + ": a ground truth of grey levels is an 8-bit grey PNG or PGM file; "
                                            "this one is " + what)
                         .Fault(FileFault::kNotGreyLevels),
                     name, *format);
  }
  LevelsSink sink(options.maxPixels);
  return DecodeInto(*format, bytes, fileName, sink);
}

ReadResult<GreyImage> ReadGreyLevels(const std::filesystem::path& path) {
  // Only PNG and PGM hold levels: anything else is refused from its first bytes.
  const Result<HeadedFile> file = ReadHeadedFile(path, [](ImageFormat format) {
    return format == ImageFormat::kPng || format == ImageFormat::kPnm;
  });
  if (!file) return AboutFile(file.error(), path.string());
  // Default options apply, so the pixel limit is kMaxImagePixels. Depth and channels are still
  // unchecked at this point; LevelsSink judges them from the header.
  return DecodeGreyLevels(file->bytes, path.string());
}

}  // namespace vora::imageio
