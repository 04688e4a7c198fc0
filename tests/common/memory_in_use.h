// SPDX-License-Identifier: Apache-2.0
// What the process holds right now, for tests that repeat an operation many times and expect the
// process to hold no more at the end than after the first few runs.
//
// HeapBytesInUse: bytes the allocator has handed out and not had back (glibc's count, or the address
// sanitizer's under it). Memory freed but kept by the allocator, or held in the sanitizer's quarantine,
// does not count, so a leak shows and a cache that stops growing does not.
// ResidentBytes: the resident set, from /proc/self/statm. Under the address sanitizer it also grows
// with the quarantine of freed blocks (up to 256 MiB), so it tells a leak only without the sanitizer.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define VORA_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORA_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef VORA_TEST_UNDER_ASAN
#define VORA_TEST_UNDER_ASAN 0
#endif

#if VORA_TEST_UNDER_ASAN
// From the sanitizer's runtime; declared here because GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vora::test_support {

inline constexpr bool kUnderAddressSanitizer = VORA_TEST_UNDER_ASAN != 0;

inline std::size_t HeapBytesInUse() {
#if VORA_TEST_UNDER_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks, and the large ones mapped on their own
#endif
}

inline std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t totalPages = 0;
  std::size_t residentPages = 0;
  statm >> totalPages >> residentPages;
  return residentPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace vora::test_support
