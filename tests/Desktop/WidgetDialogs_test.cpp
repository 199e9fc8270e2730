// The real save prompt, built offscreen and never shown: the alert the model asks for becomes a
// message box with the prompt's texts, "Save…" as the default and "Cancel" as the escape
// button, and each button answers its index in the prompt's order. An alert shown keeps the
// keyboard while it is up. The Add panel returns files and folders chosen together; a panel's
// message stands inside it, above the files.
#include "Desktop/WidgetDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "Model/AppModel.h"
#include "Services/Preferences.h"
#include "Services/TaskHandle.h"
#include "Services/Telemetry.h"
#include "Services/WallClock.h"
#include "TestSupport/TempDir.h"
#include "Testing/TestServices.h"

namespace widget_dialogs_test {

namespace {

// A session of one scan, whose panels and alerts the tests build as the program would.
struct OneScan {
  OneScan() {
    std::ofstream(dir / "a.tif") << "x";
    model.addScans({dir / "a.tif"});
  }
  TempDir dir;
  TestServices services;
  AppModel model{services.services()};
};

// The alert the model's save prompt asks for, with or without an open project.
DialogService::Alert savePrompt(bool withProject) {
  OneScan session;
  AppModel& model = session.model;
  TestServices& services = session.services;
  if (withProject) model.setProjectURL(session.dir / "Roll 12.kelvadorium");
  services.dialogs.alertAnswers.push_back(2);
  auto asked = TaskHandle::start([&](std::stop_token) -> QCoro::Task<> {
    co_await model.confirmSaveBeforeClosing();
  });
  VirtualClock::settle();
  return services.dialogs.alertsAsked.at(0);
}

// The panel's message is the dialog's first row, alone, over Qt's own grid.
void expectMessageOnTop(const QFileDialog& dialog, const QString& message) {
  const auto* label = dialog.findChild<QLabel*>("panelMessage");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), message);
  EXPECT_TRUE(label->wordWrap());
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  ASSERT_TRUE(grid);
  int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
  EXPECT_EQ(row, 0);
  // Nothing else shares its row.
  for (int i = 0; i < grid->count(); ++i) {
    int r = -1, c = -1, rs = 0, cs = 0;
    grid->getItemPosition(i, &r, &c, &rs, &cs);
    if (grid->itemAt(i)->widget() != label) {
      EXPECT_GT(r, 0) << i;
    }
  }
}

QStringList buttonTexts(const QMessageBox& box) {
  QStringList texts;
  for (const QAbstractButton* button : box.buttons()) texts.append(button->text());
  texts.sort();
  return texts;
}

TEST(WidgetDialogs, TheSavePromptOffscreen) {
  for (bool withProject : {false, true}) {
    SCOPED_TRACE(withProject ? "with a project" : "without a project");
    const DialogService::Alert alert = savePrompt(withProject);
    const auto box = WidgetDialogs::makeAlert(alert, nullptr);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), withProject ? alert.title : QString("Save these scans as a project?"));
    EXPECT_TRUE(box->text().startsWith(withProject ? QString::fromUtf8("Save changes to \u201C")
                                                   : QString("Save these")));
    EXPECT_EQ(box->informativeText(),
              "Settings are also kept next to each scan, but a project remembers the whole "
              "session.");
    EXPECT_EQ(buttonTexts(*box), (QStringList{"Cancel", QString::fromUtf8("Don\u2019t Save"),
                                              QString::fromUtf8("Save\u2026")}));
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QString::fromUtf8("Save\u2026"));
    ASSERT_TRUE(box->escapeButton());
    EXPECT_EQ(box->escapeButton()->text(), "Cancel");
    EXPECT_EQ(box->buttonRole(box->defaultButton()), QMessageBox::AcceptRole);
    EXPECT_EQ(box->buttonRole(box->escapeButton()), QMessageBox::RejectRole);
  }
}

// A click on each button, and closing the box without one, answer the index the model expects.
TEST(WidgetDialogs, EachButtonAnswersItsIndex) {
  const DialogService::Alert alert = savePrompt(false);
  for (int index = 0; index < alert.buttons.size(); ++index) {
    const auto box = WidgetDialogs::makeAlert(alert, nullptr);
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == alert.buttons[index]) button->click();
    }
    EXPECT_EQ(WidgetDialogs::answerOf(*box), index) << alert.buttons[index].toStdString();
    EXPECT_FALSE(box->isVisible());
  }
  const auto closed = WidgetDialogs::makeAlert(alert, nullptr);
  closed->reject();
  EXPECT_EQ(WidgetDialogs::answerOf(*closed), 2);
}

// Return on the consent question as shown shares nothing: "Don't Share" is its default, and a
// choice to share takes a click.
TEST(WidgetDialogs, ReturnOnTheConsentQuestionSharesNothing) {
  QTemporaryDir folder;
  Preferences preferences(folder.filePath("Kelvadorium.conf"));
  WallClock clock;
  Telemetry telemetry(std::filesystem::path(folder.path().toStdString()) / "data", preferences,
                      clock);
  ScriptedDialogs dialogs;
  dialogs.alertAnswers = {2};
  QCoro::waitFor(telemetry.askConsentOnce(dialogs));
  const auto box = WidgetDialogs::makeAlert(dialogs.alertsAsked.at(0), nullptr);
  ASSERT_TRUE(box->defaultButton());
  EXPECT_EQ(box->defaultButton()->text(), "Don't Share");
  box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  QTest::keyClick(box.get(), Qt::Key_Return);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(WidgetDialogs::answerOf(*box), 2);
}

