/*
 * The preview area's top widget, which stacks the empty state, the zoomable picture, a note for
 * unreadable scans, a progress badge, the loupe corner, the tool bar and a drop highlight over a
 * filled background. `refresh` runs on model and preference changes: it takes fresh
 * `PreviewLayers` flags, sets each child's visibility and the bar's kind, then `keepBarWhole` and
 * `place` size and lay them out. An application-wide event filter turns bare Return, Enter and
 * Escape into clicks on the bar's confirm and back buttons. The minimum width is the larger of the
 * width set from outside and what the bar needs.
 */
#include "Preview/PreviewPane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "Model/AppModel.h"
#include "Preview/DropHighlight.h"
#include "Preview/EmptyDropState.h"
#include "Preview/LoupeBar.h"
#include "Preview/PreviewCalls.h"
#include "Preview/PreviewToolBar.h"
#include "Preview/ProgressBadge.h"
#include "Preview/TextFocus.h"
#include "Preview/ZoomablePreview.h"
#include "Windows/FontRoles.h"

namespace {
constexpr int barBottomMargin = 16;
constexpr int barSideRoom = 16;
constexpr int noteSideRoom = 40;

// Why the selected scan shows no picture: white at 0.9 * 0.55 over the dark pane, as the empty
// state's secondary lines.
QLabel* makeUnreadableNote(QWidget* parent) {
  auto* note = new QLabel(parent);
  note->setObjectName("UnreadableNote");
  note->setFont(FontRoles::font(FontRole::title3));
  QPalette palette = note->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.9f * 0.55f));
  note->setPalette(palette);
  note->setAlignment(Qt::AlignCenter);
  note->setWordWrap(true);
  note->setTextFormat(Qt::PlainText);
  note->hide();
  return note;
}

}  // namespace

PreviewPane::PreviewPane(AppModel& model, const PreviewCalls& calls, QWidget* parent)
    : QWidget(parent), model_(model), calls_(calls) {
  setObjectName("PreviewPane");
  // `paintEvent` fills every area it is asked to paint, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  empty_ = new EmptyDropState([this] { calls_.showAddPanel(); }, this);
  picture_ = new ZoomablePreview(model_, calls_, this);
  unreadable_ = makeUnreadableNote(this);
  badge_ = new ProgressBadge(this);
  loupeCorner_ = new QWidget(this);
  loupeCorner_->setObjectName("LoupeCorner");
  auto* loupeRow = new QHBoxLayout(loupeCorner_);
  loupeRow->setContentsMargins(0, 0, 0, 0);
  loupe_ = new LoupeBar(model_, loupeCorner_);
  loupeRow->addWidget(loupe_);
  // The loupe readout depends on the picture's geometry as well as on the model.
  connect(picture_, &ZoomablePreview::geometryReported, loupe_, &LoupeBar::refresh);
  bar_ = new PreviewToolBar(model_, calls_, this);
  highlight_ = new DropHighlight(this);
  highlight_->hide();

  for (auto changed : {&AppModel::itemsChanged,
                       &AppModel::selectionChanged,
                       &AppModel::previewChanged,
                       &AppModel::isRenderingChanged,
                       &AppModel::isRenderingDetailChanged,
                       &AppModel::compareModeChanged,
                       &AppModel::showNegativeChanged,
                       &AppModel::cropModeChanged,
                       &AppModel::wbPickModeChanged,
                       &AppModel::redEyeModeChanged,
                       &AppModel::dodgeModeChanged,
                       &AppModel::spotModeChanged,
                       &AppModel::dustCandidatesChanged,
                       &AppModel::keptDustChanged,
                       &AppModel::spotSelectingChanged,
                       &AppModel::selectedRepairChanged,
                       &AppModel::selectedLayerIDChanged,
                       &AppModel::liveRotationChanged,
                       &AppModel::beforePreviewChanged,
                       &AppModel::previewIsUncroppedChanged}) {
    connect(&model_, changed, this, &PreviewPane::refresh);
  }
  connect(&model_.preferences(), &Preferences::changed, this, [this](const QString& key) {
    // Among preference changes, only these two keys affect the pane.
    if (key == "healTool" || key == "dodgeShape") refresh();
  });
  // Installed on the application so that keys sent to any widget reach the pane; the destructor
  // removes it.
  qApp->installEventFilter(this);
  refresh();
}

PreviewPane::~PreviewPane() { qApp->removeEventFilter(this); }

QColor PreviewPane::background() { return ZoomablePreview::backdrop(); }

