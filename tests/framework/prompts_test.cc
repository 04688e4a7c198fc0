// SPDX-License-Identifier: Apache-2.0
// The real Qt prompt service, driven through its own dialogs: a timer finds the modal widget that the
// service shows and acts on it as a user would.
#include "app/framework/prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/framework/scripted_prompts.h"
#include "tests/framework/test_dialog_resources.h"

namespace fw {
namespace {

using test::IDC_BLOCK_SIZE;
using test::ScopedTestResources;
using test::TestDialog;

// Calls action with the next modal widget of type T to become active (other than skip); gives up after a
// few seconds, closing whatever modal widget is up, so that a failing test cannot hang.
template <class T>
void OnNextModal(std::function<void(T*)> action, QWidget* skip = nullptr) {
  // On the heap because this function returns before the dialog opens. The timeout handler owns
  // both objects and frees them when it finds the dialog or gives up.
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, action, skip] {
    // A modal dialog runs its own event loop inside the tested call, and the timer keeps firing
    // there. That is how the test gets to act while its own code is blocked.
    QWidget* modal = QApplication::activeModalWidget();
    // Without skip, a dialog that is already open could be taken for the awaited one. A modal
    // widget of another type gives null as well, and the wait goes on.
    T* found = modal != skip ? qobject_cast<T*>(modal) : nullptr;
    if (!found && clock->elapsed() < 5000) return;
    // Stopped before the action runs, because the action may open another modal dialog whose event
    // loop would fire this timer again, after the clock is gone. The timer is deleted later since
    // its own signal is still being handled.
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (found) {
      action(found);
    } else {
      ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " appeared";
      // Closing the unexpected dialog ends its event loop, so the blocked call returns and the
      // test can fail.
      if (modal) modal->close();
    }
  });
  timer->start(10);
}

TEST(PromptServiceTest, TheRealServiceServesUnlessAnotherIsInstalled) {
  PromptService* real = &Prompts();
  // The test needs the real service at the start, so a script left installed would be caught here.
  EXPECT_EQ(dynamic_cast<ScriptedPrompts*>(real), nullptr);
  ScriptedPrompts script;
  PromptService* previous = SetPrompts(&script);
  EXPECT_EQ(previous, real);
  EXPECT_EQ(&Prompts(), &script);
  {
    ScriptedPrompts inner;
    // Leaving the scope must bring back the script that was installed before, not the real
    // service.
    ScopedPrompts installed(inner);
    EXPECT_EQ(&Prompts(), &inner);
  }
  EXPECT_EQ(&Prompts(), &script);
  // Null brings back the real service; it does not leave the program without one.
  SetPrompts(nullptr);
  EXPECT_EQ(&Prompts(), real);
}

TEST(PromptServiceTest, MessageBoxShowsTextCaptionAndTheButtonsOfItsStyle) {
  // Each row pairs a style with the expected buttons and icon and the answer to give. Escape is
  // worth its own rows: with OK and Cancel it means IDCANCEL, but with OK alone the box still
  // returns IDOK.
  struct Row {
    unsigned style;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;  // NoButton: Escape
    int result;
    QMessageBox::Icon icon;
  };
  const Row rows[] = {
      {MB_OK, QMessageBox::Ok, QMessageBox::Ok, IDOK, QMessageBox::NoIcon},
      {MB_OK | MB_ICONERROR, QMessageBox::Ok, QMessageBox::NoButton, IDOK, QMessageBox::Critical},
      {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, IDCANCEL,
       QMessageBox::Warning},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, IDNO,
       QMessageBox::Question},
      {MB_YESNOCANCEL | MB_ICONINFORMATION, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Yes, IDYES, QMessageBox::Information},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.style);
    bool seen = false;
    // Set up before the call, which blocks until the box is answered.
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
      seen = true;
      EXPECT_EQ(box->windowTitle(), QStringLiteral("PSNR값"));
      EXPECT_EQ(box->text(), QStringLiteral("psnr은 : 25.50000 DB 입니다."));
      EXPECT_EQ(box->standardButtons(), row.buttons);
      EXPECT_EQ(box->icon(), row.icon);
      if (row.press == QMessageBox::NoButton)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->button(row.press)->click();
    });
    const int result = Prompts().MessageBox(nullptr, QStringLiteral("psnr은 : 25.50000 DB 입니다."),
                                            QStringLiteral("PSNR값"), row.style);
    // Guards against a service that returns the right number without showing a box, in which case
    // the checks in the handler would not have run.
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, row.result);
  }
}

