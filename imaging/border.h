// SPDX-License-Identifier: Apache-2.0
// Border extension: an image copied into a larger matrix whose margin repeats the image's edge pixels.
//
// For a source of R rows and C columns and a border W, the padded matrix has R + 2W rows and C + 2W
// columns and holds padded(r, c) = source(clamp(r - W, 0, R - 1), clamp(c - W, 0, C - 1)): the source
// in rows and columns W.., the four corners filled with the source corners, the edges with the source's
// first or last row or column. Values are copied unchanged, whatever they are.
//
// The search does not make these matrices: it reads the images clamped to their edges, which gives the
// same values without (R + 2W) x (C + 2W) integers per image. They serve callers that hold padded
// matrices (SearchDisparities takes them, the literal reference makes them).
#pragma once

#include "imaging/int_matrix.h"

namespace vora {

// Writes every element of `padded` from the first `rows` x `columns` elements of `source`.
// Preconditions (checked: std::invalid_argument, nothing written): rows >= 1, columns >= 1,
// border >= 0, source at least rows x columns, padded exactly (rows + 2 border) x (columns + 2 border).
// Example: source rows (1 2 3) and (4 5 6), border 2, gives 6 x 7 rows "1 1 1 2 3 3 3" three times,
// then "4 4 4 5 6 6 6" three times.
void ExtendBorder(const IntMatrix& source, IntMatrix& padded, int rows, int columns, int border);

}  // namespace vora
