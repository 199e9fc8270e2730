/*
 * Shows the model's open, folder and save panels and its alerts as Qt widget dialogs, each awaited
 * as a coroutine that resumes when the dialog's finished signal fires. The make functions build a
 * dialog without opening it, prepare applies the shared options, and the awaiting methods open it
 * through finished and turn the chosen names back into filesystem paths. Each alert button carries
 * its index in a dynamic property so answerOf can map the closing button back to the model's
 * order. AlertKeyboard keeps keyboard focus on an alert while it is up.
 */
#include "Desktop/WidgetDialogs.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <vector>

namespace {

// Dynamic property set on each alert button in makeAlert and read back by answerOf; a button
// without it, or with a value that is not an integer, falls through to answerOf's last-index
// fallback.
const char* const indexProperty = "kvAnswerIndex";

// Converts through Qt's local 8-bit file name encoding, so a name is carried as the file system's
// bytes rather than as text; nameOf goes the other way.
std::filesystem::path pathOf(const QString& name) {
  return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString nameOf(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Qt's own dialog: in files-and-folders mode a selection that holds folders is returned as it
// is, where the stock dialog would open the folder instead.
class ScanPanel final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // Set by makeOpenPanel only when the panel accepts folders as well as files; false keeps the
  // stock accept behaviour.
  bool foldersToo = false;

  // With folders allowed and a non-empty selection, QDialog::accept closes with the selection as
  // it is, skipping QFileDialog's accept that would enter a selected folder; an empty selection
  // still goes through QFileDialog::accept.
  void accept() override {
    if (foldersToo && !selectedFiles().isEmpty()) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

// An empty title, prompt or directory leaves Qt's default in place; the widget dialog is forced
// because addMessage depends on its grid layout.
void prepare(QFileDialog& dialog, const QString& title, const QString& prompt,
             const std::filesystem::path& directory) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::WindowModal);
  if (!title.isEmpty()) dialog.setWindowTitle(title);
  if (!prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, prompt);
  if (!directory.empty()) dialog.setDirectory(nameOf(directory));
}

// A wrapped line of text above everything else in Qt's own dialog, whose grid is moved down a
// row to make room.
void addMessage(QFileDialog& dialog, const QString& message) {
  // Does nothing when the dialog's layout is not a grid.
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid) return;
  struct Placed {
    QLayoutItem* item;
    int row, column, rowSpan, columnSpan;
  };
  std::vector<Placed> placed;
  // Each item's row, column and spans are read before takeAt removes it, because removal renumbers
  // the rest; index 0 is read every time as the grid empties.
  while (grid->count() > 0) {
    Placed p{nullptr, 0, 0, 0, 0};
    grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
    p.item = grid->takeAt(0);
    placed.push_back(p);
  }
  auto* label = new QLabel(message, &dialog);
  label->setObjectName("panelMessage");
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  // A column span of -1 stretches the label across every column of row 0.
  grid->addWidget(label, 0, 0, 1, -1);
  // Each item goes back one row lower with the same column and spans: an item at row 2, column 1
  // returns at row 3, column 1.
  for (const Placed& p : placed) {
    grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
  }
}

// Gives the keyboard to an alert while it is up: once it shows, and again whenever the window it
// is modal to is made active meanwhile (a dialog that closed just before it opened hands that
// window back after the alert appeared), so Return always answers the alert.
class AlertKeyboard final : public QObject {
 public:
  // Parented to the box, so it is deleted with it; it also watches the top-level window of the
  // box's parent when there is one.
  explicit AlertKeyboard(QMessageBox& box) : QObject(&box), box_(box) {
    box.installEventFilter(this);
    if (QWidget* parent = box.parentWidget()) parent->window()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool shown = watched == &box_ && event->type() == QEvent::Show;
    const bool handedBack = watched != &box_ && event->type() == QEvent::WindowActivate;
    // After the event: the window system finishes the activation it is part of first.
    if (shown || handedBack) {
      QMetaObject::invokeMethod(
          this, [this] { take(); }, Qt::QueuedConnection);
    }
    // Never consumes the event; the filter only observes.
    return false;
  }

 private:
  void take() {
    // Does nothing once the alert has closed or while it already has focus, so repeated
    // activations are harmless.
    if (!box_.isVisible() || box_.isActiveWindow()) return;
    box_.raise();
    box_.activateWindow();
  }

  QMessageBox& box_;
};

// Finishes when the dialog closes, with its result code.
QCoro::Task<int> finished(QDialog& dialog) {
  // open() shows the dialog without a nested event loop; the awaited finished signal then delivers
  // the result code.
  dialog.open();
  const int result = co_await qCoro(&dialog, &QDialog::finished);
  co_return result;
}

}  // namespace

QCoro::Task<std::vector<std::filesystem::path>> WidgetDialogs::openPanel(OpenPanel panel) {
  // The dialog is owned here and outlives the await, so its selection is still readable after it
  // closes; any result but Accepted yields an empty list.
  const std::unique_ptr<QFileDialog> dialog = makeOpenPanel(panel, window_);
  const int result = co_await finished(*dialog);
  std::vector<std::filesystem::path> chosen;
  if (result != QDialog::Accepted) co_return chosen;
  for (const QString& name : dialog->selectedFiles()) chosen.push_back(pathOf(name));
  co_return chosen;
}

