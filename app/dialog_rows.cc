// SPDX-License-Identifier: Apache-2.0
#include "app/dialog_rows.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/framework/prompts.h"
#include "app/messages.h"

namespace {

// Builds the common parts of the dialogs and keeps what they remember between runs in QSettings. A
// path row ties a box, a file dialog and a remembered folder together: the folder is read when the
// box is empty and written after each choice. Widgets get the dialog or the given parent as their
// parent, which deletes them, so the pointers returned are for use and not for deletion.
QString FolderKey(const char* kind) { return QStringLiteral("Folders/") + QLatin1String(kind); }

}  // namespace

QString RememberedFolder(const char* kind) {
  const QString folder = QSettings().value(FolderKey(kind)).toString();
  return QFileInfo(folder).isDir() ? folder : QString();  // a folder that has gone is no start
}

void RememberFolder(const char* kind, const QString& chosenFile) {
  // Keeps the folder without the file name: "/data/set1/left.png" is stored as "/data/set1".
  QSettings().setValue(FolderKey(kind), QFileInfo(chosenFile).absolutePath());
}

QLineEdit* AddPathRow(QDialog* dialog, QFormLayout* form, const char* label, const char* title,
                      const char* filter, QPushButton** browse, const char* folderKind) {
  auto* box = new QLineEdit(dialog);
  box->setMinimumWidth(dialog->fontMetrics().averageCharWidth() * 48);
  auto* button = new QPushButton(msg::Text(msg::kBrowse), dialog);
  button->setAutoDefault(false);  // Enter in the dialog presses OK, never 浏览…
  // The lambda keeps the bare char pointers and reads them at each click, so title, filter and
  // folderKind must outlive the dialog, as string constants do.
  QObject::connect(button, &QPushButton::clicked, dialog, [dialog, box, title, filter, folderKind] {
    fw::FileDialogRequest request;
    request.open = true;
    request.title = msg::Text(title);
    request.filter = msg::Text(filter);
    request.initialPath = box->text();
    if (request.initialPath.isEmpty() && folderKind != nullptr) request.initialPath = RememberedFolder(folderKind);
    if (const std::optional<QString> chosen = fw::Prompts().ChooseFile(dialog, request)) {
      if (folderKind != nullptr) RememberFolder(folderKind, *chosen);
      box->setText(QDir::toNativeSeparators(*chosen));
      // setText does not emit this signal, so without the line a chosen file would fill the box
      // but its listeners, such as the reader of the calibration, would not run.
      emit box->editingFinished();
    }
  });
  auto* row = new QHBoxLayout;
  row->addWidget(box, 1);
  row->addWidget(button);
  auto* text = new QLabel(msg::Text(label), dialog);
  text->setBuddy(box);
  form->addRow(text, row);
  if (browse != nullptr) *browse = button;
  return box;
}

void AddLabelledRows(QWidget* parent, QFormLayout* form, std::initializer_list<std::pair<const char*, QWidget*>> rows) {
  for (const auto& [text, box] : rows) {
    auto* label = new QLabel(msg::Text(text), parent);
    // With a buddy set, a shortcut letter marked in the label moves the focus to its control.
    label->setBuddy(box);
    form->addRow(label, box);
  }
}

QComboBox* RememberedChoices(QWidget* parent, std::initializer_list<const char*> texts, const char* key) {
  QStringList list;
  for (const char* text : texts) list << msg::Text(text);
  return RememberedChoices(parent, list, key);
}

QComboBox* RememberedChoices(QWidget* parent, const QStringList& texts, const char* key) {
  auto* box = new QComboBox(parent);
  box->addItems(texts);
  const int remembered = QSettings().value(QString::fromLatin1(key), 0).toInt();
  // The list may be shorter than when the index was stored: 5 remembered for three texts shows the
  // first. The index is just read here; storing a new choice is left to the caller.
  box->setCurrentIndex(remembered >= 0 && remembered < box->count() ? remembered : 0);
  return box;
}

QLabel* AddProblemLine(QDialog* dialog, QVBoxLayout* layout) {
  auto* line = new QLabel(dialog);
  line->setWordWrap(true);
  line->setStyleSheet(QStringLiteral("color: #b00000;"));
  line->hide();
  layout->addWidget(line);
  return line;
}

QPushButton* AddOkCancel(QDialog* dialog, QVBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(msg::Text(msg::kOk), QDialogButtonBox::AcceptRole);
  buttons->addButton(msg::Text(msg::kCancel), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  // accept is virtual, so a dialog that overrides it, as CColourRangeDlg does, can check its input
  // and stay open.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return ok;
}
