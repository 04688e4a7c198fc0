// SPDX-License-Identifier: Apache-2.0
#include "imageio/jpeg_codec.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/image.h"

namespace vora::imageio {
namespace {

// Progressive files can hold any number of scans, each a pass over the whole image: a small file could
// keep the decoder busy for minutes. No real encoder writes more than a few dozen.
constexpr int kMaxScans = 500;

// libjpeg reports errors by longjmp, which skips C++ destructors: every object with one lives here, in
// the caller's frame, and the function that calls setjmp holds only plain values.
struct DecodeState {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  bool created = false;
  bool truncated = false;
  bool tooManyScans = false;
  char libjpegMessage[JMSG_LENGTH_MAX] = {};
  std::optional<Error> problem;
  std::vector<JSAMPLE> row;
  std::vector<std::uint16_t> samples;
};

DecodeState& StateOf(j_common_ptr info) { return *static_cast<DecodeState*>(info->client_data); }

[[noreturn]] void OnError(j_common_ptr info) {
  DecodeState& state = StateOf(info);
  info->err->format_message(info, state.libjpegMessage);
  std::longjmp(state.jump, 1);
}

// Level -1 is a warning: libjpeg would go on and hand out an image with grey or repeated parts.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  DecodeState& state = StateOf(info);
  state.truncated = info->err->msg_code == JWRN_JPEG_EOF;
  info->err->format_message(info, state.libjpegMessage);
  std::longjmp(state.jump, 1);
}

void OnProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (!decompress->progressive_mode || decompress->input_scan_number <= kMaxScans) return;
  DecodeState& state = StateOf(info);
  state.tooManyScans = true;  // the message is made outside libjpeg's frames: it allocates
  std::longjmp(state.jump, 1);
}

// False when decoding stopped; the reason is in state.
bool Decode(std::span<const std::uint8_t> bytes, DecodeState& state, SampleSink& sink) {
  jpeg_decompress_struct& info = state.info;
  info.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = OnError;
  state.errors.emit_message = OnMessage;
  info.client_data = &state;
  if (setjmp(state.jump)) return false;
  jpeg_create_decompress(&info);
  state.created = true;
  state.progress.progress_monitor = OnProgress;
  info.progress = &state.progress;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (const Status check = CheckStatedSize(info.image_height, info.image_width); !check) {
    state.problem = check.error();
    return false;
  }

  SampleLayout layout;
  layout.rows = static_cast<int>(info.image_height);
  layout.columns = static_cast<int>(info.image_width);
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      layout.channels = 1;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      info.out_color_space = JCS_RGB;
      layout.channels = 3;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      state.problem = Error::Unsupported("a CMYK JPEG image, which Vora does not read; give a grey or colour one");
      return false;
    default:
      state.problem = Error::Unsupported("a JPEG image in a colour space Vora does not know");
      return false;
  }
  info.dct_method = JDCT_ISLOW;
  if (const Status begun = sink.Begin(layout); !begun) {
    state.problem = begun.error();
    return false;
  }

  jpeg_start_decompress(&info);
  const std::size_t count = static_cast<std::size_t>(info.output_width) * info.output_components;
  state.row.resize(count);
  state.samples.resize(count);
  while (info.output_scanline < info.output_height) {
    const int r = static_cast<int>(info.output_scanline);
    if (std::uint8_t* direct = layout.channels == 1 ? sink.DirectGreyRow(r) : nullptr) {
      JSAMPROW rows[1] = {direct};  // grey, 8 bits: straight where the sink keeps the row
      jpeg_read_scanlines(&info, rows, 1);
      continue;
    }
    JSAMPROW rows[1] = {state.row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    std::copy(state.row.begin(), state.row.end(), state.samples.begin());
    sink.Row(r, state.samples.data());
  }
  jpeg_finish_decompress(&info);  // reads to the end marker: damage after the last row shows too
  return true;
}

}  // namespace

Status DecodeJpeg(std::span<const std::uint8_t> bytes, const std::string& name, SampleSink& sink) {
  DecodeState state;
  bool decoded = false;
  try {
    decoded = Decode(bytes, state, sink);
  } catch (const std::bad_alloc&) {
    state.problem = Error::TooLarge("not enough memory to read it").Fault(FileFault::kOutOfMemory);
  }
  if (state.created) jpeg_destroy_decompress(&state.info);
  if (decoded) return {};
  if (state.truncated) return Error::Corrupt(name + " is a truncated JPEG file").Fault(FileFault::kTruncated);
  if (state.tooManyScans) {
    return Error::Unsupported(name + ": a progressive JPEG file of more than " + std::to_string(kMaxScans) + " scans");
  }
  if (state.problem) return state.problem->Prefixed(name + ": ");
  return Error::Corrupt(name + " is a corrupt or unsupported JPEG file (" + state.libjpegMessage + ")")
      .Fault(FileFault::kCorruptOrUnsupported, state.libjpegMessage);
}

}  // namespace vora::imageio
