// SPDX-License-Identifier: Apache-2.0
// CPairPreview: a window that shows a pair before it is estimated, so that the user can judge its
// rectification: either the red-cyan anaglyph (imaging/anaglyph.h: red from the left image, green and
// blue from the right) or both images over each other, the left image left of a vertical divider and
// the right image right of it, the divider following the mouse while a button is held. The images are
// shown at 100 % in a scroll area.
#pragma once

#include <QDialog>
#include <QImage>

#include "imaging/image.h"

class QComboBox;
class PreviewCanvas;

class CPairPreview : public QDialog {
 public:
  explicit CPairPreview(QWidget* parent = nullptr);

  enum Mode { kAnaglyph = 0, kDivider = 1 };
  // Precondition: two images of one size (the pair dialog checks it).
  void SetImages(const vora::GreyImage& left, const vora::GreyImage& right);

  QComboBox* modeBox() const { return m_mode; }
  Mode mode() const;
  // The divider's column: pixels left of it show the left image.
  int divider() const;
  void SetDivider(int column);
  // The widget that paints the pair and takes the mouse.
  QWidget* canvas() const;
  // What the canvas shows now, at 100 %.
  QImage Rendered() const;

 private:
  QComboBox* m_mode = nullptr;
  PreviewCanvas* m_canvas = nullptr;
};
