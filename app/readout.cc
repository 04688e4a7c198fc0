// SPDX-License-Identifier: Apache-2.0
#include "app/readout.h"

#include "app/messages.h"

// Fills the pixel text with the position and the four grey levels in array order, then appends the
// block part only when readout.block holds a value.
QString ReadoutText(const Readout& readout) {
  QString text = msg::Text(msg::kReadoutPixel)
                     .arg(readout.x)
                     .arg(readout.y)
                     .arg(readout.grey[0])
                     .arg(readout.grey[1])
                     .arg(readout.grey[2])
                     .arg(readout.grey[3]);
  if (readout.block)
    text += msg::Text(msg::kReadoutBlock).arg(readout.block->column).arg(readout.block->row).arg(readout.block->disparity);
  return text;
}
