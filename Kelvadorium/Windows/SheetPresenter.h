// Shows the main window's sheets and alerts, each exactly while its model property says so,
// one at a time and in this order: the export progress, the film-type question, the program's
// own questions (the consent question at start-up), the export options, the copy choice, the
// error alert, the notice. Alerts go through the dialog seam (opened, never a nested event
// loop); answering one clears its property, unless the model has meanwhile put a new text there.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <stop_token>

#include "Services/TaskHandle.h"
#include "Windows/ModelSheet.h"

struct ModelCalls;
class AppModel;
class DialogService;
class QWidget;

class SheetPresenter final : public QObject {
  Q_OBJECT

 public:
  enum class Shown {
    nothing,
    exportSheet,
    filmTypeSheet,
    question,
    exportOptionsSheet,
    copySettingsSheet,
    errorAlert,
    noticeAlert
  };

  // A question of the program's own: it asks through the dialogs it is given and ends when
  // answered (or when the stop is requested), which lets the next sheet or alert show.
  using Question = std::function<QCoro::Task<>(DialogService&, std::stop_token)>;

  SheetPresenter(AppModel& model, const ModelCalls& calls, DialogService& dialogs, QWidget* window);
  // Ends a sheet still up while the presenter and the sheet are whole.
  ~SheetPresenter() override;

  // Asks `question` in its turn: at once when nothing is up, else once the sheets and alerts
  // before it in the order are answered.
  void askInTurn(Question question);

  Shown shown() const { return shown_; }
  ModelSheet* sheet() const { return sheet_; }

 private:
  void reconsider();
  bool stillDue() const;
  void endSheet();
  void startAlert(Shown kind, QString text);
  QCoro::Task<> presentAlert(Shown kind, QString text, std::stop_token stop);
  void startQuestion(Question question);
  QCoro::Task<> presentQuestion(Question question, std::stop_token stop);

  AppModel& model_;
  const ModelCalls& calls_;
  DialogService& dialogs_;
  QWidget* window_;
  Shown shown_ = Shown::nothing;
  QPointer<ModelSheet> sheet_;
  std::deque<Question> questions_;
  TaskHandle alertTask_;
};
