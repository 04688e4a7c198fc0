// SPDX-License-Identifier: Apache-2.0
// The rows the program's own dialogs (the pair and the ground truth) are made of, each made once: a path
// box with its 浏览… button, the line that tells why OK was refused, and the OK and Cancel buttons.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

class QComboBox;
class QDialog;
class QWidget;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The folder where the user last chose a file of a kind, kept in the settings under "Folders/<kind>", so
// that every file dialog of that kind starts there (the left image's 浏览… where the right image was
// picked); empty until a file of that kind has been chosen. The kinds:
inline constexpr char kImageFolder[] = "images";        // the pair's images, the original intermediate view
inline constexpr char kTruthFolder[] = "truth";         // ground truths
inline constexpr char kMaskFolder[] = "masks";
inline constexpr char kCalibrationFolder[] = "calibration";
inline constexpr char kExportFolder[] = "exports";      // every export and saved file
QString RememberedFolder(const char* kind);
void RememberFolder(const char* kind, const QString& chosenFile);

// A row "label [path box][浏览…]" on form. 浏览… asks the prompt service for a file (title and filter as
// UTF-8), starting at the box's path or, for an empty box, at the folder remembered for `folderKind`;
// puts the choice in the box, remembers its folder and emits the box's editingFinished, as typing it
// would. The button, when asked for, is given back in *browse.
QLineEdit* AddPathRow(QDialog* dialog, QFormLayout* form, const char* label, const char* title,
                      const char* filter, QPushButton** browse = nullptr, const char* folderKind = nullptr);

// A row a control on form, each with its label (UTF-8) as the control's buddy.
void AddLabelledRows(QWidget* parent, QFormLayout* form, std::initializer_list<std::pair<const char*, QWidget*>> rows);

// A box of `texts` showing the index remembered in the settings under `key` (0 when none is, or when it
// is out of the box's range).
QComboBox* RememberedChoices(QWidget* parent, const QStringList& texts, const char* key);
// The same of UTF-8 texts.
QComboBox* RememberedChoices(QWidget* parent, std::initializer_list<const char*> texts, const char* key);

// The line for refusals, hidden until one is shown, at the end of layout.
QLabel* AddProblemLine(QDialog* dialog, QVBoxLayout* layout);

// 确定 (the default button, which runs accept()) and 取消 (reject()) at the end of layout; gives back OK.
QPushButton* AddOkCancel(QDialog* dialog, QVBoxLayout* layout);
