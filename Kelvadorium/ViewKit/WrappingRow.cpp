/*
 * Lays a row of items out greedily into lines. lines() breaks the entries at their preferred
 * widths, and arrange() walks those lines: for heightForWidth it only adds up their heights, and
 * for setGeometry it also sizes and places each item. Each entry pairs a layout item, owned by
 * this layout, with a stretch, and the list order is the visual order. A line only breaks just
 * after a shown item, so a spacer from addStretch moves with the item that follows it. Every
 * change to the entries invalidates the layout, and sizeHint assumes one line while minimumSize
 * takes the widest single item.
 */
#include "ViewKit/WrappingRow.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace {

// Spacers count as zero, so a stretch never raises the least width or causes a line break.
int leastWidth(QLayoutItem& item) {
  return item.spacerItem() ? 0 : item.minimumSize().width();
}

// The hint is kept within the item's own bounds: a hint of 300 with a maximum of 200 takes 200.
int preferredWidth(QLayoutItem& item) {
  if (item.spacerItem()) return 0;
  return std::clamp(item.sizeHint().width(), item.minimumSize().width(),
                    item.maximumSize().width());
}

// The taller of hint and minimum; a spacer adds no height to its line.
int lineHeightOf(QLayoutItem& item) {
  if (item.spacerItem()) return 0;
  return std::max(item.sizeHint().height(), item.minimumSize().height());
}

}  // namespace

WrappingRow::WrappingRow(QWidget* parent) : QLayout(parent) {}

// takeAt(0) returns null once the list is empty, which ends the loop after every owned item is
// deleted.
WrappingRow::~WrappingRow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrappingRow::addWidget(QWidget* widget, int stretch) {
  // Reparents the widget to the layout's parent widget before its item is stored.
  addChildWidget(widget);
  entries_.append({new QWidgetItem(widget), stretch});
  invalidate();
}

void WrappingRow::addStretch(int stretch) {
  // An expanding spacer whose width comes only from its share of stretch in arrange().
  entries_.append({new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), stretch});
  invalidate();
}

void WrappingRow::setLineSpacing(int spacing) {
  lineSpacing_ = spacing;
  invalidate();
}

// Items added through QLayout's generic path get no stretch.
void WrappingRow::addItem(QLayoutItem* item) {
  entries_.append({item, 0});
  invalidate();
}

QLayoutItem* WrappingRow::itemAt(int index) const {
  return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

// Ownership passes to the caller, and an index out of range yields null.
QLayoutItem* WrappingRow::takeAt(int index) {
  if (index < 0 || index >= entries_.size()) return nullptr;
  QLayoutItem* item = entries_.takeAt(index).item;
  invalidate();
  return item;
}

int WrappingRow::count() const { return static_cast<int>(entries_.size()); }

// Any entry with stretch or a horizontally expanding item makes the whole row expand horizontally.
Qt::Orientations WrappingRow::expandingDirections() const {
  for (const Entry& entry : entries_) {
    if (entry.stretch > 0 || (entry.item->expandingDirections() & Qt::Horizontal))
      return Qt::Horizontal;
  }
  return {};
}

// As a box spaces its items: the spacing set, else the style's.
int WrappingRow::horizontalGap() const {
  // A negative spacing means none was set, so the style's metric is used, floored at zero; without
  // a parent widget there is no gap.
  if (spacing() >= 0) return spacing();
  const QWidget* widget = parentWidget();
  return widget ? std::max(widget->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr,
                                                         widget),
                           0)
                : 0;
}

// Greedy by preferred widths, so every item that can be shown whole is; a stretch goes to the
// line of the item that follows it.
std::vector<WrappingRow::Line> WrappingRow::lines(int width) const {
  std::vector<Line> result;
  Line line;
  int used = 0;
  bool holdsItem = false;
  // One past the last shown item placed: a break ends the line there, so the spacers after it open
  // the next line.
  int unitStart = 0;
  const int gap = horizontalGap();
  for (int i = 0; i < entries_.size(); ++i) {
    QLayoutItem& item = *entries_[i].item;
    if (item.spacerItem() || item.isEmpty()) continue;  // a stretch goes with the item after it
    const int wants = preferredWidth(item);
    // A line with no item yet always takes the next one, even one wider than `width`, and
    // arrange() then shrinks it. Example: width 200, gap 6, items of 120 and 90 give 120 + 6 + 90
    // = 216 > 200, so the 90 starts a new line.
    if (holdsItem && used + gap + wants > width) {
      line.end = unitStart;
      result.push_back(line);
      line = Line{unitStart, 0, 0};
      used = 0;
      holdsItem = false;
    }
    used += (holdsItem ? gap : 0) + wants;
    holdsItem = true;
    line.height = std::max(line.height, lineHeightOf(item));
    unitStart = i + 1;
  }
  // The last line runs to the end and takes any trailing spacers; with no shown items this is one
  // empty line of height 0.
  line.end = static_cast<int>(entries_.size());
  result.push_back(line);
  return result;
}

int WrappingRow::lineCount(int width) const {
  const QMargins m = contentsMargins();
  // Margins come off first, because lines() works on the inner width.
  return static_cast<int>(lines(width - m.left() - m.right()).size());
}

