// The zoomable preview: its arithmetic (fit, placement, detail wish), scrolls and pinches, the
// event catcher's table and its behaviour in a window (text fields, menus, other windows), the
// held space and pan drags with their cursors, ends of gestures that never see their release,
// the loupe bar, the empty state and the straighten slider.
#include "Preview/ZoomablePreview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <functional>

#include "Model/AppModel.h"
#include "Preview/CatcherRules.h"
#include "Preview/EmptyDropState.h"
#include "Preview/LoupeBar.h"
#include "Preview/LoupeReadout.h"
#include "Preview/PreviewCalls.h"
#include "Preview/PreviewFit.h"
#include "Preview/PreviewLayers.h"
#include "Preview/PreviewPane.h"
#include "Preview/ScrollZoom.h"
#include "Preview/StraightenSlider.h"
#include "Preview/ZoomEventCatcher.h"
#include "Rendering/PreviewImage.h"
#include "Testing/TestServices.h"
#include "SliderKnob.h"

namespace zoomable_preview_test {

namespace {

// --- Arithmetic.

TEST(PreviewFit, TheFitLeavesItsMarginsAndNeverVanishes) {
  // Each row holds the area to fit into, the picture's pixel size, crop mode, and the expected
  // fitted size in points.
  struct Case {
    const char* name;
    QSizeF area;
    QSize pixels;
    bool crop;
    QSizeF fitted;
  };
  // The margins come to 48 points in each direction, or 128 wide and 164 high in crop mode. So
  // 1048×1000 leaves 1000 wide, and 3000:2000 gives 666.67 high. Where the margins eat the whole
  // area, the fit falls to 1 point wide with the aspect kept (300×200 → 1 × 2/3) rather than
  // vanishing. A picture with zero pixels on a side fits to an empty size.
  for (const Case& c : std::vector<Case>{
           {"landscape, width decides", {1048, 1000}, {3000, 2000}, false, {1000, 1000 * 2 / 3.0}},
           {"landscape, height decides", {2000, 448}, {3000, 2000}, false, {600, 400}},
           {"portrait", {1000, 848}, {2000, 4000}, false, {400, 800}},
           {"crop mode", {1128, 1164}, {3000, 2000}, true, {1000, 1000 * 2 / 3.0}},
           {"crop mode, height decides", {2000, 564}, {3000, 2000}, true, {600, 400}},
           {"an area below the margins", {30, 20}, {300, 200}, false, {1, 2 / 3.0}},
           {"below the crop margins", {100, 100}, {200, 100}, true, {1, 0.5}},
           {"no pixels", {800, 600}, {0, 200}, false, {}},
       }) {
    const QSizeF fitted = PreviewFit::fittedSize(c.area, c.pixels, c.crop);
    EXPECT_NEAR(fitted.width(), c.fitted.width(), 1e-9) << c.name;
    EXPECT_NEAR(fitted.height(), c.fitted.height(), 1e-9) << c.name;
  }
  // Crop mode lifts the picture 38 points. Outside it nothing moves.
  EXPECT_EQ(PreviewFit::centringOffset(true), -38);
  EXPECT_EQ(PreviewFit::centringOffset(false), 0);
}

TEST(PreviewFit, OverlayPointsFollowZoomPanAndTheCropModeShift) {
  // Area 1000×800, fitted 600×400, zoom 3, pan (30, −20) and the crop-mode offset of −38.
  const PreviewFit::Placement crop{{1000, 800}, {600, 400}, 3, {30, -20}, -38};
  // The picture's centre lies at the area's centre moved by the pan and 38 pt up.
  const QPointF centre = PreviewFit::areaPoint(crop, {300, 200});
  // The picture's centre (300, 200) lands at 500 + 30 = 530 across and 400 − 20 − 38 = 342 down.
  EXPECT_NEAR(centre.x(), 530, 1e-9);
  EXPECT_NEAR(centre.y(), 400 - 20 - 38, 1e-9);
  // areaPoint and overlayPoint are inverses: corners and a fractional point come back unchanged to
  // 1e-9.
  for (QPointF p : {QPointF(0, 0), QPointF(600, 400), QPointF(123.5, 77.25)}) {
    const QPointF back = PreviewFit::overlayPoint(crop, PreviewFit::areaPoint(crop, p));
    EXPECT_NEAR(back.x(), p.x(), 1e-9);
    EXPECT_NEAR(back.y(), p.y(), 1e-9);
  }
  // One point of the picture is three points on screen.
  const QPointF a = PreviewFit::areaPoint(crop, {10, 10});
  const QPointF b = PreviewFit::areaPoint(crop, {11, 10});
  EXPECT_NEAR(b.x() - a.x(), 3, 1e-9);
}

TEST(PreviewFit, TheDetailWishComesWithFifteenPercentToSpare) {
  struct Case {
    // Each row holds the preview's pixel width, whether it came from a quick pass, the zoom, and
    // whether detail is wanted.
    const char* name;
    double pixels;
    bool quick;
    double zoom;
    bool wish;
  };
  // Fitted 1200 pt wide on a screen of backing scale 2.
  for (const Case& c : std::vector<Case>{{"full pass, fitted", 2400, false, 1, false},
                                         {"full pass at 1.15", 2400, false, 1.15, false},
                                         {"full pass at 1.16", 2400, false, 1.16, true},
                                         {"quick pass at 1.15", 1200, true, 1.15, false},
                                         {"quick pass at 1.16", 1200, true, 1.16, true},
                                         {"a quick pass counts twice", 1200, false, 1.16, true}}) {
    // The screen needs 1200 × zoom × 2 device pixels, and detail is wanted once that exceeds the
    // preview's width × 1.15. At 1.16, 2784 > 2400 × 1.15 = 2760, but at 1.15 the two are equal,
    // so no wish. A quick pass's 1200 pixels count as 2400; the last row shows that without the
    // doubling the same 1200 already wishes.
    EXPECT_EQ(PreviewFit::detailWish(c.pixels, c.quick, 1200, c.zoom, 2), c.wish) << c.name;
  }
  // With no screen value the backing scale is taken as 2.
  EXPECT_EQ(PreviewFit::backingScale(std::nullopt), 2);
  EXPECT_EQ(PreviewFit::backingScale(1.25), 1.25);
  // Magnified means above a small tolerance over 1: 1.0001 is still the fit, 1.01 is not. The
  // first flag gives pan mode even at the fit, and the last one takes it away while magnified.
  EXPECT_FALSE(PreviewFit::panMode(false, 1.0001, false));
  EXPECT_TRUE(PreviewFit::panMode(false, 1.01, false));
  EXPECT_FALSE(PreviewFit::panMode(false, 3, true));
  EXPECT_TRUE(PreviewFit::panMode(true, 1, true));
}

TEST(ScrollZoom, WheelsZoomAboutThePointerAndTrackpadsPanWhileMagnified) {
  // A wheel zooms by e^0.12 per line and a precise scroll by e^0.01 per unit, so a precise delta
  // of 10 gives e^0.1.
  EXPECT_NEAR(ScrollZoom::factor(1, false), std::exp(0.12), 1e-12);
  EXPECT_NEAR(ScrollZoom::factor(-1, false), 1 / std::exp(0.12), 1e-12);
  EXPECT_NEAR(ScrollZoom::factor(10, true), std::exp(0.1), 1e-12);
  // Huge, infinite or NaN deltas must still give a finite, positive factor and a finite pinch
  // zoom.
  for (double wild : {1e300, -1e300, double(INFINITY), -double(INFINITY), double(NAN)}) {
    const double f = ScrollZoom::factor(wild, false);
    EXPECT_TRUE(std::isfinite(f) && f > 0) << wild;
    EXPECT_TRUE(std::isfinite(ScrollZoom::pinchZoom(4, wild))) << wild;
  }

  using Kind = ScrollZoom::Outcome::Kind;
  struct Case {
    const char* name;
    ScrollZoom::Scroll scroll;
    double zoom;
    Kind kind;
  };
  const QSizeF area(1000, 800);
  // The pointer at (700, 100) in a 1000×800 area lies (200, −300) from its centre, and that is the
  // anchor the zoom keeps still. A precise scroll at the fit passes on, while above it the delta
  // pans as it is. Ctrl turns a precise scroll into a zoom even at the fit.
  for (const Case& c : std::vector<Case>{
           {"wheel at the fit", {{0, 1}, false, false, {700, 100}}, 1, Kind::zoom},
           {"trackpad at the fit", {{3, 4}, true, false, {700, 100}}, 1.0001, Kind::pass},
           {"trackpad magnified", {{3, 4}, true, false, {700, 100}}, 1.01, Kind::pan},
           {"trackpad with Ctrl", {{3, 10}, true, true, {700, 100}}, 1, Kind::zoom}}) {
    const ScrollZoom::Outcome o = ScrollZoom::decide(c.scroll, c.zoom, area);
    EXPECT_EQ(o.kind, c.kind) << c.name;
    if (o.kind == Kind::zoom) {
      EXPECT_EQ(o.anchor, QPointF(200, -300)) << c.name;
      EXPECT_NEAR(o.factor, std::exp(c.scroll.precise ? 0.1 : 0.12), 1e-12) << c.name;
    }
    if (o.kind == Kind::pan) {
      EXPECT_EQ(o.panBy, QSizeF(3, 4)) << c.name;
    }
  }
  // A pixel delta makes a scroll precise; angles count in lines of 120.
  const ScrollZoom::Scroll touchpad = ScrollZoom::fromWheel({0, 0}, {0, 240}, false, {});
  EXPECT_FALSE(touchpad.precise);
  EXPECT_EQ(touchpad.delta, QPointF(0, 2));
  // Any non-zero pixel delta makes the scroll precise.
  EXPECT_TRUE(ScrollZoom::fromWheel({2, 5}, {0, 120}, false, {}).precise);
  // A pinch multiplies the zoom by one plus its amount: 2 × 1.25 = 2.5.
  EXPECT_NEAR(ScrollZoom::pinchZoom(2, 0.25), 2.5, 1e-12);
}

TEST(CatcherRules, KeysPassOnUnlessTheyAreThePreviewsAlone) {
  using Report = CatcherRules::Decision::Report;
  struct Case {
    // The browse key and shift flag are only compared for browse reports, so other rows leave them
    // at their defaults.
    const char* name;
    CatcherRules::Key key;
    Report report;
    bool swallow;
    BrowseKey browse = BrowseKey::left;
    bool shift = false;
  };
  // Builds a key that is a press in the preview's own window with no text field focused, changed
  // only by what a row sets.
  auto key = [](int code, QString text = {}, Qt::KeyboardModifiers m = Qt::NoModifier) {
    CatcherRules::Key k;
    k.key = code;
    k.text = std::move(text);
    k.modifiers = m;
    return k;
  };
  // Copies the key and applies one change to it, so each row starts from the same base key.
  auto with = [](CatcherRules::Key k, auto change) {
    change(k);
    return k;
  };
  const auto space = key(Qt::Key_Space, " ");
  // The space is swallowed only in the preview's own window, outside text fields. A release is
  // reported only after a reported press, and even from another window, so a held space cannot
  // stick, but it is not swallowed there. Brackets are known by their text, which works on any
  // layout, and are never swallowed. Arrows, Delete, Backspace and M browse, while Ctrl+Left is
  // left to the menu's shortcut.
  const std::vector<Case> cases = {
      {"space", space, Report::spaceDown, true},
      {"space with Ctrl", key(Qt::Key_Space, " ", Qt::ControlModifier), Report::spaceDown, true},
      {"space repeating", with(space, [](auto& k) { k.spaceDown = k.autoRepeat = true; }),
       Report::none, true},
      {"space in a text field", with(space, [](auto& k) { k.textFocus = true; }), Report::none,
       false},
      {"space in another window", with(space, [](auto& k) { k.ownWindow = false; }), Report::none,
       false},
      {"space released", with(space, [](auto& k) { k.press = false, k.spaceDown = true; }),
       Report::spaceUp, true},
      {"a repeat's release",
       with(space, [](auto& k) { k.press = false, k.spaceDown = k.autoRepeat = true; }),
       Report::none, true},
      {"released in another window",
       with(space, [](auto& k) { k.press = false, k.spaceDown = true, k.ownWindow = false; }),
       Report::spaceUp, false},
      {"a release never reported", with(space, [](auto& k) { k.press = false; }), Report::none,
       false},
      {"[", key(Qt::Key_BracketLeft, "["), Report::bracket, false},
      {"] by its text on any layout", key(Qt::Key_unknown, "]"), Report::bracket, false},
      {"[ with Meta", key(Qt::Key_BracketLeft, "[", Qt::MetaModifier), Report::none, false},
      {"[ with AltGr", key(Qt::Key_BracketLeft, "[", Qt::GroupSwitchModifier), Report::bracket,
       false},
      {"[ in a text field",
       with(key(Qt::Key_BracketLeft, "["), [](auto& k) { k.textFocus = true; }), Report::none,
       false},
      {"Backspace", key(Qt::Key_Backspace), Report::browse, false, BrowseKey::delete_},
      {"Delete", key(Qt::Key_Delete), Report::browse, false, BrowseKey::delete_},
      {"Delete with Alt", key(Qt::Key_Delete, {}, Qt::AltModifier), Report::none, false},
      {"Left", key(Qt::Key_Left), Report::browse, false, BrowseKey::left},
      {"Shift+Right", key(Qt::Key_Right, {}, Qt::ShiftModifier), Report::browse, false,
       BrowseKey::right, true},
      {"Up", key(Qt::Key_Up), Report::browse, false, BrowseKey::up},
      {"Down", key(Qt::Key_Down), Report::browse, false, BrowseKey::down},
      {"Ctrl+Left", key(Qt::Key_Left, {}, Qt::ControlModifier), Report::none, false},
      {"Left in a text field", with(key(Qt::Key_Left), [](auto& k) { k.textFocus = true; }),
       Report::none, false},
      {"Left in another window", with(key(Qt::Key_Left), [](auto& k) { k.ownWindow = false; }),
       Report::none, false},
      {"M", key(Qt::Key_M, "m"), Report::browse, false, BrowseKey::mark},
      {"Shift+M", key(Qt::Key_M, "M", Qt::ShiftModifier), Report::none, false},
      {"another key", key(Qt::Key_A, "a"), Report::none, false},
  };
  for (const Case& c : cases) {
    const CatcherRules::Decision d = CatcherRules::decide(c.key);
    EXPECT_EQ(d.report, c.report) << c.name;
    EXPECT_EQ(d.swallow, c.swallow) << c.name;
    if (c.report == Report::browse) {
      EXPECT_EQ(d.browse, c.browse) << c.name;
      EXPECT_EQ(d.shift, c.shift) << c.name;
    }
    if (c.report == Report::bracket) {
      // "]" asks for the larger size and "[" for the smaller.
      EXPECT_EQ(d.larger, c.key.text == "]") << c.name;
    }
  }
  // The preview takes a scroll only when both flags hold.
  EXPECT_TRUE(CatcherRules::takesScroll(true, true));
  EXPECT_FALSE(CatcherRules::takesScroll(true, false));
  EXPECT_FALSE(CatcherRules::takesScroll(false, true));
}

TEST(LoupeReadout, ReadsFitPercentOrTimesAndEnablesWithinTheLimits) {
  // Within the fit tolerance the readout says "Fit". Otherwise it shows a percentage when one is
  // known, or a one-decimal multiple, so 12.34 reads 12.3×.
  EXPECT_EQ(LoupeReadout::text(1, 40), "Fit");
  EXPECT_EQ(LoupeReadout::text(1.0001, std::nullopt), "Fit");
  EXPECT_EQ(LoupeReadout::text(2.5, 250), "250%");
  EXPECT_EQ(LoupeReadout::text(2.5, std::nullopt), QString::fromUtf8("2.5×"));
  EXPECT_EQ(LoupeReadout::text(12.34, std::nullopt), QString::fromUtf8("12.3×"));
  // Zooming out is only offered beyond the fit tolerance: 1.0001 counts as the fit, 1.0002 does
  // not.
  EXPECT_FALSE(LoupeReadout::canZoomOut(1.0001));
  EXPECT_TRUE(LoupeReadout::canZoomOut(1.0002));
  // The largest zoom: max(4 × 1:1, 8).
  EXPECT_TRUE(LoupeReadout::canZoomIn(7.998, 1));
  EXPECT_FALSE(LoupeReadout::canZoomIn(7.9995, 1));
  EXPECT_TRUE(LoupeReadout::canZoomIn(11.99, 3));
  EXPECT_FALSE(LoupeReadout::canZoomIn(11.9995, 3));
}

TEST(PreviewLayers, TheClippingMaskShowsWhenWantedAndMeasuredOutsideCropMode) {
  struct Case {
    // Each row is whether clipping is wanted, whether a mask was measured, crop mode, and whether
    // the mask shows.
    bool showClipping, hasMask, crop, shown;
  };
  for (const Case& c : std::vector<Case>{{true, true, false, true},
                                         {true, false, false, false},
                                         {false, true, false, false},
                                         {true, true, true, false}}) {
    PreviewFlags f;
    f.showClipping = c.showClipping;
    f.hasClipMask = c.hasMask;
    f.cropMode = c.crop;
    EXPECT_EQ(PreviewLayers::clipMask(f), c.shown) << c.showClipping << c.hasMask << c.crop;
  }
}

// --- In a window.

std::shared_ptr<const PreviewImage> solidImage(int width, int height, QColor colour) {
  // Only the screen image is filled in, with one colour; every other field of the preview keeps
  // its default.
  auto image = std::make_shared<PreviewImage>();
  image->screen = QImage(width, height, QImage::Format_RGB888);
  image->screen.fill(colour);
  return image;
}

// Records what reaches it, in overlay points; stands in the healing overlay's place.
class RecordingOverlay final : public PreviewOverlay {
 public:
  void paint(QPainter&, const OverlayFrame&) override {}
  // Presses and moves keep the point they were given, so tests can compare it with the overlay
  // point they expect.
  void press(const OverlayPointer& p) override { presses.push_back(p.point); }
  void move(const OverlayPointer& p) override { moves.push_back(p.point); }
  void release(const OverlayPointer&) override { ++releases; }
  void hover(const OverlayPointer&) override { ++hovers; }
  std::vector<QPointF> presses;
  std::vector<QPointF> moves;
  int releases = 0;
  int hovers = 0;
};

// A main window with a menu command on Ctrl+Left, a text field above the preview pane, and a
// session of two scans, the first selected and shown.
struct Window {
  Window() {
    // The calls come from the model, and then the add panel's call is replaced with a counter.
    calls = PreviewCalls::of(model);
    calls.showAddPanel = [this] { ++addPanels; };
    auto* centre = new QWidget(&window);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    field = new QLineEdit(centre);
    pane = new PreviewPane(model, calls, centre);
    column->addWidget(field);
    column->addWidget(pane, 1);
    window.setCentralWidget(centre);
    previous = window.menuBar()->addMenu("Go")->addAction("Previous");
    // Ctrl+Left belongs to a menu action here, so the tests can check that the preview leaves it
    // to the menu.
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    QObject::connect(previous, &QAction::triggered, [this] { ++previousCommands; });
    // The factory hands the preview a RecordingOverlay and keeps a plain pointer to it, so tests
    // can read what it recorded.
    host().makeSpotOverlay = [this](AppModel&) {
      auto made = std::make_unique<RecordingOverlay>();
      overlay = made.get();
      return made;
    };
    // The window is shown, activated and given its events before any test runs, so the preview has
    // its final size.
    window.resize(1000, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    // The text field took the keyboard as the window came up; the tests give it back.
    field->clearFocus();
  }

  void scans(int count = 2) {
    std::vector<ImageItem> items(static_cast<size_t>(count));
    // Every scan shares one path. The first scan's id is selected just before the items are set.
    for (int i = 0; i < count; ++i) items[static_cast<size_t>(i)].url = "/scans/a.tif";
    model.setSelection(items.front().id);
    model.setItems(items);
  }
  void shown(int width = 300, int height = 200) {
    scans();
    // A solid red preview, 300×200 unless a test asks for another size.
    model.setPreview(solidImage(width, height, Qt::red));
    QApplication::processEvents();
  }

  ZoomablePreview& host() const { return *pane->picture(); }
  QWindow* handle() const { return window.windowHandle(); }

  // A key as the system hands it to the window: through shortcuts, the catcher, then widgets.
  void key(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(handle(), code, modifiers);
  }
  // A key as the system hands it to the window, with its repeat flag.
  void rawKey(QEvent::Type type, Qt::Key code, bool repeat = false) {
    // A space carries the text " " as a real key would, and other keys carry none. The key goes to
    // the window's handle, so it travels the application's full route.
    qt_handleKeyEvent(handle(), type, code, Qt::NoModifier, code == Qt::Key_Space ? " " : "",
                      repeat);
  }
  // A wheel event at a point of the pane.
  void wheel(QPointF inPane, QPoint angle, QPoint pixels = {},
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The point is moved from the pane into the window, and the event is sent to the window's
    // handle, the path a real scroll takes to reach the catcher.
    const QPointF at = pane->mapTo(&window, inPane);
    QWheelEvent event(at, window.mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle(), &event);
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    // A press or release names the left button, while a move names none and carries only the
    // buttons held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, host().mapToGlobal(at), button, held, Qt::NoModifier);
    // Mouse events go straight to the preview widget, so points are in its own coordinates.
    QApplication::sendEvent(&host(), &event);
  }
  // Two moves: the first covers half the distance, so a drag can pass its starting threshold
  // before the end.
  void drag(QPointF from, QPointF to) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  Qt::CursorShape cursor() const { return host().cursor().shape(); }

  TestServices services;
  AppModel model{services.services()};
  PreviewCalls calls;
  int addPanels = 0;
  int previousCommands = 0;
  QMainWindow window;
  QLineEdit* field = nullptr;
  PreviewPane* pane = nullptr;
  QAction* previous = nullptr;
  RecordingOverlay* overlay = nullptr;
};

// Another window of the application takes the keyboard, then closes.
void activateAnotherWindow() {
  auto* other = new QWidget;
  other->setAttribute(Qt::WA_DeleteOnClose);
  other->show();
  QApplication::setActiveWindow(other);
  QApplication::processEvents();
  other->close();
}

// Counts the events of one type that reach a widget.
class Arrivals final : public QObject {
 public:
  // The filter returns false, so it only counts events of one type and never stops them.
  Arrivals(QObject& watched, QEvent::Type type) : type_(type) { watched.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count;
    return false;
  }
  int count = 0;

