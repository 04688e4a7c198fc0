// SPDX-License-Identifier: Apache-2.0
#include "imaging/plane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "tests/common/test_images.h"

namespace vora {
namespace {

// Every byte of the store gets a value that tells its plane and position apart from its neighbours'.
void FillDistinct(PlaneStore& store) {
  // Stepping by 7, an odd number, gives 256 different values to the 256 bytes of a row, and i /
  // 65536 adds one per plane, so the first pixels of the four planes read 0, 1, 2 and 3.
  for (std::size_t i = 0; i < PlaneStore::kBytes; ++i)
    store.bytes()[i] = static_cast<std::uint8_t>(i * 7 + i / 65536);
}

// The left plane is the second of the store's four, so the offsets run from -PLANE_BYTES to 3 *
// PLANE_BYTES - 1, and both ends are tried here. Offset -1 is store byte 65535, the right plane's
// row 255, column 255.
TEST(PlaneStoreTest, FlatOffsetsFromTheLeftPlaneReachItsNeighbours) {
  PlaneStore store;
  FillDistinct(store);
  struct Case {
    const char* name;
    int offset;
    PlaneStore::Plane plane;
    int row;
    int column;
  };
  const Case cases[] = {
      {"one before the left plane: last pixel of the right plane", -1, PlaneStore::kRight, 255, 255},
      {"a whole plane before: first pixel of the right plane", -PLANE_BYTES, PlaneStore::kRight, 0, 0},
      {"first pixel of the left plane", 0, PlaneStore::kLeft, 0, 0},
      {"row 1 starts at byte 256", 256, PlaneStore::kLeft, 1, 0},
      {"one past the left plane: first pixel of the disparity plane", PLANE_BYTES, PlaneStore::kDisparity, 0,
       0},
      {"32 past the left plane: disparity row 0, column 31", PLANE_BYTES + 31, PlaneStore::kDisparity, 0, 31},
      {"last byte of the store: last ivr pixel", 3 * PLANE_BYTES - 1, PlaneStore::kIvr, 255, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.FromLeft(c.offset),
              test_support::PixelAt(std::as_const(store).plane(c.plane), c.row, c.column))
        << c.name;
  }
}

// Compares addresses, not contents: padding between planes or a changed order fails here even
// where the bytes happen to agree.
TEST(PlaneStoreTest, PlanesLieBackToBackInOrder) {
  PlaneStore store;
  EXPECT_EQ(store.right().data(), store.bytes().data());
  EXPECT_EQ(store.left().data(), store.bytes().data() + PLANE_BYTES);
  EXPECT_EQ(store.disparity().data(), store.bytes().data() + 2 * PLANE_BYTES);
  EXPECT_EQ(store.ivr().data(), store.bytes().data() + 3 * PLANE_BYTES);
}

TEST(PlaneStoreTest, NewStoreAndNewPlaneAreAllZero) {
  // Declared without braces, so the store has to zero itself; the ImagePlane below is
  // value-initialised by its braces.
  const PlaneStore store;
  for (const std::uint8_t byte : store.bytes()) ASSERT_EQ(byte, 0);
  const ImagePlane plane{};
  for (const std::uint8_t byte : plane) ASSERT_EQ(byte, 0);
}

}  // namespace
}  // namespace vora