TEST(PromptServiceTest, RunModalRunsTheDialogTypedIntoAndRefusesABadBoxWithARealMessage) {
  ScopedTestResources resources;
  TestDialog dialog;
  bool refused = false;
  // Nothing here runs until DoModal() below shows the dialog. The handler then types a bad value,
  // gets it refused, corrects it and confirms.
  OnNextModal<QDialog>([&](QDialog* shown) {
    EXPECT_EQ(shown, dialog.widget());
    auto* box = qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_BLOCK_SIZE));
    auto* ok = qobject_cast<QPushButton*>(dialog.GetDlgItem(IDOK));
    // Selects the present text first, so that typing replaces it instead of adding to it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("1x"));
    // The refusal shows a real message box while OK is being handled; answer it, then correct the box.
    OnNextModal<QMessageBox>(
        [&](QMessageBox* message) {
          refused = message->text() == QStringLiteral("请输入一个整数。");
          EXPECT_EQ(message->windowTitle(), QString::fromUtf8(test::kTestAppTitle));
          message->button(QMessageBox::Ok)->click();
        },
        shown);
    // The click returns after the refusal box has been answered, so the inner handler had to be
    // ready before it.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(shown->isVisible());
    // A refused value is left selected for correction. That is why typing "16" gives 16 and not a
    // mixture with "1x".
    EXPECT_EQ(box->selectedText(), QStringLiteral("1x"));
    QTest::keyClicks(box, QStringLiteral("16"));  // types over the selection
    QTest::keyClick(box, Qt::Key_Return);         // Enter presses the default button
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(refused);
  EXPECT_EQ(dialog.m_blockSize, 16);
}

TEST(PromptServiceTest, RunModalEndsWithCancelOnEscape) {
  ScopedTestResources resources;
  TestDialog dialog;
  OnNextModal<QDialog>([](QDialog* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(PromptServiceTest, FileDialogModesFollowTheRequest) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString existing = dir.filePath(QStringLiteral("right.raw"));
  QFile file(existing);
  // An open dialog in ExistingFile mode accepts only a file that exists, so an empty one is
  // created first.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  struct Row {
    bool open, overwritePrompt;
    QString title;
    QFileDialog::FileMode mode;
    bool accept;
  };
  // The first two rows are the same request, once accepted and once cancelled. The save rows
  // differ in the overwrite question alone.
  const Row rows[] = {
      {true, true, QStringLiteral("打开"), QFileDialog::ExistingFile, true},
      {true, true, QStringLiteral("打开"), QFileDialog::ExistingFile, false},
      {false, true, QStringLiteral("另存为"), QFileDialog::AnyFile, false},
      {false, false, QStringLiteral("另存为"), QFileDialog::AnyFile, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title.toStdString() + (row.accept ? " accepted" : " cancelled"));
    OnNextModal<QFileDialog>([&](QFileDialog* shown) {
      EXPECT_EQ(shown->windowTitle(), row.title);
      EXPECT_EQ(shown->fileMode(), row.mode);
      EXPECT_EQ(shown->acceptMode(), row.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
      // The option is the negative of the request: asking for the overwrite prompt means that
      // DontConfirmOverwrite is off.
      EXPECT_EQ(shown->testOption(QFileDialog::DontConfirmOverwrite), !row.overwritePrompt);
      if (row.accept) {
        shown->selectFile(existing);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs through the base pointer.
        static_cast<QDialog*>(shown)->accept();
      } else {
        shown->reject();
      }
    });
    FileDialogRequest request;
    request.open = row.open;
    request.overwritePrompt = row.overwritePrompt;
    request.initialPath = dir.path();
    // Cancelling gives no value at all, so a caller can tell it from a chosen path.
    const std::optional<QString> chosen = Prompts().ChooseFile(nullptr, request);
    if (row.accept)
      EXPECT_EQ(chosen, existing);
    else
      EXPECT_EQ(chosen, std::nullopt);
  }
}

TEST(PromptServiceTest, PrintDialogAndPreviewAreTheRealOnes) {
  QPrinter printer(QPrinter::HighResolution);
  OnNextModal<QPrintDialog>([](QPrintDialog* shown) {
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("打印"));
    shown->reject();
  });
  EXPECT_FALSE(Prompts().ChoosePrinter(nullptr, printer, false));

  int paints = 0;
  OnNextModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* shown) {
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("打印预览"));
    // The preview stays open for a moment before it closes, which gives it time to call the paint
    // function.
    QTimer::singleShot(100, shown, [shown] { shown->close(); });
  });
  Prompts().ShowPrintPreview(nullptr, printer, [&](QPrinter* target) {
    ++paints;
    QPainter painter(target);
    painter.drawPoint(0, 0);
  });
  // The preview decides how often it paints, so the count has a lower bound only.
  EXPECT_GE(paints, 1);
}

}  // namespace
}  // namespace fw