void PreviewPane::setDropTargeted(bool targeted) {
  if (dropTargeted_ == targeted) return;
  dropTargeted_ = targeted;
  highlight_->setVisible(targeted);
  // Raised so the highlight lies over the other children while shown.
  highlight_->raise();
}

void PreviewPane::refresh() {
  flags_ = PreviewLayers::flagsOf(model_);
  // A picture is shown only when there are scans and the model has a preview.
  const bool shown = flags_.hasScans && model_.preview();
  empty_->setVisible(!flags_.hasScans);
  // The note is asked for only when scans exist but no preview does; a null result hides both the
  // note and the picture host.
  const std::optional<QString> note =
      flags_.hasScans && !shown ? model_.unreadableNote() : std::nullopt;
  // Under the note the host stays, empty: its keys browse on from a scan that cannot be read.
  picture_->setVisible(shown || note);
  unreadable_->setText(note.value_or(QString()));
  unreadable_->setVisible(note.has_value());
  loupeCorner_->setVisible(shown);
  badge_->setVisible(model_.isRendering() || model_.isRenderingDetail());
  badge_->setText(PreviewLayers::badgeText(model_.isRendering(), model_.isRenderingDetail()));
  bar_->refresh(PreviewLayers::bar(flags_));
  keepBarWhole();
  place();
}

// The height is 0, so only the width is constrained.
QSize PreviewPane::minimumSizeHint() const { return {std::max(narrowest_, barNeeds_), 0}; }

void PreviewPane::setNarrowestWidth(int width) {
  narrowest_ = width;
  updateGeometry();
}

void PreviewPane::keepBarWhole() {
  // For example, a bar whose narrowest width is 300 needs 300 + 2 × 16 = 332 pixels; no bar needs
  // 0.
  const int needs = bar_->kind() == BarKind::none ? 0 : bar_->narrowestWidth() + 2 * barSideRoom;
  // Geometry is only re-requested from the layout when the need changes.
  if (needs == barNeeds_) return;
  barNeeds_ = needs;
  updateGeometry();
}

void PreviewPane::place() {
  const QRect area = rect();
  picture_->setGeometry(area);
  empty_->setGeometry(area);
  unreadable_->setGeometry(area.adjusted(noteSideRoom, 0, -noteSideRoom, 0));
  highlight_->setGeometry(area);

  const QSize badge = badge_->sizeHint();
  // `right() + 1` is the rectangle's right edge, so the badge sits flush in the top-right corner.
  badge_->setGeometry(area.right() + 1 - badge.width(), area.top(), badge.width(), badge.height());

  QRect barPlace;
  if (bar_->kind() != BarKind::none) {
    // The bar gets the pane's width less 16 on each side, never below zero.
    const QSize bar = bar_->sizeWithin(std::max(area.width() - 2 * barSideRoom, 0));
    // Centred horizontally, with its bottom 16 pixels above the pane's bottom.
    barPlace = QRect((area.width() - bar.width()) / 2,
                     area.height() - barBottomMargin - bar.height(), bar.width(), bar.height());
    bar_->setGeometry(barPlace);
  }

  const QSize loupe = loupeCorner_->sizeHint().expandedTo(QSize(0, 0));
  // With no bar, `barPlace` stays empty, so the loupe keeps its plain margin.
  loupeCorner_->setGeometry(PreviewLayers::loupePlace(flags_, area.size(), loupe, barPlace));
  // Raised last so that no earlier geometry change leaves it beneath a sibling.
  highlight_->raise();
}

void PreviewPane::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), background());
}

void PreviewPane::resizeEvent(QResizeEvent*) { place(); }

bool PreviewPane::pressBarKey(int key) {
  // A hidden bar leaves the key unhandled, so the event passes on.
  if (!bar_->isVisible()) return false;
  QAbstractButton* button = key == Qt::Key_Escape ? bar_->backButton() : bar_->confirmButton();
  // A missing or disabled button also leaves the key to other widgets.
  if (!button || !button->isEnabled()) return false;
  button->click();
  return true;
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses, and only while the pane is on screen.
  if (event->type() != QEvent::KeyPress || !isVisible()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool confirm = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (!confirm && key->key() != Qt::Key_Escape) return false;
  // Without modifiers; the keypad's Enter carries the keypad flag.
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  const auto* receiver = qobject_cast<QWidget*>(watched);
  // Keys aimed at other windows or at non-widget objects are ignored.
  if (!receiver || receiver->window() != window()) return false;
  // A widget holding text keeps its own Return and Escape.
  if (TextFocus::held(QApplication::focusWidget())) return false;
  // Enter is treated as Return; a true result consumes the event.
  return pressBarKey(confirm ? Qt::Key_Return : Qt::Key_Escape);
}
