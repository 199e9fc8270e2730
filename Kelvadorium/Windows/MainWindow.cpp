/*
 * Builds the main window and keeps it in step with the model. The four panes are created once, and
 * arrange() puts the ones the current layout needs into a new splitter tree. The rest wait in a
 * hidden holder widget. Toolbar actions call the model or its calls directly, and refresh(), run
 * on each listed model signal, copies the model's state back into checked marks, enabled states,
 * icons, the arrangement and the title. Side-pane sizes are remembered across layouts: drags
 * record them, and window resizes give them back as far as the centre can spare. Drops of local
 * files go to addScans.
 */
#include "Windows/MainWindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <array>

#include "App/ModelCalls.h"
#include "Inspector/InspectorView.h"
#include "Menus/MenuCommands.h"
#include "Model/AppModel.h"
#include "Preview/PreviewPane.h"
#include "Sidebar/FilmstripView.h"
#include "Sidebar/ThumbnailSidebar.h"
#include "Windows/PanePlaceholder.h"
#include "Windows/SheetPresenter.h"
#include "Windows/SymbolIcons.h"
#include "Windows/WindowTitle.h"

namespace {

// One layout's menu title and icon symbol; the layout menu lists the choices in this table's
// order.
struct LayoutRow {
  AppLayout layout;
  const char* title;
  const char* symbol;
};
constexpr std::array<LayoutRow, 4> layoutRows{{
    {AppLayout::standard, "Standard", "rectangle.split.3x1"},
    {AppLayout::filmstrip, "Filmstrip", "rectangle.bottomthird.inset.filled"},
    {AppLayout::swapped, "Swapped", "arrow.left.arrow.right.square"},
    {AppLayout::focus, "Focus", "rectangle.inset.filled"},
}};

// A linear search; a layout missing from the table falls back to the first row, so callers always
// get a row.
const LayoutRow& rowOf(AppLayout layout) {
  for (const auto& row : layoutRows) {
    if (row.layout == layout) return row;
  }
  return layoutRows[0];
}

// A shortcut as the desktop writes it ("Ctrl+Alt+C"), for the help texts.
QString keyText(QKeyCombination key) {
  return QKeySequence(key).toString(QKeySequence::NativeText);
}

// Pane sizes: the ideal is where a layout starts; the splitter keeps each pane within its bounds.
constexpr int sidebarMin = 150, sidebarMax = 420;
constexpr int previewMinWidth = 360, previewMinHeight = 300;
constexpr int inspectorMin = 280, inspectorMax = 400;
constexpr int filmstripMin = 96, filmstripMax = 240;

// encodeName gives the file-system bytes of the local path, and lexically_normal drops "." and
// ".." segments without touching the disk, so "/a/./b/../c" becomes "/a/c".
std::filesystem::path localPath(const QUrl& url) {
  return std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString())
      .lexically_normal();
}

// True as soon as one URL is a local file, so a drag mixing web links and files is accepted;
// dropEvent then passes on only the local ones.
bool carriesFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

}  // namespace

// Order matters: the panes and holder must exist before arrange(), and buildToolbar must run
// before refresh(), which uses its actions.
MainWindow::MainWindow(AppModel& model, const ModelCalls& calls, QWidget* parent)
    : QMainWindow(parent), model_(model), calls_(calls) {
  setMinimumSize(minimumWidth, minimumHeight);
  setAcceptDrops(true);
  setUnifiedTitleAndToolBarOnMac(true);

  // Panes parented here are neither shown nor deleted when the central widget is replaced.
  holder_ = new QWidget(this);
  holder_->hide();
  sidebar_ = new ThumbnailSidebar(model_, holder_);
  sidebar_->setMinimumWidth(sidebarMin);
  sidebar_->setMaximumWidth(sidebarMax);
  preview_ = new PreviewPane(model_, calls_.preview, holder_);
  preview_->setNarrowestWidth(previewMinWidth);
  preview_->setMinimumHeight(previewMinHeight);
  inspector_ = new InspectorView(model_, holder_);
  inspector_->setMinimumWidth(inspectorMin);
  inspector_->setMaximumWidth(inspectorMax);
  filmstrip_ = new FilmstripView(model_, holder_);
  filmstrip_->setMinimumHeight(filmstripMin);
  filmstrip_->setMaximumHeight(filmstripMax);
  // Read after the bounds are set; these are the sizes each layout starts from until a divider
  // drag replaces them.
  sidebarWidth_ = sidebar_->sizeHint().width();
  inspectorWidth_ = inspector_->sizeHint().width();
  filmstripHeight_ = filmstrip_->sizeHint().height();

  buildMenus();
  buildToolbar();
  // Set before the first arrange() so the refresh() below finds nothing changed and does not build
  // the splitters again.
  arranged_ = model_.layout();
  arrangedInspector_ = model_.showInspector();
  arrange();

  for (auto changed : {&AppModel::itemsChanged, &AppModel::selectionChanged,
                       &AppModel::markedChanged, &AppModel::projectURLChanged,
                       &AppModel::hasUnsavedChangesChanged, &AppModel::cropModeChanged,
                       &AppModel::showNegativeChanged, &AppModel::showInspectorChanged}) {
    connect(&model_, changed, this, &MainWindow::refresh);
  }
  // Only the "layout" key triggers a refresh; other preference changes are ignored here.
  connect(&model_.preferences(), &Preferences::changed, this, [this](const QString& key) {
    if (key == "layout") refresh();
  });
  sheets_ = new SheetPresenter(model_, calls_, model_.dialogs(), this);
  refresh();
}