std::unique_ptr<QFileDialog> WidgetDialogs::makeOpenPanel(const OpenPanel& panel,
                                                          QWidget* parent) {
  auto dialog = std::make_unique<ScanPanel>(parent);
  prepare(*dialog, panel.title, panel.prompt, panel.directory);
  if (!panel.message.isEmpty()) addMessage(*dialog, panel.message);
  // Folders without files switches to directory mode; every other combination uses file mode, one
  // or many, with foldersToo letting ScanPanel return selected folders as well.
  if (panel.folders && !panel.files) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(panel.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->foldersToo = panel.folders;
  }
  if (!panel.extensions.isEmpty()) {
    QStringList patterns;
    // Each extension becomes a wildcard: nef and tif give the filter Scans (*.nef *.tif).
    for (const QString& extension : panel.extensions) patterns.append("*." + extension);
    dialog->setNameFilter(QStringLiteral("Scans (%1)").arg(patterns.join(' ')));
    // Names are matched without regard to letter case: IMG_1.NEF as well as img_1.nef.
    dialog->setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
  }
  return dialog;
}

QCoro::Task<std::optional<std::filesystem::path>> WidgetDialogs::folderPanel(FolderPanel panel) {
  // A plain QFileDialog on the coroutine's frame is enough here: directory mode needs no ScanPanel
  // override, and the dialog lives until the coroutine returns.
  QFileDialog dialog(window_);
  prepare(dialog, panel.title, panel.prompt, panel.directory);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  const int result = co_await finished(dialog);
  // Cancelling or an empty selection gives nullopt; otherwise only the first selected name is
  // used.
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) co_return std::nullopt;
  co_return pathOf(dialog.selectedFiles().front());
}

QCoro::Task<std::optional<std::filesystem::path>> WidgetDialogs::savePanel(SavePanel panel) {
  const std::unique_ptr<QFileDialog> dialog = makeSavePanel(panel, window_);
  const int result = co_await finished(*dialog);
  if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  co_return pathOf(dialog->selectedFiles().front());
}

std::unique_ptr<QFileDialog> WidgetDialogs::makeSavePanel(const SavePanel& panel,
                                                          QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  prepare(*dialog, panel.title, QString(), panel.directory);
  if (!panel.message.isEmpty()) addMessage(*dialog, panel.message);
  // AcceptSave with AnyFile lets the user name a file that does not exist yet; the default suffix
  // is added to a name typed without one.
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!panel.nameFilter.isEmpty()) dialog->setNameFilter(panel.nameFilter);
  if (!panel.extension.isEmpty()) dialog->setDefaultSuffix(panel.extension);
  if (!panel.suggestedName.isEmpty()) dialog->selectFile(panel.suggestedName);
  return dialog;
}

QCoro::Task<int> WidgetDialogs::alert(Alert alert) {
  const std::unique_ptr<QMessageBox> box = makeAlert(alert, window_);
  // Parented to the box, so it goes away with the box when the coroutine ends.
  new AlertKeyboard(*box);
  // The result code is ignored: the answer is read from the button that closed the box.
  co_await finished(*box);
  co_return answerOf(*box);
}

std::unique_ptr<QMessageBox> WidgetDialogs::makeAlert(const Alert& alert, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(alert.kind == DialogService::Alert::Kind::information ? QMessageBox::Information
                                                                     : QMessageBox::Warning);
  box->setText(alert.title);
  box->setInformativeText(alert.text);
  for (int i = 0; i < alert.buttons.size(); ++i) {
    const QString& text = alert.buttons[i];
    QMessageBox::ButtonRole role = QMessageBox::ActionRole;
    // The first button always takes the accept role, even when titled Cancel; a later one titled
    // exactly Cancel rejects and becomes the escape button; the rest are action buttons. Save,
    // Don't Save, Cancel gives accept, action, reject.
    if (i == 0) {
      role = QMessageBox::AcceptRole;
    } else if (text == QLatin1String("Cancel")) {
      role = QMessageBox::RejectRole;
    }
    QPushButton* button = box->addButton(text, role);
    button->setProperty(indexProperty, i);
    // A defaultButton outside the button indices sets no default.
    if (i == alert.defaultButton) box->setDefaultButton(button);
    if (role == QMessageBox::RejectRole) box->setEscapeButton(button);
  }
  return box;
}

int WidgetDialogs::answerOf(const QMessageBox& box) {
  const QAbstractButton* button = box.clickedButton();
  // Closed without a click, by Escape or the window's close control: the escape button stands in
  // when there is one.
  if (!button) button = box.escapeButton();
  if (button) {
    bool ok = false;
    const int index = button->property(indexProperty).toInt(&ok);
    if (ok) return index;
  }
  // Nothing found gives the last index, 2 for three buttons, and -1 for an alert with no buttons.
  return static_cast<int>(box.buttons().size()) - 1;
}
