// SPDX-License-Identifier: Apache-2.0
// CMatcherOptions: the pair dialog's 更多选项, every option of the matcher that vora-cli and Python take
// beside the method and the preset (docs/matching.md), in three groups:
//   代价与搜索          --min-disparity, --cost, --sobel-cap, --census, --refine-blocks
//   半全局匹配 (sgm)    --p1, --p2, --adaptive-p2, --paths, --uniqueness, --sub-pixel
//   检查与滤波          --left-right-check, --left-right-tolerance, --median, --speckle-size,
//                      --speckle-range, --fill background
// and the memory limit (--memory-limit, in GiB). A choice left at 默认 takes the default of the method,
// the preset and the cost (imaging/matching.h), which the box names: "默认（10）". The semi-global group
// is enabled with sgm only and applies only then, the block refinement with the block method only; the
// Sobel cap, the census window, the tolerance and the
// speckle range are enabled when the cost, the check or the filter they refine is on. Every choice is
// remembered in the settings under "PairDialog/" and shown again by the next dialog.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "imaging/matching.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

class CMatcherOptions : public QWidget {
 public:
  explicit CMatcherOptions(QWidget* parent = nullptr);

  // `base` (the method and the preset already applied) with the choices made here.
  vora::StereoOptions Apply(vora::StereoOptions base) const;
  // Enables what `base`'s method takes and names the defaults the choices at 默认 stand for.
  void Show(const vora::StereoOptions& base);
  std::uint64_t MemoryLimit() const;
  void Remember() const;
  // Runs `changed` whenever a choice changes.
  void OnChange(const std::function<void()>& changed);

  // The controls, for tests. Boxes of 默认 / 开 / 关 have them at indices 0, 1, 2; the cost box 默认,
  // sad, sobel, census; the census box 默认, 5x5, 9x7; the paths box 默认, 8, 5. A spin box at its
  // minimum shows 默认.
  QSpinBox* minDisparityBox() const { return m_minDisparity; }
  QComboBox* costBox() const { return m_cost; }
  QSpinBox* sobelCapBox() const { return m_sobelCap; }
  QComboBox* censusBox() const { return m_census; }
  QComboBox* refineBlocksBox() const { return m_refineBlocks; }
  QSpinBox* p1Box() const { return m_p1; }
  QSpinBox* p2Box() const { return m_p2; }
  QCheckBox* adaptiveP2Box() const { return m_adaptiveP2; }
  QComboBox* pathsBox() const { return m_paths; }
  QSpinBox* uniquenessBox() const { return m_uniqueness; }
  QComboBox* subPixelBox() const { return m_subPixel; }
  QComboBox* leftRightBox() const { return m_leftRight; }
  QSpinBox* toleranceBox() const { return m_tolerance; }
  QComboBox* medianBox() const { return m_median; }
  QSpinBox* speckleSizeBox() const { return m_speckleSize; }
  QSpinBox* speckleRangeBox() const { return m_speckleRange; }
  QCheckBox* fillBox() const { return m_fill; }
  QDoubleSpinBox* memoryLimitBox() const { return m_memoryLimit; }
  QWidget* sgmGroup() const { return m_sgmGroup; }

 private:
  QSpinBox* m_minDisparity = nullptr;
  QComboBox* m_cost = nullptr;
  QSpinBox* m_sobelCap = nullptr;
  QComboBox* m_census = nullptr;
  QComboBox* m_refineBlocks = nullptr;
  QSpinBox* m_p1 = nullptr;
  QSpinBox* m_p2 = nullptr;
  QCheckBox* m_adaptiveP2 = nullptr;
  QComboBox* m_paths = nullptr;
  QSpinBox* m_uniqueness = nullptr;
  QComboBox* m_subPixel = nullptr;
  QComboBox* m_leftRight = nullptr;
  QSpinBox* m_tolerance = nullptr;
  QComboBox* m_median = nullptr;
  QSpinBox* m_speckleSize = nullptr;
  QSpinBox* m_speckleRange = nullptr;
  QCheckBox* m_fill = nullptr;
  QDoubleSpinBox* m_memoryLimit = nullptr;
  QWidget* m_sgmGroup = nullptr;
};