QWidget* MainWindow::sidebarPane() const { return sidebar_; }
QWidget* MainWindow::previewPane() const { return preview_; }
QWidget* MainWindow::inspectorPane() const { return inspector_; }
QWidget* MainWindow::filmstripPane() const { return filmstrip_; }

void MainWindow::buildMenus() {
  // Quit closes the window rather than ending the program, so it passes through closeEvent and its
  // close guard.
  quit_ = new QAction("Quit", this);
  quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit_->setMenuRole(QAction::QuitRole);
  connect(quit_, &QAction::triggered, this, &QWidget::close);
  menus_ = new MenuCommands(model_, calls_, *menuBar(), quit_, this);
}

void MainWindow::buildToolbar() {
  QToolBar* bar = addToolBar("Toolbar");
  bar->setObjectName("Toolbar");
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->toggleViewAction()->setVisible(false);

  // The symbol is stored as a property beside the icon; refresh() updates both together. The
  // tooltip falls back to the title when help is empty.
  auto button = [&](const QString& title, const QString& symbol, const QString& help) {
    QAction* action = bar->addAction(SymbolIcons::icon(symbol), title);
    action->setProperty("symbol", symbol);
    action->setToolTip(help.isEmpty() ? title : help);
    return action;
  };
  // InstantPopup makes the whole button open the menu; the cast is checked in case the toolbar has
  // no tool button for the action.
  auto menuButton = [&](const QString& title, const QString& symbol, const QString& help) {
    QAction* action = button(title, symbol, help);
    auto* menu = new QMenu(title, this);
    action->setMenu(menu);
    if (auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
      tool->setPopupMode(QToolButton::InstantPopup);
    }
    return std::pair{action, menu};
  };

  QAction* add = button("Add Scans", "plus",
                        QString("Add scans or a folder (%1)").arg(keyText(Qt::CTRL | Qt::Key_O)));
  connect(add, &QAction::triggered, this, [this] { calls_.showAddPanel(); });

  // The expanding spacer pushes every later action to the far end of the toolbar.
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);

  QAction* previous = button("Previous", "chevron.left", {});
  connect(previous, &QAction::triggered, this, [this] { calls_.moveSelection(-1); });
  QAction* next = button("Next", "chevron.right", {});
  connect(next, &QAction::triggered, this, [this] { calls_.moveSelection(+1); });

  crop_ = button("Crop", "crop",
                 QString("Edit the crop (%1)").arg(keyText(Qt::CTRL | Qt::ALT | Qt::Key_C)));
  // triggered passes the new checked state to the model; refresh() then sets the mark from the
  // model.
  crop_->setCheckable(true);
  connect(crop_, &QAction::triggered, this, [this](bool on) { model_.setCropMode(on); });
  showNegative_ = button(
      "Show Negative", "circle.lefthalf.filled",
      QString("Show the scan before conversion (%1)").arg(keyText(Qt::CTRL | Qt::ALT | Qt::Key_N)));
  showNegative_->setCheckable(true);
  connect(showNegative_, &QAction::triggered, this,
          [this](bool on) { model_.setShowNegative(on); });

  auto [compare, compareMenu] =
      menuButton("Before / After", "square.split.2x1",
                 QString("Compare with the plain conversion (\\ toggles, %1 splits)")
                     .arg(keyText(Qt::CTRL | Qt::ALT | Qt::Key_Y)));
  connect(compareMenu->addAction("Before / After"), &QAction::triggered, this,
          [this] { calls_.toggleBeforeAfter(); });
  connect(compareMenu->addAction("Split Before / After"), &QAction::triggered, this,
          [this] { calls_.toggleSplitView(); });

  auto [exporting, exportMenu] = menuButton("Export", "square.and.arrow.up", {});
  connect(exportMenu->addAction("Export Current Image…"), &QAction::triggered, this,
          [this] { calls_.exportSelected(); });
  // Kept so refresh() can enable it only while some scans are marked; the other export entries
  // follow the Export button's enabled state.
  exportMarked_ = exportMenu->addAction("Export Selected Images…");
  connect(exportMarked_, &QAction::triggered, this, [this] { calls_.exportMarked(); });
  connect(exportMenu->addAction("Export All…"), &QAction::triggered, this,
          [this] { calls_.exportAll(); });

  // "Ctrl+Alt+1–4": the first layout's key with the range of the last digit.
  auto [layout, layoutMenu] =
      menuButton("Layout", rowOf(model_.layout()).symbol,
                 QString("Window layout (%1–4)").arg(keyText(Qt::CTRL | Qt::ALT | Qt::Key_1)));
  layout_ = layout;
  layoutMenu->addSection("Layout");
  // An action group is exclusive by default, so checking one layout unchecks the rest. Each choice
  // carries the layout's int value, which refresh() compares with the model's layout.
  layouts_ = new QActionGroup(this);
  for (const auto& row : layoutRows) {
    QAction* choice = layoutMenu->addAction(SymbolIcons::icon(row.symbol), row.title);
    choice->setCheckable(true);
    choice->setData(static_cast<int>(row.layout));
    layouts_->addAction(choice);
    const AppLayout chosen = row.layout;
    connect(choice, &QAction::triggered, this, [this, chosen] { chooseLayout(chosen); });
  }

  // Not in needScans_, so it stays enabled with no scans loaded.
  adjustments_ = button("Adjustments", "sidebar.right", "Show or hide the adjustments");
  connect(adjustments_, &QAction::triggered, this,
          [this] { model_.setShowInspector(!model_.showInspector()); });

  // Enabled only while the model has items; Add Scans, Layout and Adjustments are always enabled.
  needScans_ = {previous, next, crop_, showNegative_, compare, exporting};
}