// Returns the height of all lines plus the spacing between them and the margins; with `place`
// false it only measures.
int WrappingRow::arrange(const QRect& area, bool place) const {
  const QMargins m = contentsMargins();
  const QRect inner = area.marginsRemoved(m);
  const std::vector<Line> broken = lines(inner.width());
  const int gap = horizontalGap();
  int y = inner.top();
  for (size_t l = 0; l < broken.size(); ++l) {
    const Line& line = broken[l];
    if (l > 0) y += lineSpacing_;
    if (place) {
      // Preferred widths, shrunk towards the least where an item alone is wider than the line,
      // or the room left shared by stretch.
      std::vector<int> widths;
      int total = 0, shrinkable = 0, stretch = 0, shown = 0;
      for (int i = line.first; i < line.end; ++i) {
        const Entry& entry = entries_[i];
        // Spacers are kept out of this test so their stretch still counts; hidden items take no
        // width.
        const bool empty = !entry.item->spacerItem() && entry.item->isEmpty();
        const int w = empty ? 0 : preferredWidth(*entry.item);
        widths.push_back(w);
        if (empty) continue;
        total += w;
        shrinkable += w - leastWidth(*entry.item);
        stretch += entry.stretch;
        if (!entry.item->spacerItem()) ++shown;
      }
      // Gaps fall only between shown items, never beside spacers.
      total += gap * std::max(shown - 1, 0);
      int room = inner.width() - total;
      if (room < 0 && shrinkable > 0) {
        // Each item gives up a share in proportion to its slack above its least width. Example: a
        // cut of 30 with total slack 60 takes 20 from an item whose slack is 40.
        const int cut = std::min(-room, shrinkable);
        int left = cut;
        for (int i = line.first; i < line.end; ++i) {
          QLayoutItem& item = *entries_[i].item;
          if (item.spacerItem() || item.isEmpty()) continue;
          int& w = widths[static_cast<size_t>(i - line.first)];
          // The 64-bit product cannot overflow, and the truncation leaves a remainder in `left`.
          const int share = static_cast<int>(int64_t(cut) * (w - leastWidth(item)) / shrinkable);
          w -= share;
          left -= share;
        }
        // The rounding remainder is taken from items in order, never below their least width.
        for (int i = line.first; i < line.end && left > 0; ++i) {
          QLayoutItem& item = *entries_[i].item;
          if (item.spacerItem() || item.isEmpty()) continue;
          int& w = widths[static_cast<size_t>(i - line.first)];
          const int more = std::min(left, w - leastWidth(item));
          w -= more;
          left -= more;
        }
        // Nothing is left to share by stretch on an overfull line.
        room = 0;
      }
      if (room > 0 && stretch > 0) {
        int left = room;
        int lastStretched = -1;
        for (int i = line.first; i < line.end; ++i) {
          const Entry& entry = entries_[i];
          if (entry.stretch <= 0 || (!entry.item->spacerItem() && entry.item->isEmpty())) continue;
          // Example: room 50 with stretches 1 and 2 gives shares of 16 and 33, and the 1 left over
          // goes to the last stretched entry, so the line fills exactly.
          const int share = static_cast<int>(int64_t(room) * entry.stretch / stretch);
          widths[static_cast<size_t>(i - line.first)] += share;
          left -= share;
          lastStretched = i;
        }
        if (lastStretched >= 0) widths[static_cast<size_t>(lastStretched - line.first)] += left;
      }
      int x = inner.left();
      bool first = true;
      for (int i = line.first; i < line.end; ++i) {
        QLayoutItem& item = *entries_[i].item;
        const int w = widths[static_cast<size_t>(i - line.first)];
        // A spacer only moves x along, with no gap before or after it.
        if (item.spacerItem()) {
          x += w;
          continue;
        }
        if (item.isEmpty()) continue;
        if (!first) x += gap;
        first = false;
        // An item shorter than its line is centred vertically in it.
        const int h = std::min(line.height, lineHeightOf(item));
        item.setGeometry(QRect(x, y + (line.height - h) / 2, w, h));
        x += w;
      }
    }
    y += line.height;
  }
  return y - inner.top() + m.top() + m.bottom();
}

// Only the width matters for breaking, so a zero-height rectangle serves for measuring.
int WrappingRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrappingRow::sizeHint() const {
  int width = 0, height = 0, shown = 0;
  for (const Entry& entry : entries_) {
    if (entry.item->spacerItem() || entry.item->isEmpty()) continue;
    width += preferredWidth(*entry.item);
    height = std::max(height, lineHeightOf(*entry.item));
    ++shown;
  }
  width += horizontalGap() * std::max(shown - 1, 0);
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize WrappingRow::minimumSize() const {
  int width = 0, height = 0;
  for (const Entry& entry : entries_) {
    if (entry.item->spacerItem() || entry.item->isEmpty()) continue;
    // Any item may sit alone on a line, so the least width is the widest single one.
    width = std::max(width, leastWidth(*entry.item));
    height = std::max(height, lineHeightOf(*entry.item));
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void WrappingRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // After the base class stores the rectangle, every item is sized and placed within it.
  arrange(rect, true);
}