 private:
  QEvent::Type type_;
};

TEST(ZoomablePreviewWindow, TheWheelZoomsAboutThePointerAndPassesOnOutside) {
  Window w;
  w.shown(600, 400);
  // Magnified first, so that the pan limits leave the point its place.
  w.model.setZoom(2, 0, 0);
  // A point at 70 % across and 35 % down. The picture point under it must still be under it after
  // the zoom.
  const QPointF at(w.host().width() * 0.7, w.host().height() * 0.35);
  const QPointF under = w.host().overlayPoint(at);
  Arrivals reached(w.host(), QEvent::Wheel);
  w.wheel(at, {0, 120});
  // One line of 120 zooms by e^0.12 from 2.
  EXPECT_NEAR(w.model.zoom(), 2 * std::exp(0.12), 1e-9);
  const QPointF still = w.host().overlayPoint(at);
  EXPECT_NEAR(still.x(), under.x(), 1e-6);
  EXPECT_NEAR(still.y(), under.y(), 1e-6);
  // The scroll is taken before it reaches the preview widget, so the widget sees none.
  EXPECT_EQ(reached.count, 0) << "handled scrolls are swallowed";

  // Over the text field above the pane: not the preview's.
  const double zoom = w.model.zoom();
  Arrivals field(*w.field, QEvent::Wheel);
  // A point over the text field, expressed in the pane's coordinates; it lies above the pane, so
  // its y is negative.
  const QPointF aboveField = w.pane->mapFrom(&w.window, w.field->mapTo(&w.window, QPointF(10, 5)));
  w.wheel(aboveField, {0, 120});
  EXPECT_EQ(w.model.zoom(), zoom);
  EXPECT_EQ(field.count, 1);

  // A wild wheel still asks for a finite zoom, which the model holds at its largest.
  w.wheel(at, {0, 120 * 100000});
  EXPECT_TRUE(std::isfinite(w.model.zoom()));
  EXPECT_DOUBLE_EQ(w.model.zoom(), 8);
  w.wheel(at, {0, -120 * 100000});
  EXPECT_DOUBLE_EQ(w.model.zoom(), 1);
}

TEST(ZoomablePreviewWindow, TrackpadScrollsPanWhenMagnifiedAndPassOnAtTheFit) {
  Window w;
  w.shown(600, 400);
  const QPointF at = w.host().rect().center();
  Arrivals reached(w.host(), QEvent::Wheel);
  // The non-zero pixel delta makes this a trackpad scroll. At the fit the preview passes it on, so
  // the widget sees it.
  w.wheel(at, {0, 30}, {0, 30});
  EXPECT_EQ(w.model.zoom(), 1);
  EXPECT_EQ(w.model.pan(), QSizeF(0, 0));
  EXPECT_EQ(reached.count, 1) << "at the fit the scroll goes on to the window";

  w.model.setZoom(3, 0, 0);
  // Magnified, the pixel delta pans by exactly its amount and is swallowed: the count stays 1.
  w.wheel(at, {-20, 30}, {-20, 30});
  EXPECT_EQ(w.model.pan(), QSizeF(-20, 30));
  EXPECT_EQ(reached.count, 1);
  // With Ctrl a precise scroll zooms by e^(dy · 0.01).
  w.wheel(at, {0, 10}, {0, 10}, Qt::ControlModifier);
  EXPECT_NEAR(w.model.zoom(), 3 * std::exp(0.1), 1e-9);
}

TEST(ZoomablePreviewWindow, HeldSpacePansWithItsHandsAndTheOverlayHearsNothing) {
  Window w;
  w.shown(600, 400);
  // Turning spot mode on makes the preview build its overlay through the factory, so the pointer
  // is set from here on.
  w.model.setSpotMode(true);
  ASSERT_NE(w.overlay, nullptr);
  w.model.setZoom(3, 0, 0);
  int reports = 0;
  // The original handler is wrapped, so reports are counted while the preview still hears them.
  auto onSpace = w.host().catcher().onSpace;
  w.host().catcher().onSpace = [&](bool down) {
    ++reports;
    onSpace(down);
  };

  const QPointF centre = w.host().rect().center();
  // Without space a drag in healing mode goes to the overlay, in picture points.
  w.drag(centre, centre + QPointF(30, 0));
  ASSERT_EQ(w.overlay->presses.size(), 1u);
  const QPointF expected = w.host().overlayPoint(centre);
  EXPECT_NEAR(w.overlay->presses[0].x(), expected.x(), 1e-9);
  EXPECT_EQ(w.model.pan(), QSizeF(0, 0));
  *w.overlay = RecordingOverlay();

  // One press, five repeats and a repeat's release add up to a single report, with the open hand
  // shown.
  w.rawKey(QEvent::KeyPress, Qt::Key_Space);
  for (int i = 0; i < 5; ++i) w.rawKey(QEvent::KeyPress, Qt::Key_Space, true);
  w.rawKey(QEvent::KeyRelease, Qt::Key_Space, true);  // a repeat's release
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(w.host().spaceHeld());
  EXPECT_EQ(w.cursor(), Qt::OpenHandCursor);

  w.mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
  // A 1-point move is under the 2-point threshold. The next move pans by the whole offset from the
  // press, (40, −25), not from the last move.
  w.mouse(QEvent::MouseMove, centre + QPointF(1, 0), Qt::LeftButton);
  EXPECT_EQ(w.model.pan(), QSizeF(0, 0)) << "under 2 points a drag has not begun";
  w.mouse(QEvent::MouseMove, centre + QPointF(40, -25), Qt::LeftButton);
  EXPECT_EQ(w.model.pan(), QSizeF(40, -25));
  // The hand closes while dragging and opens again on release.
  EXPECT_EQ(w.cursor(), Qt::ClosedHandCursor);
  w.mouse(QEvent::MouseButtonRelease, centre + QPointF(40, -25), Qt::NoButton);
  EXPECT_EQ(w.cursor(), Qt::OpenHandCursor);
  // A click with space held reaches nothing either.
  w.mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
  w.mouse(QEvent::MouseButtonRelease, centre, Qt::NoButton);
  EXPECT_TRUE(w.overlay->presses.empty());
  EXPECT_TRUE(w.overlay->moves.empty());
  EXPECT_EQ(w.overlay->releases, 0);
  EXPECT_EQ(w.overlay->hovers, 0);

  // The real release reports the space up, and every cursor pushed for the space and the drag is
  // popped.
  w.rawKey(QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(reports, 2);
  EXPECT_FALSE(w.host().spaceHeld());
  EXPECT_TRUE(w.host().pushedCursors().empty());

  // In the margin, with no tool on and magnified, a drag pans too.
  w.model.setSpotMode(false);
  w.model.setPan({0, 0});
  // A 10-point drag pans by exactly 10.
  w.drag({3, 3}, {13, 3});
  EXPECT_EQ(w.model.pan(), QSizeF(10, 0));
  // At the fit a plain drag does nothing.
  w.model.setZoom(1.0);
  w.model.setPan({0, 0});
  w.drag(centre, centre + QPointF(50, 0));
  EXPECT_EQ(w.model.pan(), QSizeF(0, 0));
}

TEST(ZoomablePreviewWindow, OverlaysGetPicturePointsAtZoomThreeWithPan) {
  Window w;
  w.shown(600, 400);
  w.model.setSpotMode(true);
  w.model.setZoom(3, 0, 0);
  // The asked-for pan lies within the limits, as the next line checks, so the expected widget
  // points are not shifted by clamping.
  w.model.setPan(w.model.clampedPan({45, -30}));
  ASSERT_EQ(w.model.pan(), QSizeF(45, -30));
  const QSizeF fitted = w.host().fittedSize();
  for (QPointF p : {QPointF(fitted.width() / 2, fitted.height() / 2),
                    QPointF(fitted.width() * 0.45, fitted.height() * 0.55)}) {
    w.overlay->presses.clear();
    // The widget point of picture point p: centre + pan + (p − fitted/2) × 3.
    const QPointF at(w.host().width() / 2.0 + 45 + (p.x() - fitted.width() / 2) * 3,
                     w.host().height() / 2.0 - 30 + (p.y() - fitted.height() / 2) * 3);
    w.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    w.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    ASSERT_EQ(w.overlay->presses.size(), 1u);
    EXPECT_NEAR(w.overlay->presses[0].x(), p.x(), 1e-9);
    EXPECT_NEAR(w.overlay->presses[0].y(), p.y(), 1e-9);
  }
}

TEST(ZoomablePreviewWindow, KeysGoToAFocusedTextFieldAndCtrlArrowsToTheMenu) {
  Window w;
  w.shown();
  const auto first = w.model.selection();
  w.field->setText("ab");
  w.field->setFocus();
  QApplication::processEvents();
  // The field must really hold the keyboard first, or the key checks below would prove nothing.
  ASSERT_EQ(QApplication::focusWidget(), w.field);
  // With "ab" and the cursor at its end, Left puts the cursor before b. Space, [ and m are then
  // typed there, giving "a [mb", and Backspace removes the m. None of these keys reaches the
  // preview.
  w.key(Qt::Key_Left);
  w.key(Qt::Key_Space);
  w.key(Qt::Key_BracketLeft);
  w.key(Qt::Key_M);
  EXPECT_EQ(w.field->text(), "a [mb");
  w.key(Qt::Key_Backspace);
  EXPECT_EQ(w.field->text(), "a [b");
  EXPECT_FALSE(w.host().spaceHeld());
  EXPECT_EQ(w.model.selection(), first);

  // Without a text field the arrow browses, and Ctrl+Left is the menu's.
  w.field->clearFocus();
  w.host().setFocus();
  QApplication::processEvents();
  // With the preview focused, Right selects the second scan. Ctrl+Left runs the menu's Previous
  // once and leaves the selection where it was.
  w.key(Qt::Key_Right);
  EXPECT_EQ(w.model.selection(), w.model.items()[1].id);
  w.key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(w.previousCommands, 1);
  EXPECT_EQ(w.model.selection(), w.model.items()[1].id);
  // A key meant for another window is left alone.
  QWidget other;
  other.show();
  // A key sent to another window must not browse the preview's scans.
  QTest::keyClick(other.windowHandle(), Qt::Key_Left);
  EXPECT_EQ(w.model.selection(), w.model.items()[1].id);
}

// A held space, a pan or a pinch that never sees its end must not outlive the window's focus
// or the preview: every drag would pan and the tools would get nothing.
TEST(ZoomablePreviewWindow, GesturesEndWhenTheWindowLosesTheKeyboardOrThePreviewGoes) {
  struct Case {
    const char* name;
    // Each row interrupts a gesture in its own way, by losing the keyboard or by hiding the
    // preview.
    std::function<void(Window&)> interrupt;
  };
  for (const Case& c : std::vector<Case>{
           {"window deactivated", [](Window&) { activateAnotherWindow(); }},
           {"preview hidden", [](Window& w) { w.model.setItems({}); }},
       }) {
    Window w;
    w.shown(600, 400);
    w.model.setZoom(3, 0, 0);
    // Counts only the space's ups, those reported with down false.
    int ups = 0;
    auto onSpace = w.host().catcher().onSpace;
    w.host().catcher().onSpace = [&](bool down) {
      ups += down ? 0 : 1;
      onSpace(down);
    };
    w.rawKey(QEvent::KeyPress, Qt::Key_Space);
    const QPointF centre = w.host().rect().center();
    w.mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    w.mouse(QEvent::MouseMove, centre + QPointF(20, 0), Qt::LeftButton);
    // The space's open hand and the drag's closed hand are both pushed before the interruption.
    ASSERT_TRUE(w.host().panning()) << c.name;
    ASSERT_EQ(w.host().pushedCursors().size(), 2u) << c.name;

    // One interruption must report the space up exactly once, clear the catcher's state, stop the
    // pan and pop both cursors.
    c.interrupt(w);
    EXPECT_EQ(ups, 1) << c.name;
    EXPECT_FALSE(w.host().spaceHeld()) << c.name;
    EXPECT_FALSE(w.host().catcher().spaceDown()) << c.name;
    EXPECT_FALSE(w.host().panning()) << c.name;
    EXPECT_TRUE(w.host().pushedCursors().empty()) << c.name;
    EXPECT_NE(w.host().cursor().shape(), Qt::ClosedHandCursor) << c.name;
    // The late release of the space is passed on, reported no more.
    w.rawKey(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(ups, 1) << c.name;
  }

  // The preview destroyed mid-gesture: the catcher goes with it.
  auto w = std::make_unique<Window>();
  w->shown(600, 400);
  w->rawKey(QEvent::KeyPress, Qt::Key_Space);
  QWindow* handle = w->handle();
  // The pane and its catcher are deleted with the space still down. The release is then sent to
  // the window, and w->pane is never used again before the window goes.
  delete w->pane;
  qt_handleKeyEvent(handle, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  w.reset();
}

TEST(ZoomablePreviewWindow, PinchesZoomFromTheirStartAndWildOnesStayFinite) {
  Window w;
  w.shown(600, 400);
  w.model.setZoom(2, 0, 0);
  // Sends a native gesture event with the given value, at the preview's centre.
  auto gesture = [&](Qt::NativeGestureType type, double value) {
    const QPointF at = w.host().rect().center();
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              w.host().mapToGlobal(at), value, {}, 0);
    QApplication::sendEvent(&w.host(), &event);
  };
  // The pinch starts from zoom 2. Its values add up from that start: 0.005 alone is below the
  // least change, and 0.005 + 0.245 = 0.25 gives 2 × 1.25 = 2.5.
  gesture(Qt::BeginNativeGesture, 0);
  gesture(Qt::ZoomNativeGesture, 0.005);
  EXPECT_EQ(w.model.zoom(), 2) << "below the least change";
  gesture(Qt::ZoomNativeGesture, 0.245);
  EXPECT_NEAR(w.model.zoom(), 2.5, 1e-9);
  // A value near the largest double still leaves the zoom finite.
  gesture(Qt::ZoomNativeGesture, 1e308);
  EXPECT_TRUE(std::isfinite(w.model.zoom()));
  gesture(Qt::EndNativeGesture, 0);
}

TEST(ZoomablePreviewWindow, ThePreviewPublishesItsGeometryAndWishesForDetail) {
  Window w;
  w.shown(2400, 1600);
  const QSizeF fitted = w.host().fittedSize();
  // The preview publishes its own size as the container and its fitted size as the fit.
  EXPECT_EQ(w.model.plain().viewportContainer, QSizeF(w.host().size()));
  EXPECT_EQ(w.model.plain().viewportFitted, fitted);
  EXPECT_EQ(w.model.plain().oneToOneZoom, 1) << "kept while the full size is unknown";
  w.model.setFullPixelSize({6000, 4000});
  const double b = w.host().backingScale();
  // Once the full size is known, 1:1 is the full width over the fitted width in device pixels,
  // 6000 / (fitted × scale).
  EXPECT_NEAR(w.model.plain().oneToOneZoom, 6000 / (fitted.width() * b), 1e-9);

  // Crop mode publishes the smaller fit, 38 pt higher.
  w.model.setCropMode(true);
  EXPECT_LT(w.model.plain().viewportFitted.width(), fitted.width());
  // The top of the published fit plus half its height lands 38 points above the widget's middle.
  EXPECT_NEAR(w.host().widgetPoint({0, 0}).y() + w.model.plain().viewportFitted.height() / 2,
              w.host().height() / 2.0 - 38, 1e-9);
  w.model.setCropMode(false);

  // Detail once the picture spans 15 % more device pixels than the preview has.
  const double threshold = 2400 * 1.15 / (fitted.width() * b);
  // Zooms just below and just above the threshold flip the wish.
  w.model.setZoom(threshold * 0.99, 0, 0);
  EXPECT_FALSE(w.model.plain().wantsDetail);
  w.model.setZoom(threshold * 1.01, 0, 0);
  EXPECT_TRUE(w.model.plain().wantsDetail);

  // A picture without pixels publishes nothing.
  Window empty;
  // Scans are set, but the preview has zero pixels: the fit published stays 0×0 and the pane still
  // paints.
  empty.scans();
  empty.model.setPreview(solidImage(0, 0, Qt::red));
  EXPECT_EQ(empty.model.plain().viewportFitted, QSizeF(0, 0));
  EXPECT_FALSE(empty.pane->grab().isNull());
}

TEST(ZoomablePreviewWindow, TheLoupeBarZoomsAboutTheCentreAndFitsDirectly) {
  Window w;
  w.shown(600, 400);
  LoupeBar& loupe = *w.pane->loupeBar();
  EXPECT_TRUE(loupe.isVisible());
  EXPECT_EQ(loupe.readout(), "Fit");
  EXPECT_FALSE(loupe.zoomOutButton()->isEnabled());
  EXPECT_EQ(loupe.zoomOutButton()->toolTip(), "Zoom out (Ctrl+-, or scroll)");
  // Zoom in goes from the fit to 1.5 about the centre, so the pan stays zero. The readout shows a
  // multiple until the full size gives a percentage.
  loupe.zoomInButton()->click();
  EXPECT_DOUBLE_EQ(w.model.zoom(), 1.5);
  EXPECT_EQ(w.model.pan(), QSizeF(0, 0));
  EXPECT_EQ(loupe.readout(), QString::fromUtf8("1.5×"));
  EXPECT_TRUE(loupe.zoomOutButton()->isEnabled());
  w.model.setFullPixelSize({6000, 4000});
  EXPECT_EQ(loupe.readout(), QString::number(*w.model.zoomPercent()) + "%");
  // The 1:1 button sets the published one-to-one zoom, which reads 100%.
  loupe.oneToOneButton()->click();
  EXPECT_DOUBLE_EQ(w.model.zoom(), w.model.plain().oneToOneZoom);
  EXPECT_EQ(loupe.readout(), "100%");
  w.model.setZoom(8, 0, 0);
  w.model.setPan(w.model.clampedPan({100, 100}));
  // Zoom in stays enabled only below max(4 × 1:1, 8), with 0.001 to spare.
  EXPECT_EQ(loupe.zoomInButton()->isEnabled(),
            w.model.zoom() < std::max(4 * w.model.plain().oneToOneZoom, 8.0) - 0.001);
  // Fit sets the zoom back to 1 and the pan to zero directly.
  loupe.fitButton()->click();
  EXPECT_EQ(w.model.zoom(), 1);
  EXPECT_EQ(w.model.pan(), QSizeF(0, 0));
  EXPECT_EQ(loupe.readout(), "Fit");
  // No button binds the menu's keys.
  for (auto* button : loupe.findChildren<QToolButton*>()) {
    EXPECT_TRUE(button->shortcut().isEmpty());
  }
}

TEST(ZoomablePreviewWindow, TheEmptyStateShowsWithoutScansAndOpensTheAddPanel) {
  Window w;
  EmptyDropState& empty = *w.pane->emptyState();
  // With no scans yet, the empty state shows and the loupe corner hides.
  EXPECT_TRUE(empty.isVisible());
  EXPECT_FALSE(w.pane->loupeCorner()->isVisible());
  bool said = false;
  for (auto* label : empty.findChildren<QLabel*>()) {
    said = said || label->text() == "Drop negative scans or a folder here";
  }
  EXPECT_TRUE(said);
  // The add button runs the showAddPanel call and binds no shortcut.
  empty.addButton()->click();
  EXPECT_EQ(w.addPanels, 1);
  EXPECT_TRUE(empty.addButton()->shortcut().isEmpty());
  // Once a scan is shown, the empty state hides and the preview appears.
  w.shown();
  EXPECT_FALSE(empty.isVisible());
  EXPECT_TRUE(w.host().isVisible());
}

TEST(ZoomablePreviewWindow, TheCropOverlaysRotateHandleExplainsItself) {
  Window w;
  w.shown(600, 400);
  w.model.setCropMode(true);
  w.model.setPreviewIsUncropped(true);
  w.pane->grab();  // the overlay learns its size as it paints
  PreviewOverlay* crop = w.host().toolOverlay();
  ASSERT_NE(crop, nullptr);
  const QSizeF fitted = w.host().fittedSize();
  const QPointF handle(std::min(fitted.width() - 16, fitted.width() + 28),
                       std::min(fitted.height() - 16, fitted.height() / 2 + 56));
  // The point near the right edge of the picture gets the rotate tooltip; its centre gets an empty
  // string.
  EXPECT_EQ(crop->toolTip(handle), "Drag to rotate freely");
  EXPECT_EQ(crop->toolTip({fitted.width() / 2, fitted.height() / 2}), "");
}

// --- The straighten slider.

struct SliderSession {
  SliderSession() {
    // A single scan, selected before the items are set, with a 300×200 preview.
    ImageItem item;
    item.url = "/scans/a.tif";
    model.setSelection(item.id);
    model.setItems({item});
    model.setPreview(solidImage(300, 200, Qt::red));
    slider = new StraightenSlider(model, &window);
    // A 240×24 slider in a 300×40 window, shown and activated so that key focus and deactivation
    // behave as in use.
    slider->setGeometry(0, 0, 240, 24);
    window.resize(300, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }
  QPoint knob() const { return sliderKnob(slider); }
  // Presses and releases act where sliderKnob reports the knob at that moment, and moves go that
  // many points to its right.
  void press() { QTest::mousePress(slider, Qt::LeftButton, {}, knob()); }
  void moveBy(int dx) {
    const QPoint to = knob() + QPoint(dx, 0);
    // The move carries the left button as held but names no button, as a drag's move does.
    QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
  }
  void release() { QTest::mouseRelease(slider, Qt::LeftButton, {}, knob()); }
  // Steps count the entries on the undo stack, and skew reads the only scan's committed setting.
  size_t steps() const { return model.plain().undoStack.size(); }
  double skew() const { return model.items().front().settings.skewDegrees; }

  TestServices services;
  AppModel model{services.services()};
  QWidget window;
  StraightenSlider* slider = nullptr;
};

TEST(StraightenSliderWindow, ADragTurnsThePictureOnlyAndItsEndCommitsOnce) {
  SliderSession s;
  const size_t before = s.steps();
  s.press();
  // While dragging, only the live rotation changes: the skew and the undo stack stay as they were.
  s.moveBy(30);
  EXPECT_GT(s.model.liveRotation(), 0);
  EXPECT_EQ(s.skew(), 0) << "the record waits for the end";
  EXPECT_EQ(s.steps(), before);
  // The release commits the rotation as one undo step.
  s.release();
  EXPECT_EQ(s.steps(), before + 1);
  EXPECT_GT(s.skew(), 0);

  // Pressed and let go without moving: nothing.
  const size_t after = s.steps();
  s.press();
  s.release();
  EXPECT_EQ(s.steps(), after);
}

TEST(StraightenSliderWindow, ADragCutShortEndsAsAReleaseAndAKeyStepIsAWholeEdit) {
  struct Case {
    // Each row cuts a drag short in its own way: by hiding the slider, deleting it, or taking the
    // keyboard away.
    const char* name;
    std::function<void(SliderSession&)> cut;
  };
  for (const Case& c : std::vector<Case>{
           {"hidden", [](SliderSession& s) { s.slider->hide(); }},
           {"destroyed", [](SliderSession& s) { delete s.slider; }},
           {"window deactivated", [](SliderSession&) { activateAnotherWindow(); }},
       }) {
    SliderSession s;
    const size_t before = s.steps();
    s.press();
    s.moveBy(30);
    ASSERT_GT(s.model.liveRotation(), 0) << c.name;
    // Every cut must act as a release: one undo step, the skew committed and rotating over.
    c.cut(s);
    EXPECT_EQ(s.steps(), before + 1) << c.name;
    EXPECT_GT(s.skew(), 0) << c.name;
    EXPECT_FALSE(s.model.plain().isRotating) << c.name;
  }

  SliderSession s;
  s.slider->setFocus();
  const size_t before = s.steps();
  // A Right key is a whole edit of 0.05° at once, with no rotation left in progress.
  QTest::keyClick(s.slider, Qt::Key_Right);
  EXPECT_EQ(s.steps(), before + 1);
  EXPECT_NEAR(s.skew(), 0.05, 1e-9);
  EXPECT_FALSE(s.model.plain().isRotating);
  // The next step within 0.7 s merges into the same undo step.
  QTest::keyClick(s.slider, Qt::Key_PageDown);
  // PageDown comes within 0.7 s, so it joins the same undo step while turning the skew below zero.
  EXPECT_EQ(s.steps(), before + 1);
  EXPECT_LT(s.skew(), 0);
  EXPECT_FALSE(s.model.plain().isRotating);
}

}  // namespace

}  // namespace zoomable_preview_test