// Returns the first action in any toolbar whose text matches exactly, or nullptr; titles must be
// unique for this to find the intended one.
QAction* MainWindow::toolbarAction(const QString& title) const {
  for (QToolBar* bar : findChildren<QToolBar*>()) {
    for (QAction* action : bar->actions()) {
      if (action->text() == title) return action;
    }
  }
  return nullptr;
}

// Finds the toolbar button first, then an item of its menu; nullptr if the button is missing, has
// no menu or lacks the item.
QAction* MainWindow::menuAction(const QString& menuTitle, const QString& itemTitle) const {
  QAction* owner = toolbarAction(menuTitle);
  if (!owner || !owner->menu()) return nullptr;
  for (QAction* action : owner->menu()->actions()) {
    if (action->text() == itemTitle) return action;
  }
  return nullptr;
}

// Choosing Focus hides the inspector and every other choice shows it; the Adjustments button can
// still toggle it afterwards.
void MainWindow::chooseLayout(AppLayout layout) {
  model_.setLayout(layout);
  model_.setShowInspector(layout != AppLayout::focus);
}

// Standard is sidebar, preview, inspector; Swapped mirrors it; Filmstrip stacks the preview over
// the filmstrip and leaves out the sidebar; Focus shows the preview alone. The inspector is added
// only when arrangedInspector_ is set.
void MainWindow::arrange() {
  const bool withInspector = arrangedInspector_;
  auto* outer = new QSplitter(Qt::Horizontal);
  outer->setChildrenCollapsible(false);
  QSplitter* column = nullptr;
  QWidget* centre = preview_;
  switch (arranged_) {
    case AppLayout::standard:
      outer->addWidget(sidebar_);
      outer->addWidget(preview_);
      if (withInspector) outer->addWidget(inspector_);
      break;
    case AppLayout::swapped:
      if (withInspector) outer->addWidget(inspector_);
      outer->addWidget(preview_);
      outer->addWidget(sidebar_);
      break;
    case AppLayout::filmstrip: {
      column = new QSplitter(Qt::Vertical);
      column->setChildrenCollapsible(false);
      column->addWidget(preview_);
      column->addWidget(filmstrip_);
      // Extra height goes to the preview; the filmstrip keeps its own.
      column->setStretchFactor(0, 1);
      column->setStretchFactor(1, 0);
      outer->addWidget(column);
      if (withInspector) outer->addWidget(inspector_);
      centre = column;
      break;
    }
    case AppLayout::focus:
      outer->addWidget(preview_);
      if (withInspector) outer->addWidget(inspector_);
      break;
  }
  // Panes left out wait in the holder, so deleting the previous arrangement never takes them.
  const std::initializer_list<QWidget*> panes{sidebar_, preview_, inspector_, filmstrip_};
  // Placed panes stay in the new splitter; every other pane moves to the hidden holder.
  for (QWidget* pane : panes) {
    if (!outer->isAncestorOf(pane)) pane->setParent(holder_);
  }
  // Only the centre (the preview or the filmstrip column) gets stretch 1, so resizing the window
  // widens or narrows only the centre.
  for (int i = 0; i < outer->count(); ++i) outer->setStretchFactor(i, outer->widget(i) == centre);
  splitter_ = outer;
  setCentralWidget(outer);  // deletes the previous arrangement, emptied above
  // Shown now rather than at the next turn of the event loop, so the window never shows a gap.
  outer->show();
  for (QWidget* pane : panes) {
    if (outer->isAncestorOf(pane)) pane->show();
  }
  // Shown one at a time, a side pane may have had the window's whole width for a moment, which
  // the splitter would keep; every layout starts the panes at the sizes they were given instead.
  QList<int> widths;
  // Side panes ask for their remembered widths and the centre asks for the splitter's whole
  // current width, at least 1 so its request is never zero.
  for (int i = 0; i < outer->count(); ++i) {
    const QWidget* pane = outer->widget(i);
    widths.append(pane == sidebar_     ? sidebarWidth_
                  : pane == inspector_ ? inspectorWidth_
                                       : std::max(outer->width(), 1));
  }
  outer->setSizes(widths);
  // The connection goes away with this splitter when the next arrange() replaces it.
  connect(outer, &QSplitter::splitterMoved, this,
          [this, outer](int, int handle) { notePaneSizes(*outer, handle); });
  if (column) {
    // The preview asks for the column's current height and the filmstrip for its remembered
    // height.
    column->setSizes({std::max(column->height(), 1), filmstripHeight_});
    connect(column, &QSplitter::splitterMoved, this,
            [this, column](int, int handle) { notePaneSizes(*column, handle); });
  }
}

