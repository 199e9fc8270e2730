// The alerts as the window shows them through the program's own dialogs: a result or a hint is
// an information alert, while an error and a question whose answer may lose something warn.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <fstream>

#include "App/ModelCalls.h"
#include "Desktop/WidgetDialogs.h"
#include "Model/AppModel.h"
#include "Services/TaskHandle.h"
#include "TestSupport/TempDir.h"
#include "Testing/TestServices.h"
#include "Windows/MainWindow.h"

namespace alert_icons_test {

namespace {

struct Window {
  Window() {
    dialogs.setWindow(&window);
    window.show();
  }
  // The alert up over the window once the queued model signals have been seen.
  QMessageBox* shownAlert() {
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }
  // Answers the alert up with its first button and lets the model see the answer.
  void answer(QMessageBox& box) {
    box.buttons().front()->click();
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  }

  TestServices services;
  WidgetDialogs dialogs;
  AppModel model{ModelServices{services.clock, dialogs, services.workspace, services.telemetry,
                               services.settingsPath()}};
  ModelCalls calls = ModelCalls::of(model);
  MainWindow window{model, calls};
};

TEST(AlertIcons, ResultsInformAndErrorsWarn) {
  Window w;
  for (const char* result : {"1 file written to exp.", "Auto-crop on for 9 images.",
                             "Roll colour balance measured on 4 frames and applied to them. "
                             "Ctrl+Z undoes it.",
                             "Removed 13 dust specks. Ctrl+Z brings them back; Select Repairs "
                             "shows each one."}) {
    w.model.setNotice(QString(result));
    QMessageBox* box = w.shownAlert();
    ASSERT_NE(box, nullptr) << result;
    EXPECT_EQ(box->text(), result);
    EXPECT_EQ(box->icon(), QMessageBox::Information) << result;
    w.answer(*box);
    EXPECT_FALSE(w.model.notice().has_value()) << result;
  }

  w.model.setErrorMessage(QString("“a.tif” could not be read."));
  QMessageBox* error = w.shownAlert();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), "Something went wrong");
  EXPECT_EQ(error->icon(), QMessageBox::Warning);
  w.answer(*error);
  EXPECT_FALSE(w.model.errorMessage().has_value());
}

// The question before unsaved scans are closed warns: "Don't Save" loses the session.
TEST(AlertIcons, TheSaveQuestionWarns) {
  Window w;
  TempDir dir;
  std::ofstream(dir / "a.tif") << "x";
  w.model.addScans({dir / "a.tif"});
  w.model.setHasUnsavedChanges(true);
  auto asked = TaskHandle::start([&](std::stop_token) -> QCoro::Task<> {
    co_await w.model.confirmSaveBeforeClosing();
  });
  QMessageBox* box = w.shownAlert();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Save these scans as a project?");
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  box->reject();
  for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
}

}  // namespace

}  // namespace alert_icons_test
