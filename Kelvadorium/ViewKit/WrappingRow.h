// A row of controls laid out like a horizontal box while they fit, and carried onto further
// lines where the width is too narrow for them, so no control of a narrow column is ever cut
// off. Items keep their preferred widths; one alone on a line that is narrower still shrinks
// towards its least (a text that can be shortened). The room left on a line goes to its items
// of non-zero stretch, else stays at the right. A stretch keeps to the item after it: a control
// pushed to the right stays at the right on the line it moves to.
#pragma once

#include <QLayout>
#include <QList>

class WrappingRow final : public QLayout {
 public:
  explicit WrappingRow(QWidget* parent = nullptr);
  ~WrappingRow() override;

  void addWidget(QWidget* widget, int stretch = 0);
  void addStretch(int stretch = 1);
  // The room between lines; the room between items is the layout's spacing.
  void setLineSpacing(int spacing);

  // The number of lines the items take at `width`, margins included.
  int lineCount(int width) const;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    int stretch;
  };
  struct Line {
    int first = 0;
    int end = 0;  // one past the last item
    int height = 0;
  };
  // Breaks the items into lines across `width` (margins excluded); places them when `place`.
  int arrange(const QRect& area, bool place) const;
  std::vector<Line> lines(int width) const;
  int horizontalGap() const;

  QList<Entry> entries_;
  int lineSpacing_ = 4;
};