// A divider dragged: the panes on either side of it take the sizes the user chose, which every
// layout starts with. A pane the drag squeezed further along keeps its own, and gets it back as
// soon as the preview has room to spare.
void MainWindow::notePaneSizes(const QSplitter& splitter, int handle) {
  // Handle i lies between widgets i-1 and i. In Standard, dragging handle 2 sits between preview
  // and inspector, so only the inspector's width is recorded.
  for (const int i : {handle - 1, handle}) {
    const QWidget* pane = splitter.widget(i);
    if (pane == sidebar_) sidebarWidth_ = sidebar_->width();
    if (pane == inspector_) inspectorWidth_ = inspector_->width();
    if (pane == filmstrip_) filmstripHeight_ = filmstrip_->height();
  }
  // Any pane that another pane squeezed earlier may now get its width back.
  giveSidePanesTheirWidths();
}

// The side panes back to the widths they were given, as far as the preview can spare the room
// above its narrowest: after the window grew, or a divider moved away.
void MainWindow::giveSidePanesTheirWidths() {
  if (!splitter_) return;  // a resize before the first layout is arranged
  QList<int> sizes = splitter_->sizes();
  int centre = -1;
  for (int i = 0; i < splitter_->count(); ++i) {
    const QWidget* pane = splitter_->widget(i);
    // The centre is the pane that is neither side pane: the preview or the filmstrip column.
    if (pane != sidebar_ && pane != inspector_) centre = i;
  }
  if (centre < 0) return;
  const QWidget* middle = splitter_->widget(centre);
  // The room above the centre's minimum. With a centre of 700 and a minimum of 360, spare is 340.
  int spare = sizes[centre] - std::max(middle->minimumWidth(), middle->minimumSizeHint().width());
  bool changed = false;
  for (int i = 0; i < splitter_->count() && spare > 0; ++i) {
    const QWidget* pane = splitter_->widget(i);
    if (i == centre) continue;
    // The wish is clamped to the pane's bounds, and the gift is its shortfall capped by spare. A
    // sidebar at 150 wishing for 220 gets 70, leaving 270 for the inspector. Panes are served left
    // to right, and a pane at or above its wish is never shrunk.
    const int wish = std::clamp(pane == sidebar_ ? sidebarWidth_ : inspectorWidth_,
                                pane->minimumWidth(), pane->maximumWidth());
    const int given = std::min(wish - sizes[i], spare);
    if (given <= 0) continue;
    sizes[i] += given;
    sizes[centre] -= given;
    spare -= given;
    changed = true;
  }
  // The splitter is touched only when some pane actually grew.
  if (changed) splitter_->setSizes(sizes);
}

