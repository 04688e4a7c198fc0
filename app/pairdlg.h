// SPDX-License-Identifier: Apache-2.0
// CPairDlg: the dialog of 论文 → 打开立体图像对…, made with Qt's layouts (no dialog template): the right and
// the left image (each a path box with a 浏览… button, and a drop target), the block size (default 16),
// the search range (default 32, up to the engine's limit), the reference image (右 / 左), a line that
// shows each picked file's size and format as soon as it is picked, and a line for refusals; then the
// method (block or sgm), the preset for sgm and, under 更多选项, every other option of the matcher and the
// memory limit (app/matcher_options.h). The matcher's choice is remembered in the settings under
// "PairDialog/" (Method, Preset, as the boxes' indices; the rest as CMatcherOptions keeps them) and shown
// again by the next dialog. OK refuses the matcher's options in the program's words (MatchingProblemText)
// and a run above the memory limit (MemoryLimitProblem).
//
// An image is read when it is picked (浏览…, a drop, or a path typed and left), and again at OK when its
// path has changed since, always on a worker (app/file_probes.h): the window keeps answering while a
// slow file is read, its side's line says so, and a newer pick drops an older read's answer. OK and
// 预览… pressed while a read of the current picks runs take effect when it ends (unless a newer pick
// comes first). OK accepts only two readable images of the same size and parameters the engine takes
// for that size; otherwise the refusal shows in the dialog, which stays open. After acceptance
// TakeChoice hands over the images as read, so the run uses exactly what the dialog showed. Two files
// to read together (a drop of two, a pair offered, OK or 预览… with both paths changed) are decoded at
// once into one store (imageio/read_pair.h), which the run then takes as it is. The dialog
// may be closed or destroyed while a read runs: its answer is then dropped.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>

#include "app/file_probes.h"
#include "app/image_files.h"
#include "app/pair_preview.h"
#include "app/recent_pairs.h"
#include "app/stereo_run.h"

class CMatcherOptions;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CPairDlg : public QDialog {
 public:
  explicit CPairDlg(QWidget* parent = nullptr);
  ~CPairDlg() override;

  // Fills both path boxes and reads the files, as a drop of two files does.
  void SetPaths(const QString& right, const QString& left);
  // The last accepted pair, kept in the settings under "Pair/": its paths (read again, when both files
  // are still there, which is asked on a worker: the boxes are filled in when the answer comes, unless
  // the user has typed in them by then) and its block size, range and reference. RememberChoice keeps
  // this dialog's.
  void OfferLastPair();
  void RememberChoice() const;
  // Fills in a pair's settings and, when given, its paths (the files are read): a recent pair reopened.
  void OfferPair(const RecentPair& pair);
  // The paths as read and the block size, range and reference the dialog shows.
  RecentPair Chosen() const;
  // The choice of an accepted dialog; the images are moved out.
  PairChoice TakeChoice();

  // The controls, for tests and for the keyboard.
  QLineEdit* pathBox(int side) const { return m_sides[std::size_t(side)].path; }
  QPushButton* browseButton(int side) const { return m_sides[std::size_t(side)].browse; }
  QSpinBox* blockSizeBox() const { return m_blockSize; }
  QSpinBox* rangeBox() const { return m_range; }
  QComboBox* referenceBox() const { return m_reference; }
  // The matcher: method (0 block, 1 sgm), preset (0 none, 1 fast, 2 accurate), and under 更多选项 every
  // other option (app/matcher_options.h).
  QComboBox* methodBox() const { return m_method; }
  QComboBox* presetBox() const { return m_preset; }
  QPushButton* moreButton() const { return m_moreButton; }
  CMatcherOptions* moreOptions() const { return m_more; }
  QComboBox* costBox() const;
  QComboBox* leftRightBox() const;
  QCheckBox* fillBox() const;
  // The matcher the controls show (the block size, range and reference are PairChoice's own).
  vora::StereoOptions Matcher() const;
  QLabel* infoLine() const { return m_info; }
  QLabel* problemLine() const { return m_problem; }
  QPushButton* okButton() const { return m_ok; }
  // 交换左右图像: the right image becomes the left and the left the right, as read.
  QPushButton* swapButton() const { return m_swap; }
  void SwapImages();
  // Whether a read of a path the boxes show, or the look for the last pair's files, is running.
  bool Probing() const;
  FileProbes& probes() { return m_probes; }
  // 预览…: the two images as read, in a window of their own (app/pair_preview.h), or the refusal that
  // OK would give for the images (none picked, unreadable, sizes differ). Opened again, the window
  // shows the images picked by then. previewWindow() is null until it is first opened.
  QPushButton* previewButton() const { return m_previewButton; }
  CPairPreview* previewWindow() const { return m_preview; }
  void OpenPreview();

  static constexpr int kRight = 0;
  static constexpr int kLeft = 1;

  void accept() override;
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Side {
    QLineEdit* path = nullptr;
    QPushButton* browse = nullptr;
    QString readPath;  // the path last read or being read, whose outcome is below
    LoadOutcome outcome;
    FileProbes::Ticket probe = 0;  // the read of readPath while it runs
  };

  void ReadSide(int side);  // starts reading the path box's file unless it was read already
  void ReadSides();         // both, into one store where both need reading
  bool NeedsReading(int side) const;
  void StartRead(int side, const QString& path, std::shared_ptr<vora::imageio::PairStore> pair);
  void SideRead(FileProbes::Ticket ticket, LoadOutcome outcome);
  void ReadsEnded();  // OK or 预览… pressed meanwhile, done now
  void ShowInfo();
  void Refuse(const QString& text);
  QString Problem();  // empty when OK may accept
  QString ImagesProblem();  // the part of Problem about the two images

  std::array<Side, 2> m_sides;
  QSpinBox* m_blockSize = nullptr;
  QSpinBox* m_range = nullptr;
  QComboBox* m_reference = nullptr;
  QComboBox* m_method = nullptr;
  QComboBox* m_preset = nullptr;
  QPushButton* m_moreButton = nullptr;
  CMatcherOptions* m_more = nullptr;

  vora::StereoOptions Base() const;  // the range, the reference, the method and the preset
  void ShowMethod();           // enables what the method takes
  void RememberMatcher() const;  // the settings, for the next dialog
  QLabel* m_info = nullptr;
  QLabel* m_problem = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_swap = nullptr;
  QPushButton* m_previewButton = nullptr;
  QPointer<CPairPreview> m_preview;
  // OK or 预览… pressed while a read ran, to be done when the reads end.
  bool m_acceptPending = false;
  bool m_previewPending = false;
  FileProbes::Ticket m_offerProbe = 0;  // the look for the last pair's files
  FileProbes m_probes{this};
};
