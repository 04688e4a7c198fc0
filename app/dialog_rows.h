// The rows the program's own dialogs (the pair and the ground truth) are made of, each made once: a path
// box with its 浏览… button, the line that tells why OK was refused, and the OK and Cancel buttons.
#pragma once

class QDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A row "label [path box][浏览…]" on form. 浏览… asks the prompt service for a file (title and filter as
// UTF-8), puts the choice in the box and emits the box's editingFinished, as typing it would. The button,
// when asked for, is given back in *browse.
QLineEdit* AddPathRow(QDialog* dialog, QFormLayout* form, const char* label, const char* title,
                      const char* filter, QPushButton** browse = nullptr);

// The line for refusals, hidden until one is shown, at the end of layout.
QLabel* AddProblemLine(QDialog* dialog, QVBoxLayout* layout);

// 确定 (the default button, which runs accept()) and 取消 (reject()) at the end of layout; gives back OK.
QPushButton* AddOkCancel(QDialog* dialog, QVBoxLayout* layout);