// Each window resize reruns the restore after the base class has handled the event.
void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  giveSidePanesTheirWidths();
}

void MainWindow::refresh() {
  const bool hasScans = !model_.items().empty();
  for (QAction* action : needScans_) action->setEnabled(hasScans);
  exportMarked_->setEnabled(!model_.marked().empty());
  {
    // Blocked so that copying the model's state sends none of these actions' signals.
    const QSignalBlocker cropBlocker(crop_);
    crop_->setChecked(model_.cropMode());
    const QSignalBlocker negativeBlocker(showNegative_);
    showNegative_->setChecked(model_.showNegative());
  }
  const AppLayout layout = model_.layout();
  for (QAction* choice : layouts_->actions()) {
    const QSignalBlocker blocker(choice);
    choice->setChecked(choice->data().toInt() == static_cast<int>(layout));
  }
  layout_->setProperty("symbol", rowOf(layout).symbol);
  layout_->setIcon(SymbolIcons::icon(rowOf(layout).symbol));
  // Swapped puts the inspector on the left, so the Adjustments icon shows a left sidebar.
  const char* sidebar = layout == AppLayout::swapped ? "sidebar.left" : "sidebar.right";
  adjustments_->setProperty("symbol", sidebar);
  adjustments_->setIcon(SymbolIcons::icon(sidebar));
  // The panes are rebuilt only when the layout or the inspector flag differs from what is
  // arranged, so other refreshes keep the current splitter sizes.
  if (layout != arranged_ || model_.showInspector() != arrangedInspector_) {
    arranged_ = layout;
    arrangedInspector_ = model_.showInspector();
    arrange();
  }
  refreshTitle();
}

void MainWindow::refreshTitle() {
  const QString project = model_.projectName();
  std::optional<QString> fileName;
  const auto index = model_.selectedIndex();
  // The selected scan's file name is decoded from file-system bytes; with no selection the title
  // gets no file name.
  if (index) fileName = QFile::decodeName(model_.items()[*index].url.filename().c_str());
  const QString title = WindowTitle::joined(
      WindowTitle::title(project, fileName),
      WindowTitle::subtitle(project, model_.hasUnsavedChanges(), index, model_.items().size()));
  // "[*]" in a title is Qt's placeholder for the modified mark; doubled, it shows as written.
  setWindowTitle(QString(title).replace("[*]", "[*][*]"));
}

// The flag is kept here and passed on to the preview pane.
void MainWindow::setDropTargeted(bool targeted) {
  dropTargeted_ = targeted;
  preview_->setDropTargeted(targeted);
}

// Shows the window system makes on its own are spontaneous and emit nothing.
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) emit shown();
}

// Without a guard the close is accepted; a guard returning false keeps the window open.
void MainWindow::closeEvent(QCloseEvent* event) { event->setAccepted(!mayClose_ || mayClose_()); }

// A drag with no local files is left unaccepted, and the drop target is never marked.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!carriesFiles(event->mimeData())) return;
  event->acceptProposedAction();
  setDropTargeted(true);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (carriesFiles(event->mimeData())) event->acceptProposedAction();
}

// Clears the mark when the drag leaves without dropping.
void MainWindow::dragLeaveEvent(QDragLeaveEvent*) { setDropTargeted(false); }

// Every dropped file and folder goes to the model in the order delivered, and the drop counts
// as accepted whatever the model then finds in it.
void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::filesystem::path> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Web links in a mixed drop are skipped.
    if (url.isLocalFile()) paths.push_back(localPath(url));
  }
  setDropTargeted(false);
  event->acceptProposedAction();
  calls_.addScans(std::move(paths));
}
