// The preview column of the main window: layers over a dark background, back to front: the
// empty drop state while there are no scans, the picture of the selected scan (or, when its file
// cannot be read, a line saying why), the progress badge
// while a render runs, the loupe bar in its corner, the tool bar or note of the active tool, and
// the dashed highlight while files are dragged over the window. It owns no document state: it
// follows the model's published fields, and Return and Escape press the buttons of the bar shown
// unless a text field has the keyboard.
#pragma once

#include <QWidget>

#include "Preview/PreviewLayers.h"

class AppModel;
class DropHighlight;
class EmptyDropState;
class LoupeBar;
class ProgressBadge;
class PreviewToolBar;
class QLabel;
class ZoomablePreview;
struct PreviewCalls;

class PreviewPane final : public QWidget {
  Q_OBJECT

 public:
  PreviewPane(AppModel& model, const PreviewCalls& calls, QWidget* parent = nullptr);
  ~PreviewPane() override;

  QSize sizeHint() const override { return {360, 300}; }
  // The narrowest the window's layout may make the pane, or wider where the tool bar shown
  // needs more, so no button of it is ever cut off.
  QSize minimumSizeHint() const override;
  void setNarrowestWidth(int width);

  void setDropTargeted(bool targeted);
  bool dropTargeted() const { return dropTargeted_; }

  ZoomablePreview* picture() const { return picture_; }
  PreviewToolBar* toolBar() const { return bar_; }
  ProgressBadge* badge() const { return badge_; }
  // The loupe bar's place in the bottom-right corner.
  QWidget* loupeCorner() const { return loupeCorner_; }
  LoupeBar* loupeBar() const { return loupe_; }
  // Shown in place of the picture while the session holds no scans.
  EmptyDropState* emptyState() const { return empty_; }
  // Shown in place of the picture while the selected scan is marked unreadable.
  QLabel* unreadableNote() const { return unreadable_; }
  DropHighlight* dropHighlight() const { return highlight_; }

  // The background: an opaque grey of white level 0.13.
  static QColor background();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void place();
  void keepBarWhole();
  // Return or Escape on the window: the bar's button, when one is shown and may be pressed.
  bool pressBarKey(int key);

  AppModel& model_;
  const PreviewCalls& calls_;
  bool dropTargeted_ = false;
  int narrowest_ = 0;
  int barNeeds_ = 0;  // the width the tool bar shown needs, with its room at the sides
  PreviewFlags flags_;
  EmptyDropState* empty_;
  ZoomablePreview* picture_;
  QLabel* unreadable_;
  LoupeBar* loupe_;
  ProgressBadge* badge_;
  QWidget* loupeCorner_;
  PreviewToolBar* bar_;
  DropHighlight* highlight_;
};
