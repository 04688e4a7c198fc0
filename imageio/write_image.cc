// SPDX-License-Identifier: Apache-2.0
#include "imageio/write_image.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "imageio/file_bytes.h"
#include "imageio/pfm_codec.h"
#include "imageio/png_encoder.h"
#include "imageio/pnm_codec.h"

namespace vora::imageio {
namespace {

// Runs `encode` unless the image's size is refused; running out of memory becomes an error.
template <typename Image, typename Encode>
Encoded EncodeChecked(const Image& image, Encode encode) {
  // Checked before encode runs, so the encoders neither allocate for nor index into an image of a
  // refused size.
  if (const Status check = CheckImageSize(image.rows, image.columns); !check) return check.error();
  try {
    EncodedFile encoded;
    if (const Status made = encode(encoded); !made) return made.error();
    return encoded;
  } catch (const std::bad_alloc&) {
    return Error::TooLarge("not enough memory for the file");
  }
}

// The encoding is complete in memory before the path is touched, so a failed encoding leaves a
// file already there as it was. Encoding errors gain the "cannot write" prefix here, while those
// of WriteWholeFile keep their own message. Both go through AboutFile with the path.
WriteResult Write(const std::filesystem::path& path, const Encoded& encoded) {
  if (!encoded) return AboutFile(encoded.error().Prefixed("cannot write " + path.string() + ": "), path.string());
  if (const Status written = WriteWholeFile(path, encoded->bytes); !written) {
    return AboutFile(written.error(), path.string());
  }
  return WrittenFile{encoded->unstoredPixels};
}

// The stored KITTI value of a disparity: 0 when it cannot be stored.
std::uint16_t KittiValue(float disparity) {
  // The upper bound is exclusive because 256 x 256 = 65536 no longer fits in 16 bits.
  if (!(disparity >= 0.0f && disparity < 256.0f)) return 0;  // NaN fails both tests
  const long value = std::lround(static_cast<double>(disparity) * 256.0);
  // Zero is kept for "no value", so a disparity of 0, or one that rounds to 0, is stored as 1. At
  // the top, 255.999 x 256 rounds to 65536 and is held at 65535. In between, 1.5 becomes 384.
  return static_cast<std::uint16_t>(std::clamp<long>(value, 1, 65535));
}

}  // namespace

Encoded EncodeGreyPng(const GreyImage& image) { return EncodeGreyImage(image, ImageFormat::kPng); }

Encoded EncodeRgbPng(const RgbImage& image) {
  return EncodeChecked(image, [&image](EncodedFile& encoded) {
    // Three channels of 8 bits each.
    return EncodePng({image.values.data(), image.rows, image.columns, 3, 8}, encoded.bytes);
  });
}

Encoded EncodeGreyPgm(const GreyImage& image) {
  return EncodeChecked(image, [&image](EncodedFile& encoded) {
    encoded.bytes = PgmFileBytes(image);
    return Status();
  });
}

Encoded EncodePfm(const DisparityImage& image) {
  return EncodeChecked(image, [&image](EncodedFile& encoded) {
    encoded.bytes = PfmFileBytes(image);
    return Status();
  });
}

Encoded EncodeKittiPng(const DisparityImage& image) {
  return EncodeChecked(image, [&image](EncodedFile& encoded) {
    // Allocated inside the lambda so that running out of memory here becomes an error through
    // EncodeChecked.
    std::vector<std::uint8_t> samples(image.values.size() * 2);  // big-endian, PNG's order
    for (std::size_t i = 0; i < image.values.size(); ++i) {
      // Zero comes back only for NaN, negative values and values from 256 up, infinity included,
      // so the finite ones among these are the losses counted below.
      const std::uint16_t value = KittiValue(image.values[i]);
      // A pixel without a value (NaN, an infinity) is written as one: only lost values are counted.
      if (value == 0 && std::isfinite(image.values[i])) ++encoded.unstoredPixels;
      // High byte first: 384 is written as 1, then 128.
      samples[2 * i] = static_cast<std::uint8_t>(value >> 8);
      samples[2 * i + 1] = static_cast<std::uint8_t>(value & 0xFF);
    }
    // One channel of 16 bits, so each pixel takes two bytes of samples.
    return EncodePng({samples.data(), image.rows, image.columns, 1, 16}, encoded.bytes);
  });
}

Encoded EncodeGreyImage(const GreyImage& image, ImageFormat format) {
  // GreyPixels only points at the image's values, so raw and PNG encoding need no extra copy of
  // the image.
  return EncodeGreyImage(GreyPixels{image.values.data(), image.rows, image.columns}, format);
}

Encoded EncodeGreyImage(GreyPixels pixels, ImageFormat format) {
  // Computed before any size check, but used only in branches where CheckImageSize has already
  // accepted the dimensions.
  const std::size_t count = static_cast<std::size_t>(pixels.rows) * static_cast<std::size_t>(pixels.columns);
  switch (format) {
    case ImageFormat::kRaw:
      return EncodeChecked(pixels, [&](EncodedFile& encoded) {
        // A raw file is the pixels alone, row after row with no header, so its dimensions are not
        // recorded in it.
        encoded.bytes.assign(pixels.data, pixels.data + count);
        return Status();
      });
    case ImageFormat::kPng:
      return EncodeChecked(pixels, [&pixels](EncodedFile& encoded) {
        return EncodePng({pixels.data, pixels.rows, pixels.columns, 1, 8}, encoded.bytes);
      });
    case ImageFormat::kPnm: {
      // PGM results are small in practice; its writer takes an image.
      if (const Status check = CheckImageSize(pixels.rows, pixels.columns); !check) return check.error();
      // EncodeGreyPgm checks the size once more, but the check above has to come first because
      // this copy is allocated before that call.
      GreyImage image(pixels.rows, pixels.columns);
      std::copy(pixels.data, pixels.data + count, image.values.begin());
      return EncodeGreyPgm(image);
    }
    case ImageFormat::kJpeg: return Error::Unsupported("Vora writes no JPEG files");
    case ImageFormat::kPfm: return Error::Unsupported("PFM files hold disparities, not grey images");
  }
  // Each listed format returns from the switch, so only a value outside them arrives here.
  return Error::Unsupported("unknown format");
}

Encoded EncodeRgbPpm(const RgbImage& image) {
  return EncodeChecked(image, [&image](EncodedFile& encoded) {
    encoded.bytes = PpmFileBytes(image);
    return Status();
  });
}

// Only PNG and PNM carry colour here. The other formats are refused before any encoding starts,
// each with its own reason.
Encoded EncodeRgbImage(const RgbImage& image, ImageFormat format) {
  switch (format) {
    case ImageFormat::kRaw: return Error::Unsupported("raw files hold grey images, not colour ones");
    case ImageFormat::kPng: return EncodeRgbPng(image);
    case ImageFormat::kPnm: return EncodeRgbPpm(image);
    case ImageFormat::kJpeg: return Error::Unsupported("Vora writes no JPEG files");
    case ImageFormat::kPfm: return Error::Unsupported("PFM files hold disparities, not colour images");
  }
  return Error::Unsupported("unknown format");
}

WriteResult WriteGreyPng(const std::filesystem::path& path, const GreyImage& image) {
  return Write(path, EncodeGreyPng(image));
}
WriteResult WriteRgbPng(const std::filesystem::path& path, const RgbImage& image) {
  return Write(path, EncodeRgbPng(image));
}
WriteResult WriteGreyPgm(const std::filesystem::path& path, const GreyImage& image) {
  return Write(path, EncodeGreyPgm(image));
}
WriteResult WritePfm(const std::filesystem::path& path, const DisparityImage& image) {
  return Write(path, EncodePfm(image));
}
// Disparities that could not be stored do not fail the write. Their count comes back in the
// WrittenFile, and the caller has to look at it to notice the loss.
WriteResult WriteKittiPng(const std::filesystem::path& path, const DisparityImage& image) {
  return Write(path, EncodeKittiPng(image));
}
// A format that EncodeGreyImage refuses, such as JPEG, comes back as an error about this path, and
// no file is written.
WriteResult WriteGreyImage(const std::filesystem::path& path, const GreyImage& image, ImageFormat format) {
  return Write(path, EncodeGreyImage(image, format));
}

}  // namespace vora::imageio