// The panel the model asks for, with a folder and a file chosen in Qt's own dialog: "Add"
// returns both rather than opening the folder.
TEST(WidgetDialogs, TheAddPanelReturnsFilesAndFoldersTogether) {
  TempDir dir;
  std::filesystem::create_directories(dir / "roll");
  std::ofstream(dir / "A.NEF") << "x";
  TestServices services;
  AppModel model(services.services());
  auto asked = TaskHandle::start([&](std::stop_token) -> QCoro::Task<> {
    co_await model.showAddPanel();
  });
  VirtualClock::settle();
  DialogService::OpenPanel panel = services.dialogs.openAsked.at(0);
  panel.directory = dir.path();
  const auto dialog = WidgetDialogs::makeOpenPanel(panel, nullptr);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Add");
  EXPECT_EQ(dialog->windowTitle(), "Choose scans or a folder of scans");
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  ASSERT_EQ(dialog->nameFilters().size(), 1);
  EXPECT_TRUE(dialog->nameFilters()[0].contains("*.nef"));
  EXPECT_FALSE(dialog->filter().testFlag(QDir::CaseSensitive));
  EXPECT_FALSE(dialog->filter().testFlag(QDir::Hidden));

  dialog->selectFile(R"("roll" "A.NEF")");
  static_cast<QDialog&>(*dialog).accept();  // the "Add" button
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  QStringList chosen = dialog->selectedFiles();
  chosen.sort();
  EXPECT_EQ(chosen, (QStringList{QString::fromStdString((dir / "A.NEF").string()),
                                 QString::fromStdString((dir / "roll").string())}));
}

// The blank-frame panel shows its message inside the dialog, above the files, and its prompt on
// the accept button; any file may be chosen.
TEST(WidgetDialogs, ThePanelsMessageStandsAboveTheFiles) {
  OneScan session;
  AppModel& model = session.model;
  model.setSelection(model.items().at(0).id);
  auto asked = TaskHandle::start([&](std::stop_token) -> QCoro::Task<> {
    co_await model.chooseBlankFrame(false);
  });
  VirtualClock::settle();
  const DialogService::OpenPanel panel = session.services.dialogs.openAsked.at(0);
  const auto dialog = WidgetDialogs::makeOpenPanel(panel, nullptr);
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Use for Even Light Correction");
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_TRUE(dialog->nameFilters().isEmpty() || dialog->nameFilters()[0].contains("(*)"));
  EXPECT_TRUE(panel.message.startsWith("Choose the blank frame: "));
  expectMessageOnTop(*dialog, panel.message);
}

// The Save Project panel: a short title, and its instructions inside the dialog, whole, above
// the files.
TEST(WidgetDialogs, TheSaveProjectPanelSaysWhatToDoInsideIt) {
  OneScan session;
  QCoro::waitFor(session.model.saveProjectAs());
  const DialogService::SavePanel panel = session.services.dialogs.saveAsked.at(0);
  const auto dialog = WidgetDialogs::makeSavePanel(panel, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Save Project");
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->defaultSuffix(), "kelvadorium");
  EXPECT_TRUE(panel.message.startsWith("Save the scans and their settings"));
  expectMessageOnTop(*dialog, panel.message);

  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  const auto* label = dialog->findChild<QLabel*>("panelMessage");
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->isVisible());
  EXPECT_TRUE(dialog->rect().contains(QRect(label->mapTo(dialog.get(), QPoint()), label->size())));
  // Every line of it: as tall as its text wrapped to its width.
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  dialog->reject();
}

// The alert as the window opens it takes the keyboard, and keeps it when the window it is modal
// to is made active again while it is up (a dialog closing just before hands the window back):
// Return, typed wherever the keyboard is, answers the alert each time.
TEST(WidgetDialogs, TheAlertTakesTheKeyboardAndReturnAnswersIt) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  WidgetDialogs dialogs(&window);
  DialogService::Alert alert;
  alert.title = "Something went wrong";
  alert.text = "Could not open a.tif: cannot read a.tif";
  alert.buttons = {"OK"};
  for (bool handedBack : {false, true}) {
    SCOPED_TRACE(handedBack ? "the window handed back" : "as opened");
    std::optional<int> answer;
    auto asked = TaskHandle::start(
        [&](std::stop_token) -> QCoro::Task<> { answer = co_await dialogs.alert(alert); });
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      box = window.findChild<QMessageBox*>();
      return box && box->isVisible();
    }));
    const auto boxActive = [&] { return QApplication::activeWindow() == box; };
    EXPECT_TRUE(QTest::qWaitFor(boxActive));
    if (handedBack) {
      // Through the window system, as a window manager gives the window back.
      window.activateWindow();
      EXPECT_TRUE(QTest::qWaitFor(boxActive));
    }
    QWidget* keyboard = QApplication::focusWidget();
    EXPECT_TRUE(keyboard);
    if (keyboard) QTest::keyClick(keyboard, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 1000));
    EXPECT_EQ(answer, 0);
    // A box that Return did not answer is closed, so the next round starts clean.
    if (!answer) box->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QMessageBox*>(); }));
  }
}

}  // namespace

}  // namespace widget_dialogs_test
