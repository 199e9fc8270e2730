// The preview pane over a session: which bar, note, badge and loupe place show for the model's
// flags, the bars' texts and buttons, Return and Escape, and the picture host: the overlay it
// lays over the picture, where pointer events land at any zoom and pan, the white-balance pick,
// the split divider and the before half, and pictures or panes of awkward sizes.
#include "Preview/PreviewPane.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "Model/AppModel.h"
#include "Model/BeforeSettings.h"
#include "Preview/DropHighlight.h"
#include "Preview/LoupeBar.h"
#include "Preview/PreviewCalls.h"
#include "Preview/PreviewLayers.h"
#include "Preview/PreviewToolBar.h"
#include "Preview/ProgressBadge.h"
#include "Preview/SplitDivider.h"
#include "Preview/StraightenSlider.h"
#include "Preview/ToolBarTexts.h"
#include "Preview/WBPickOverlay.h"
#include "Preview/ZoomablePreview.h"
#include "Rendering/PreviewImage.h"
#include "Testing/TestServices.h"

namespace preview_pane_test {

namespace {

// Builds a preview whose screen image is one flat colour in RGB888, so the pixels the tests grab
// later can be compared exactly against colours such as Qt::red or Qt::blue.
std::shared_ptr<const PreviewImage> solidImage(int width, int height, QColor colour) {
  auto image = std::make_shared<PreviewImage>();
  image->screen = QImage(width, height, QImage::Format_RGB888);
  image->screen.fill(colour);
  return image;
}

// Returns count groups of finds, each holding a single Spot with a fresh random id; finds(3), for
// example, gives three one-spot groups with three distinct ids, which is what the dust counts in
// the bar's text rely on.
std::vector<std::vector<Spot>> finds(int count) {
  std::vector<std::vector<Spot>> all;
  for (int i = 0; i < count; ++i) {
    Spot spot;
    spot.id = Uuid::random();
    all.push_back({spot});
  }
  return all;
}

// Collects the ids of the first count groups, reading each group's front spot, so count must not
// exceed all.size() and every group must be non-empty, as finds() guarantees; idsOf(finds(3), 1)
// keeps one id, leaving two finds that removing would take.
std::set<Uuid> idsOf(const std::vector<std::vector<Spot>>& all, size_t count) {
  std::set<Uuid> ids;
  for (size_t i = 0; i < count; ++i) ids.insert(all[i].front().id);
  return ids;
}

// A session and its pane in a window of their own, beside a text field, with every call the
// pane makes written to a log.
struct Session {
  // Wires each pane call to a log line so a test can compare the exact sequence of calls; the
  // white-balance pick is instead stored as its two shares in picks, and the divider drag goes
  // straight to the model so that tests can read splitPosition back.
  Session() {
    calls.rotateSelected = [this](int turns) { note("rotateSelected " + std::to_string(turns)); };
    calls.resetStraighten = [this] { note("resetStraighten"); };
    calls.cancelCrop = [this] { note("cancelCrop"); };
    // The crop mode is read when the call is made, so the log shows whether the pane ends the live
    // rotation while crop mode is still on, that is, before it leaves the mode.
    calls.endLiveRotation = [this] {
      note(std::string("endLiveRotation, crop mode ") + (model.cropMode() ? "on" : "off"));
    };
    calls.cancelHealing = [this] { note("cancelHealing"); };
    calls.clearDustCandidates = [this] { note("clearDustCandidates"); };
    calls.removeDust = [this] { note("removeDust"); };
    calls.deleteSelectedRepair = [this] { note("deleteSelectedRepair"); };
    calls.pickWhiteBalance = [this](double x, double y) { picks.emplace_back(x, y); };
    calls.dragSplitDivider = [this](double x, double width) { model.dragSplitDivider(x, width); };

    // No margins and no spacing, so the pane gets the window's whole size minus the field's
    // height; the narrow-pane tests rely on this when they size the window as the pane plus the
    // field's sizeHint height and then assert the pane's size.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    field = new QLineEdit(&window);
    pane = new PreviewPane(model, calls, &window);
    column->addWidget(field);
    column->addWidget(pane, 1);
    // Showing and activating the window, then processing events, lets layout and visibility settle
    // and gives the window key focus before any test queries geometry or sends keys.
    window.resize(800, 640);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }

  void note(std::string text) { log.push_back(std::move(text)); }

  // Scans without a picture yet: the selection goes first, so no render starts for files that
  // do not exist.
  void scans(int count = 1) {
    // Every item gets the same path, so the unreadable note always names a.tif; the selection is
    // set from the first item, which later helpers such as before() also treat as the selected
    // scan.
    std::vector<ImageItem> items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) items[static_cast<size_t>(i)].url = "/scans/a.tif";
    model.setSelection(items.front().id);
    model.setItems(items);
  }
  // One scan, selected, with its preview published.
  void shown(int width = 300, int height = 200, QColor colour = Qt::red) {
    // Publishing the preview after the scans are set means a picture shows for the selected scan.
    scans();
    model.setPreview(solidImage(width, height, colour));
  }
  // The before image of the selected scan as a finished before render leaves it.
  void before(QColor colour) {
    // Registers a before entry for the first, selected item, built from its current settings
    // together with the negation of the current crop mode, and then publishes a 300 × 200 before
    // image in the given colour.
    const ImageItem& item = model.items().front();
    model.plain().beforeFor.emplace(item.id, BeforeSettings::of(item.settings), !model.cropMode());
    model.setBeforePreview(solidImage(300, 200, colour));
  }

  // The picture host and the bar are the pane's own children, reached through its accessors so
  // each test sees the same widgets the pane lays out.
  ZoomablePreview& host() const { return *pane->picture(); }
  PreviewToolBar& bar() const { return *pane->toolBar(); }
  // The bar's button with this title or tooltip, when shown.
  QAbstractButton* button(const QString& title) const {
    // Matches on either the text or the tooltip, because some buttons carry only an icon and a
    // tooltip; visibility is judged relative to the bar so hidden buttons are skipped. Callers
    // that click the result directly assume it is found.
    for (auto* b : bar().findChildren<QAbstractButton*>()) {
      if ((b->text() == title || b->toolTip() == title) && b->isVisibleTo(&bar())) return b;
    }
    return nullptr;
  }
  // An empty string stands for a hidden bar, so a text comparison also checks that the bar shows.
  QString shownText() const { return bar().isVisible() ? bar().text() : QString(); }

  // A mouse event sent to the picture host at a widget point, with the buttons then held.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A move carries NoButton as the button that changed, while a press or release carries
    // LeftButton; held separately gives the buttons still down after the event, which is why a
    // release passes NoButton.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The global position is derived from the host's own mapping, so the event matches what a real
    // pointer at that widget point would report.
    QMouseEvent event(type, at, host().mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(&host(), &event);
  }
  // A press and release at the same point with no move between them, which the pick overlay counts
  // as a click and a drag does not.
  void click(QPointF at) {
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
  }
  // The widget point of a point given in shares of the fitted picture: the picture magnified by
  // the zoom about the host's centre and moved by the pan.
  QPointF widgetPointOf(double u, double v) const {
    // Worked example: for a fitted size of 600 × 400, zoom 2, pan (30, −20) and a host of 800 ×
    // 600, u = 0.3 gives (0.3 − 0.5) × 600 × 2 + 400 + 30 = 190 and v = 0.6 gives 0.1 × 400 × 2 +
    // 300 − 20 = 360.
    const QSizeF fitted = host().fittedSize();
    const double zoom = model.zoom();
    return {(u - 0.5) * fitted.width() * zoom + host().width() / 2.0 + model.pan().width(),
            (v - 0.5) * fitted.height() * zoom + host().height() / 2.0 + model.pan().height()};
  }
  // Renders the whole pane, bar and overlays included, into an image; pixel() then rounds the
  // point to the nearest whole pixel with toPoint.
  QImage grab() const { return pane->grab().toImage(); }
  QColor pixel(QPointF at) const { return grab().pixelColor(at.toPoint()); }

  // Members are built in declaration order, so the services exist before the model that takes
  // them, and destroyed in reverse order, so the window and its pane, which is handed the model
  // and the calls, go before either of them.
  TestServices services;
  AppModel model{services.services()};
  PreviewCalls calls;
  std::vector<std::string> log;
  std::vector<std::pair<double, double>> picks;
  QWidget window;
  QLineEdit* field = nullptr;
  PreviewPane* pane = nullptr;
};

using SessionStep = std::function<void(Session&)>;

// Each fixture test gets one fresh Session; the table-driven tests that need a session per case
// build their own instead.
class PreviewPaneTest : public ::testing::Test {
 protected:
  Session s;
};

// --- Which layers show.

TEST(PreviewPaneLayers, TheFirstBarWhoseConditionHoldsShowsAndNoOther) {
  // bar is the kind expected to show; loupeBottom is the expected gap between the loupe corner's
  // bottom edge and the pane's bottom edge, 14 in some cases and 58 in others, as listed.
  struct Case {
    const char* name;
    SessionStep setUp;
    BarKind bar;
    int loupeBottom;
  };
  // Several cases turn on two flags at once to pin the precedence among bars: crop beats the
  // negative note, the pick beats the before note, dust finds beat red eye, dodge & burn and
  // healing, and healing beats the negative note.
  const std::vector<Case> cases = {
      {"no scans, a mode on", [](Session& s) { s.model.setRedEyeMode(true); }, BarKind::none, 14},
      {"nothing on", [](Session& s) { s.shown(); }, BarKind::none, 14},
      {"crop with the negative shown",
       [](Session& s) {
         s.shown();
         s.model.setShowNegative(true);
         s.model.setCropMode(true);
       },
       BarKind::crop, 58},
      {"pick while the before view is on",
       [](Session& s) {
         s.shown();
         s.model.setCompareMode(CompareMode::before);
         s.model.setWbPickMode(true);
       },
       BarKind::wbPick, 14},
      {"before view",
       [](Session& s) {
         s.shown();
         s.model.setCompareMode(CompareMode::before);
       },
       BarKind::beforeNote, 14},
      {"dust finds with red eye on",
       [](Session& s) {
         s.shown();
         s.model.setRedEyeMode(true);
         s.model.setDustCandidates(finds(2));
       },
       BarKind::dust, 14},
      {"dust finds with dodge & burn on",
       [](Session& s) {
         s.shown();
         s.model.setDodgeMode(true);
         s.model.setDustCandidates(finds(2));
       },
       BarKind::dust, 14},
      {"dust finds while healing",
       [](Session& s) {
         s.shown();
         s.model.setSpotMode(true);
         s.model.setDustCandidates(finds(2));
       },
       BarKind::dust, 58},
      {"red eye",
       [](Session& s) {
         s.shown();
         s.model.setRedEyeMode(true);
       },
       BarKind::redEye, 14},
      {"dodge & burn",
       [](Session& s) {
         s.shown();
         s.model.setDodgeMode(true);
       },
       BarKind::dodgeBurn, 14},
      {"healing with the negative shown",
       [](Session& s) {
         s.shown();
         s.model.setShowNegative(true);
         s.model.setSpotMode(true);
       },
       BarKind::heal, 58},
      {"negative shown",
       [](Session& s) {
         s.shown();
         s.model.setShowNegative(true);
       },
       BarKind::negativeNote, 58},
      {"scans, no picture yet, red eye",
       [](Session& s) {
         s.scans();
         s.model.setRedEyeMode(true);
       },
       BarKind::redEye, 14},
  };
  for (const Case& c : cases) {
    // A fresh session for every case, so no flag set by an earlier case can change which bar wins.
    Session s;
    // Wide enough for every bar to leave the loupe bar's corner free.
    s.window.resize(1800, 640);
    // The case's flags are set after the resize, and events are processed before measuring so that
    // the bar and the loupe corner have their final geometry.
    c.setUp(s);
    QApplication::processEvents();
    EXPECT_EQ(s.bar().kind(), c.bar) << c.name;
    EXPECT_EQ(s.bar().isVisible(), c.bar != BarKind::none) << c.name;
    // Only one capsule is ever on screen.
    EXPECT_EQ(s.pane->findChildren<PreviewToolBar*>().size(), 1) << c.name;
    // Both "no scans" and "scans, no picture yet" leave this false, so the host and the loupe
    // corner must stay hidden even though a bar may show.
    const bool picture = !s.model.items().empty() && s.model.preview();
    EXPECT_EQ(s.host().isVisible(), picture) << c.name;
    EXPECT_EQ(s.pane->loupeCorner()->isVisible(), picture) << c.name;
    if (picture) {
      const QRect corner = s.pane->loupeCorner()->geometry();
      // The loupe corner keeps 14 points from the right edge in every case that has a picture.
      EXPECT_EQ(s.pane->width() - (corner.x() + corner.width()), 14) << c.name;
      EXPECT_EQ(s.pane->height() - (corner.y() + corner.height()), c.loupeBottom) << c.name;
    }
    if (c.bar != BarKind::none) {
      // The capsule sits centred, 16 points above the bottom edge.
      const QRect capsule = s.bar().geometry();
      EXPECT_EQ(s.pane->height() - (capsule.y() + capsule.height()), 16) << c.name;
      // One point of slack allows for integer rounding when the capsule's width and the pane's
      // width differ in parity.
      EXPECT_LE(std::abs(capsule.center().x() - s.pane->rect().center().x()), 1) << c.name;
    }
  }
}

// In the narrowest pane, and in the pane of the smallest window, a bar's long text wraps over
// the width of the pane: the loupe bar then goes above the bar, and each of its buttons is the
// widget found under its own centre.
TEST(PreviewPaneLayers, TheLoupeBarStaysClearOfEveryBarInNarrowPanes) {
  struct Case {
    const char* name;
    SessionStep setUp;
  };
  const std::vector<Case> cases = {
      {"dust finds", [](Session& s) { s.model.setDustCandidates(finds(3)); }},
      {"dodge & burn", [](Session& s) { s.model.setDodgeMode(true); }},
      {"red eye", [](Session& s) { s.model.setRedEyeMode(true); }},
      {"healing", [](Session& s) { s.model.setSpotMode(true); }},
      {"crop", [](Session& s) { s.model.setCropMode(true); }},
      {"pick", [](Session& s) { s.model.setWbPickMode(true); }},
      {"before view", [](Session& s) { s.model.setCompareMode(CompareMode::before); }},
      {"negative shown", [](Session& s) { s.model.setShowNegative(true); }},
  };
  // Two pane sizes, each checked with every listed bar on top of a shown picture.
  for (const QSize pane : {QSize(360, 300), QSize(462, 582)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " in " << pane.width() << " × "
                                      << pane.height());
      Session s;
      // Adding the field's sizeHint height gives the pane exactly the size wanted, which the
      // ASSERT below confirms before any geometry is judged.
      s.window.resize(pane.width(), pane.height() + s.field->sizeHint().height());
      s.shown();
      c.setUp(s);
      QApplication::processEvents();
      ASSERT_EQ(s.pane->size(), pane);
      ASSERT_TRUE(s.bar().isVisible());
      const QRect loupe = s.pane->loupeCorner()->geometry();
      // The loupe corner must not touch the bar, must not be pushed above the pane's top, and
      // keeps its 14-point right margin even when it moves up.
      EXPECT_FALSE(loupe.intersects(s.bar().geometry()));
      EXPECT_GE(loupe.top(), 0);
      EXPECT_EQ(s.pane->width() - (loupe.x() + loupe.width()), 14);
      const LoupeBar* bar = s.pane->loupeBar();
      // childAt returning the button itself at its centre shows that no other widget, the bar
      // included, lies over that button.
      for (QWidget* button : std::initializer_list<QWidget*>{
               bar->zoomOutButton(), bar->zoomInButton(), bar->fitButton(),
               bar->oneToOneButton()}) {
        const QPoint centre = button->mapTo(&s.window, button->rect().center());
        EXPECT_EQ(s.window.childAt(centre), button) << button->toolTip().toStdString();
      }
    }
  }
}

TEST(PreviewPaneLayers, TheBadgeShowsWhileARenderRunsWithItsTextForTheDetailAlone) {
  // The badge shows whenever either render flag is on; it carries a text only when the detail
  // render runs on its own, as the four rows show.
  struct Case {
    bool rendering;
    bool detail;
    bool shown;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{false, false, false, ""},
                                         {true, false, true, ""},
                                         {false, true, true, "Rendering full resolution…"},
                                         {true, true, true, ""}}) {
    Session s;
    // Scans without a picture, so the badge is judged apart from any preview.
    s.scans();
    s.model.setIsRendering(c.rendering);
    s.model.setIsRenderingDetail(c.detail);
    EXPECT_EQ(s.pane->badge()->isVisible(), c.shown) << c.rendering << c.detail;
    EXPECT_EQ(s.pane->badge()->text(), QString::fromUtf8(c.text)) << c.rendering << c.detail;
    if (c.shown) {
      // Top-right corner.
      EXPECT_EQ(s.pane->badge()->geometry().right(), s.pane->rect().right());
      EXPECT_EQ(s.pane->badge()->geometry().top(), 0);
    }
  }
}

// A scan marked unreadable says why in place of the picture; a scan that reads, or a picture
// shown, takes the note away.
TEST_F(PreviewPaneTest, AnUnreadableScanSaysWhyInPlaceOfThePicture) {
  // Two scans, so the selection can move to a readable scan and back again.
  s.scans(2);
  const QLabel& note = *s.pane->unreadableNote();
  EXPECT_FALSE(note.isVisible());
  s.model.setUnreadable(s.model.items()[0].id, "cannot read a.tif");
  EXPECT_TRUE(note.isVisible());
  // The note joins the file's name, taken from the scan's path, with the reason that was given
  // when it was marked.
  EXPECT_EQ(note.text(), "Could not open a.tif: cannot read a.tif");
  EXPECT_TRUE(s.pane->rect().contains(note.geometry().center()));
  // The note follows the selection: the second scan was never marked, so the note hides there and
  // comes back with the first.
  s.model.setSelection(s.model.items()[1].id);
  EXPECT_FALSE(note.isVisible());
  s.model.setSelection(s.model.items()[0].id);
  EXPECT_TRUE(note.isVisible());
  // Publishing a picture hides the note even though the selected scan is still marked unreadable.
  s.model.setPreview(solidImage(300, 200, Qt::red));
  EXPECT_FALSE(note.isVisible());
}

// The arrow keys browse on from a scan that shows no picture, as from any other.
TEST_F(PreviewPaneTest, TheArrowsLeaveAnUnreadableScan) {
  s.scans(2);
  s.model.setUnreadable(s.model.items()[0].id, "cannot read a.tif");
  ASSERT_FALSE(s.model.preview());
  // Focus is taken from the text field first, because keys pressed in a focused field stay there,
  // as a later test checks.
  s.field->clearFocus();
  QApplication::processEvents();
  // The key goes to the window's QWindow, as a real key press would, rather than to any particular
  // widget.
  QTest::keyClick(s.window.windowHandle(), Qt::Key_Right);
  EXPECT_EQ(s.model.selection(), s.model.items()[1].id);
}

TEST_F(PreviewPaneTest, TheDropHighlightCoversThePaneOnTopAndTakesNoPointer) {
  // Red eye is turned on so the bar shows and the highlight can be checked over it.
  s.shown();
  s.model.setRedEyeMode(true);
  EXPECT_FALSE(s.pane->dropHighlight()->isVisible());
  s.pane->setDropTargeted(true);
  EXPECT_TRUE(s.pane->dropHighlight()->isVisible());
  EXPECT_EQ(s.pane->dropHighlight()->geometry(), s.pane->rect());
  // The host is still the widget found at the centre, so the highlight covering the pane takes no
  // pointer events.
  EXPECT_EQ(s.pane->childAt(s.pane->rect().center()), &s.host());
  // Drawn over the bar: the dashes run 12 points in from the edges, across the capsule too.
  const QImage picture = s.grab();
  const QColor accent = s.pane->palette().color(QPalette::Highlight);
  int accentPixels = 0;
  // Counts accent-coloured pixels along the row 14 pixels from the bottom, between x = 12 and
  // width − 12; more than a third of the width must carry the accent.
  for (int x = 12; x < picture.width() - 12; ++x) {
    if (picture.pixelColor(x, picture.height() - 14) == accent) ++accentPixels;
  }
  EXPECT_GT(accentPixels, picture.width() / 3);
  s.pane->setDropTargeted(false);
  EXPECT_FALSE(s.pane->dropHighlight()->isVisible());
}

// --- Texts.

TEST_F(PreviewPaneTest, TheDustBarCountsFindsAndWhatRemovingTakes) {
  s.shown();
  struct Case {
    size_t finds;
    size_t kept;
    const char* text;
    const char* button;
    bool enabled;
  };
  // The shared ending of every dust text; each case's count phrase is prepended to it.
  const char* tail =
      ": red ones are removed, orange ones are doubtful and kept. Click any "
      "find to switch it.";
  // The button counts finds minus kept ones and is enabled only when that is positive: 3 finds
  // with 1 kept reads "(2)", while 2 with 2 kept reads "(0)" and is disabled. A single find takes
  // the singular "speck".
  for (const Case& c :
       std::vector<Case>{{1, 0, "1 possible dust speck", "Remove All Dust (1)", true},
                         {3, 1, "3 possible dust specks", "Remove All Dust (2)", true},
                         {2, 2, "2 possible dust specks", "Remove All Dust (0)", false},
                         {1, 1, "1 possible dust speck", "Remove All Dust (0)", false}}) {
    // Each case replaces the candidates with fresh finds and keeps the ids of the first kept ones.
    const auto all = finds(static_cast<int>(c.finds));
    s.model.setDustCandidates(all);
    s.model.setKeptDust(idsOf(all, c.kept));
    EXPECT_EQ(s.shownText(), QString(c.text) + tail) << c.finds << " " << c.kept;
    QAbstractButton* remove = s.bar().confirmButton();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), c.button);
    EXPECT_EQ(remove->isEnabled(), c.enabled);
  }
  EXPECT_EQ(s.bar().symbol(), "aqi.medium");
}

TEST_F(PreviewPaneTest, TheHealingBarFollowsSelectingBeforeTheTool) {
  s.shown();
  // The tool is chosen before spot mode is turned on, and the bar must already show that tool's
  // symbol and text.
  s.model.setHealTool(SpotKind::clone);
  s.model.setSpotMode(true);
  EXPECT_EQ(s.bar().symbol(), "square.on.square.dashed");
  EXPECT_EQ(s.shownText(),
            "Clone: click a spot or paint over it. Alt-click picks the source. Click a repair to "
            "remove it. [ ] change the size.");
  // There is no delete button until selecting repairs is on.
  EXPECT_EQ(s.bar().deleteButton(), nullptr);

  // The tool preference changes the text on the bar shown.
  s.model.setHealTool(SpotKind::fill);
  EXPECT_EQ(s.bar().symbol(), "wand.and.rays");
  EXPECT_EQ(s.shownText(),
            "Fill: click a spot or paint over it. Click a repair to remove it. [ ] change the "
            "size.");

  // Selecting takes over both symbol and text; with no repairs the text is selectionText(0).
  s.model.setSpotSelecting(true);
  EXPECT_EQ(s.bar().symbol(), "cursorarrow.rays");
  EXPECT_EQ(s.shownText(), "Select: this image has no repairs.");
  QPushButton* remove = s.bar().deleteButton();
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(remove->isVisible());
  EXPECT_EQ(remove->toolTip(), "Removes the picked repair (Delete key)");
  // The delete button stays disabled until a repair is picked; here a random id is enough to
  // enable it, and clicking then logs the call.
  EXPECT_FALSE(remove->isEnabled());
  s.model.setSelectedRepair(Uuid::random());
  EXPECT_TRUE(remove->isEnabled());
  remove->click();
  EXPECT_EQ(s.log, std::vector<std::string>{"deleteSelectedRepair"});

  // Turning selecting off removes the delete button and brings back the symbol of the fill tool,
  // which is still chosen.
  s.model.setSpotSelecting(false);
  EXPECT_EQ(s.bar().deleteButton(), nullptr);
  EXPECT_EQ(s.bar().symbol(), "wand.and.rays");
}

TEST(ToolBarTexts, CountsAndHintsReadAsWritten) {
  // Zero has a wording of its own; one takes "repair" and more take "repairs".
  EXPECT_EQ(ToolBarTexts::selectionText(0), "Select: this image has no repairs.");
  EXPECT_EQ(ToolBarTexts::selectionText(1),
            "Select: 1 repair outlined. Click one to pick it, then Delete removes it.");
  EXPECT_EQ(ToolBarTexts::selectionText(12),
            "Select: 12 repairs outlined. Click one to pick it, then Delete removes it.");

  struct Tool {
    SpotKind kind;
    const char* symbol;
    const char* text;
  };
  for (const Tool& t : std::vector<Tool>{
           {SpotKind::heal, "bandage",
            "Heal: click a spot or paint over it. Alt-click picks the source. Click a repair to "
            "remove it. [ ] change the size."},
           {SpotKind::ai, "sparkles",
            "AI Remove: paint over what should go; it is filled in when you let go (a few "
            "seconds). Click a repair to remove it. [ ] change the size."}}) {
    // The tool's own symbol shows when not selecting; while selecting, the symbol is the same for
    // every tool.
    EXPECT_EQ(ToolBarTexts::healSymbol(false, t.kind), t.symbol);
    EXPECT_EQ(ToolBarTexts::healToolText(t.kind), t.text);
    EXPECT_EQ(ToolBarTexts::healSymbol(true, t.kind), "cursorarrow.rays");
  }

  struct Dodge {
    const char* layer;
    DodgeShape shape;
    bool brushOnly;
    const char* text;
  };
  // The text for a linear or radial shape with false as the third argument, prefixed by the
  // layer's name and followed by the Alt-click hint.
  const char* own =
      "this layer has its gradient; drag the centre pin to move it, + New Layer for another.";
  for (const Dodge& d : std::vector<Dodge>{
           {"New layer", DodgeShape::brush, true,
            "New layer: drag to paint, [ ] change the size. Alt-click a shape to remove it."},
           {"Sky", DodgeShape::brush, false,
            "Sky: drag to paint, [ ] change the size. Alt-click a shape to remove it."},
           {"Sky", DodgeShape::linear, true,
            "Sky: drag from full effect to none; drag a centre pin to move. Alt-click a shape to "
            "remove it."},
           {"Sky", DodgeShape::radial, true,
            "Sky: drag from the centre outward; drag a centre pin to move. Alt-click a shape to "
            "remove it."},
           {"Sky", DodgeShape::radial, false, nullptr},
           {"Sky", DodgeShape::linear, false, nullptr}}) {
    // A null text in the table stands for that gradient sentence, built here so the two gradient
    // shapes share it.
    const QString expected =
        d.text ? QString(d.text) : QString("Sky: ") + own + " Alt-click a shape to remove it.";
    EXPECT_EQ(ToolBarTexts::dodgeText(d.layer, d.shape, d.brushOnly), expected);
  }

  // printf's "%+.2f" in the C locale, whatever the process locale.
  for (const auto& [degrees, text] : std::vector<std::pair<double, const char*>>{{0, "+0.00°"},
                                                                                 {2.5, "+2.50°"},
                                                                                 {-1.234, "-1.23°"},
                                                                                 {-0.001, "-0.00°"},
                                                                                 {45, "+45.00°"}}) {
    // −0.001 rounds to zero yet keeps its minus sign, giving "-0.00°", while 0 gives "+0.00°".
    EXPECT_EQ(ToolBarTexts::angleText(degrees), QString::fromUtf8(text)) << degrees;
  }
}

TEST_F(PreviewPaneTest, TheOtherBarsReadAsWrittenWithTheirSymbolsAndButtons) {
  s.shown();
  struct Case {
    const char* name;
    SessionStep setUp;
    const char* symbol;
    const char* text;
    std::vector<const char*> buttons;
  };
  const std::vector<Case> cases = {
      {"pick",
       [](Session& s) { s.model.setWbPickMode(true); },
       "eyedropper",
       "Click something that should be neutral grey (a grey wall, a white shirt in shade).",
       {"Cancel"}},
      {"before",
       [](Session& s) { s.model.setCompareMode(CompareMode::before); },
       "",
       "Before (press \\ to go back)",
       {}},
      {"red eye",
       [](Session& s) { s.model.setRedEyeMode(true); },
       "eye",
       "Red Eye: click a red pupil, or drag from its centre outward. [ ] change the size. "
       "Alt-click to remove.",
       {"Done"}},
      {"dodge & burn, no layer selected",
       [](Session& s) { s.model.setDodgeMode(true); },
       "square.3.layers.3d",
       "New layer: drag to paint, [ ] change the size. Alt-click a shape to remove it.",
       {"Done"}},
      {"negative",
       [](Session& s) { s.model.setShowNegative(true); },
       "",
       "Showing the scan before conversion",
       {}},
  };
  for (const Case& c : cases) {
    // Every boolean mode the cases use is turned off through member pointers before each case, so
    // only the case's own mode is on; compare mode has no boolean setter and is reset on the next
    // line.
    for (auto off : {&AppModel::setWbPickMode, &AppModel::setRedEyeMode, &AppModel::setDodgeMode,
                     &AppModel::setShowNegative}) {
      (s.model.*off)(false);
    }
    s.model.setCompareMode(CompareMode::off);
    c.setUp(s);
    // The two notes carry an empty symbol and no visible buttons.
    EXPECT_EQ(s.bar().symbol(), c.symbol) << c.name;
    EXPECT_EQ(s.shownText(), c.text) << c.name;
    QStringList titles;
    // Titles are collected in findChildren order and compared as a list, so the expected buttons
    // must be listed in that order.
    for (auto* b : s.bar().findChildren<QAbstractButton*>()) {
      if (b->isVisibleTo(&s.bar())) titles << b->text();
    }
    QStringList expected;
    for (const char* t : c.buttons) expected << t;
    EXPECT_EQ(titles, expected) << c.name;
  }
}

TEST_F(PreviewPaneTest, TheCropBarTurnsResetsAndCommitsTheRotationBeforeLeaving) {
  s.shown();
  s.model.setCropMode(true);
  EXPECT_EQ(s.bar().angleText(), "+0.00°");
  // Left then right logs −1 and then +1 as the turns.
  s.button("Rotate 90° left")->click();
  s.button("Rotate 90° right")->click();
  QLabel* angle = nullptr;
  // The angle label is found by its tooltip; should several match, the last one is kept.
  for (auto* label : s.bar().findChildren<QLabel*>()) {
    if (label->toolTip() == "Double-click to reset") angle = label;
  }
  ASSERT_NE(angle, nullptr);
  // Right-aligned and 56 points wide.
  EXPECT_EQ(angle->alignment() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(angle->width(), 56);
  // Double-clicking the angle logs a straighten reset.
  QTest::mouseDClick(angle, Qt::LeftButton);
  EXPECT_EQ(s.button("Cancel")->toolTip(), "Back to the crop and rotation from before (Esc)");
  s.button("Cancel")->click();
  EXPECT_EQ(s.log, (std::vector<std::string>{"rotateSelected -1", "rotateSelected 1",
                                             "resetStraighten", "cancelCrop"}));

  s.log.clear();
  s.model.setCropMode(true);
  QAbstractButton* apply = s.button("Apply");
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(apply->toolTip(), "Finish cropping and rotating (Return)");
  // Apply ends the live rotation while crop mode is still on, then leaves crop mode, which hides
  // the bar.
  apply->click();
  EXPECT_EQ(s.log, std::vector<std::string>{"endLiveRotation, crop mode on"});
  EXPECT_FALSE(s.model.cropMode());
  EXPECT_FALSE(s.bar().isVisible());
}

// The crop bar in narrower and narrower panes: the slider narrows in the row, then stands on a
// line of its own above the buttons; the bar stays inside the pane and nothing lies over
// anything.
TEST_F(PreviewPaneTest, TheCropBarNarrowsItsSliderThenGivesItALineOfItsOwn) {
  s.shown();
  s.model.setCropMode(true);
  // Narrowing the same session step by step, so the bar relays out in place at each width.
  for (int width : {800, 520, 400, 360}) {
    s.window.resize(width, 640);
    QApplication::processEvents();
    const PreviewToolBar& bar = s.bar();
    ASSERT_TRUE(bar.isVisible()) << width;
    EXPECT_TRUE(s.pane->rect().contains(bar.geometry())) << width;
    std::vector<QRect> items;
    // Only direct children that show are collected, and each must lie inside the bar and overlap
    // no other.
    for (auto* child : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisibleTo(&bar)) items.push_back(child->geometry());
    }
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_TRUE(bar.rect().contains(items[i])) << width << " item " << i;
      for (size_t j = i + 1; j < items.size(); ++j) {
        EXPECT_FALSE(items[i].intersects(items[j])) << width << " items " << i << ", " << j;
      }
    }
    // Assumes the crop bar always holds a straighten slider.
    const int slider = bar.findChild<StraightenSlider*>()->width();
    // At 800 the slider has its full 240; at 520 it narrows but stays on one line; at 400 and 360
    // it takes a line of its own and gets at least 200.
    if (width == 800) {
      EXPECT_EQ(slider, 240);
    } else if (width == 520) {
      EXPECT_FALSE(bar.twoLines());
      EXPECT_LT(slider, 240);
    } else {
      EXPECT_TRUE(bar.twoLines()) << width;
      EXPECT_GE(slider, 200) << width;
    }
  }
}

struct BarCase {
  const char* name;
  SessionStep setUp;
};

// Fifteen setups, one for each bar and tool variant, shared by the two narrow-pane tests that
// follow.
std::vector<BarCase> everyBar() {
  // The tool is chosen before spot mode, in the same order as the healing test above.
  auto healing = [](SpotKind tool) {
    return [tool](Session& s) {
      s.model.setHealTool(tool);
      s.model.setSpotMode(true);
    };
  };
  return {
      {"crop", [](Session& s) { s.model.setCropMode(true); }},
      {"pick", [](Session& s) { s.model.setWbPickMode(true); }},
      {"before view", [](Session& s) { s.model.setCompareMode(CompareMode::before); }},
      {"one dust find", [](Session& s) { s.model.setDustCandidates(finds(1)); }},
      {"13 dust finds", [](Session& s) { s.model.setDustCandidates(finds(13)); }},
      {"1000 dust finds", [](Session& s) { s.model.setDustCandidates(finds(1000)); }},
      {"red eye", [](Session& s) { s.model.setRedEyeMode(true); }},
      {"dodge & burn, brush", [](Session& s) { s.model.setDodgeMode(true); }},
      {"dodge & burn, radial",
       [](Session& s) {
         // The radial shape is chosen before dodge mode is turned on.
         s.model.setDodgeShape(DodgeShape::radial);
         s.model.setDodgeMode(true);
       }},
      {"heal", healing(SpotKind::heal)},
      {"clone", healing(SpotKind::clone)},
      {"fill", healing(SpotKind::fill)},
      {"AI remove", healing(SpotKind::ai)},
      {"selecting repairs",
       [](Session& s) {
         s.model.setSpotMode(true);
         s.model.setSpotSelecting(true);
       }},
      {"negative shown", [](Session& s) { s.model.setShowNegative(true); }},
  };
}

// Every bar in the narrowest pane the window allows, and a little wider: the bar lies inside the
// pane, each button at its full size inside the bar and the widget found under its centre, and
// the text whole: what does not fit wraps, on a line of its own above the buttons if need be.
// None needs the pane wider than its narrowest.
TEST(PreviewPaneLayers, EveryBarKeepsItsButtonsWholeInTheNarrowestPane) {
  for (const QSize pane : {QSize(360, 300), QSize(400, 300), QSize(462, 582)}) {
    for (const BarCase& c : everyBar()) {
      SCOPED_TRACE(testing::Message() << c.name << " in " << pane.width() << " × "
                                      << pane.height());
      Session s;
      // With 360 set as the narrowest width, the pane's minimum width hint must be exactly 360 in
      // every case.
      s.pane->setNarrowestWidth(360);
      s.window.resize(pane.width(), pane.height() + s.field->sizeHint().height());
      s.shown();
      c.setUp(s);
      QApplication::processEvents();
      ASSERT_EQ(s.pane->size(), pane);
      const PreviewToolBar& bar = s.bar();
      ASSERT_TRUE(bar.isVisible());
      EXPECT_EQ(s.pane->minimumSizeHint().width(), 360);
      EXPECT_LE(bar.narrowestWidth(), pane.width());
      EXPECT_TRUE(s.pane->rect().contains(bar.geometry()))
          << "bar " << bar.geometry().x() << ", " << bar.geometry().width();
      for (QAbstractButton* button : bar.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&bar)) continue;
        const std::string title = (button->text() + button->toolTip()).toStdString();
        EXPECT_TRUE(bar.rect().contains(button->geometry())) << title;
        // Each button gets at least its size hint's width, so no title is cut.
        EXPECT_GE(button->width(), button->sizeHint().width()) << title;
        const QPoint centre = button->mapTo(&s.window, button->rect().center());
        EXPECT_EQ(s.window.childAt(centre), button) << title;
      }
      for (QLabel* label : bar.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&bar) || label->text().isEmpty()) continue;
        EXPECT_TRUE(bar.rect().contains(label->geometry())) << label->text().toStdString();
        // Wrapped labels must be tall enough for their width; unwrapped ones must get their full
        // width.
        if (label->wordWrap()) {
          EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        } else {
          EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
      }
    }
  }
}

// Text twice the size: some bars' buttons need more than the narrowest pane, and the pane asks
// the window for what they need rather than cut them.
TEST(PreviewPaneLayers, ABarWiderThanTheNarrowestPaneWidensThePane) {
  // Doubles the application font for the whole test and restores it in the destructor, even when
  // an ASSERT returns early; usual is initialised before the constructor body runs, so it holds
  // the font as it was.
  struct LargeFont {
    LargeFont() {
      QFont large = usual;
      large.setPointSizeF(usual.pointSizeF() * 2);
      QApplication::setFont(large);
    }
    ~LargeFont() { QApplication::setFont(usual); }
    const QFont usual = QApplication::font();
  } largeFont;
  int widened = 0;
  for (const BarCase& c : everyBar()) {
    SCOPED_TRACE(c.name);
    Session s;
    s.pane->setNarrowestWidth(360);
    s.window.resize(360, 640);
    s.shown();
    c.setUp(s);
    QApplication::processEvents();
    const PreviewToolBar& bar = s.bar();
    ASSERT_TRUE(bar.isVisible());
    const int needs = s.pane->minimumSizeHint().width();
    // Worked numbers: a bar needing 400 asks for 432, one needing 300 asks for 360; the pane never
    // asks for less than the narrowest width.
    EXPECT_EQ(needs, std::max(360, bar.narrowestWidth() + 32));
    // At least one bar must widen the pane at this font size.
    widened += needs > 360;
    // Even though the window was resized to 360, the pane ends at least as wide as it asked.
    EXPECT_GE(s.pane->width(), needs);
    EXPECT_TRUE(s.pane->rect().contains(bar.geometry()))
        << "bar " << bar.geometry().x() << ", " << bar.geometry().width();
  }
  EXPECT_GT(widened, 0);
}

TEST_F(PreviewPaneTest, EachBarsButtonsDoTheirWork) {
  s.shown();
  struct Case {
    const char* name;
    SessionStep setUp;
    const char* button;
    std::vector<std::string> log;
    std::function<bool(const AppModel&)> after;
  };
  // Builds a predicate that holds when the given flag reads false after the click; any accepts
  // every model.
  auto off = [](bool (AppModel::*flag)() const) {
    return [flag](const AppModel& m) { return !(m.*flag)(); };
  };
  auto any = [](const AppModel&) { return true; };
  // Buttons of plain modes only clear their flags and log nothing, while the healing and dust
  // buttons go through the pane's calls.
  const std::vector<Case> cases = {
      {"pick cancel",
       [](Session& s) { s.model.setWbPickMode(true); },
       "Cancel",
       {},
       off(&AppModel::wbPickMode)},
      {"red eye done",
       [](Session& s) { s.model.setRedEyeMode(true); },
       "Done",
       {},
       off(&AppModel::redEyeMode)},
      {"dodge done",
       [](Session& s) { s.model.setDodgeMode(true); },
       "Done",
       {},
       off(&AppModel::dodgeMode)},
      {"heal apply",
       [](Session& s) { s.model.setSpotMode(true); },
       "Apply",
       {},
       off(&AppModel::spotMode)},
      {"heal cancel",
       [](Session& s) { s.model.setSpotMode(true); },
       "Cancel",
       {"cancelHealing"},
       any},
      {"dust cancel",
       [](Session& s) { s.model.setDustCandidates(finds(2)); },
       "Cancel",
       {"clearDustCandidates"},
       any},
      {"dust remove",
       [](Session& s) { s.model.setDustCandidates(finds(2)); },
       "Remove All Dust (2)",
       {"removeDust"},
       any},
  };
  for (const Case& c : cases) {
    s.log.clear();
    // The recorded calls only log, so a mode a call would end stays on; spot mode and the
    // candidates are reset before each case.
    s.model.setSpotMode(false);
    s.model.setDustCandidates({});
    c.setUp(s);
    QAbstractButton* b = s.button(c.button);
    ASSERT_NE(b, nullptr) << c.name;
    b->click();
    EXPECT_EQ(s.log, c.log) << c.name;
    EXPECT_TRUE(c.after(s.model)) << c.name;
  }
}

// --- Keys.

TEST_F(PreviewPaneTest, ReturnAndEscapePressTheShownBarsButtonsOnly) {
  s.shown();
  struct Case {
    const char* name;
    SessionStep setUp;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::string> log;
  };
  // Modified Return or Escape does nothing, keypad Enter acts as Return, Return with every find
  // kept does nothing, and the before note reacts to no key.
  const std::vector<Case> cases = {
      {"crop, Escape",
       [](Session& s) { s.model.setCropMode(true); },
       Qt::Key_Escape,
       Qt::NoModifier,
       {"cancelCrop"}},
      {"crop, Return",
       [](Session& s) { s.model.setCropMode(true); },
       Qt::Key_Return,
       Qt::NoModifier,
       {"endLiveRotation, crop mode on"}},
      {"crop, keypad Enter",
       [](Session& s) { s.model.setCropMode(true); },
       Qt::Key_Enter,
       Qt::KeypadModifier,
       {"endLiveRotation, crop mode on"}},
      {"crop, Shift+Return",
       [](Session& s) { s.model.setCropMode(true); },
       Qt::Key_Return,
       Qt::ShiftModifier,
       {}},
      {"crop, Ctrl+Escape",
       [](Session& s) { s.model.setCropMode(true); },
       Qt::Key_Escape,
       Qt::ControlModifier,
       {}},
      {"healing, Escape",
       [](Session& s) { s.model.setSpotMode(true); },
       Qt::Key_Escape,
       Qt::NoModifier,
       {"cancelHealing"}},
      {"dust, Return",
       [](Session& s) { s.model.setDustCandidates(finds(2)); },
       Qt::Key_Return,
       Qt::NoModifier,
       {"removeDust"}},
      {"dust, Escape",
       [](Session& s) { s.model.setDustCandidates(finds(2)); },
       Qt::Key_Escape,
       Qt::NoModifier,
       {"clearDustCandidates"}},
      {"dust, every find kept, Return",
       [](Session& s) {
         const auto all = finds(2);
         s.model.setDustCandidates(all);
         s.model.setKeptDust(idsOf(all, 2));
       },
       Qt::Key_Return,
       Qt::NoModifier,
       {}},
      {"before note, Return and Escape",
       [](Session& s) { s.model.setCompareMode(CompareMode::before); },
       Qt::Key_Escape,
       Qt::NoModifier,
       {}},
  };
  for (const Case& c : cases) {
    s.log.clear();
    // Cancel and Return for crop only log, so crop mode stays on and must be reset along with the
    // other flags.
    s.model.setCropMode(false);
    s.model.setSpotMode(false);
    s.model.setDustCandidates({});
    s.model.setKeptDust({});
    s.model.setCompareMode(CompareMode::off);
    c.setUp(s);
    // Focus is cleared each time so the key reaches the bar's handling instead of the text field.
    s.field->clearFocus();
    QTest::keyClick(&s.window, static_cast<Qt::Key>(c.key), c.modifiers);
    EXPECT_EQ(s.log, c.log) << c.name;
  }

  // Escape in pick mode and Return in red-eye mode write their flags.
  s.model.setCompareMode(CompareMode::off);
  // Pick mode and red-eye mode need no call: their keys clear the flags themselves.
  s.model.setWbPickMode(true);
  s.field->clearFocus();
  QTest::keyClick(&s.window, Qt::Key_Escape);
  EXPECT_FALSE(s.model.wbPickMode());
  s.model.setRedEyeMode(true);
  s.field->clearFocus();
  QTest::keyClick(&s.window, Qt::Key_Return);
  EXPECT_FALSE(s.model.redEyeMode());
}

TEST_F(PreviewPaneTest, KeysInAFocusedTextFieldStayThere) {
  s.shown();
  s.model.setCropMode(true);
  // The ASSERT makes sure the field really holds focus before the keys are sent to it.
  s.field->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), s.field);
  // Neither key is logged and crop mode stays on, so the bar ignored keys pressed in the field.
  QTest::keyClick(s.field, Qt::Key_Escape);
  QTest::keyClick(s.field, Qt::Key_Return);
  EXPECT_TRUE(s.log.empty());
  EXPECT_TRUE(s.model.cropMode());

  // A key for another window does not reach this pane's bar.
  QWidget other;
  other.show();
  QTest::keyClick(&other, Qt::Key_Escape);
  EXPECT_TRUE(s.log.empty());
}

// --- The picture host.

TEST(PreviewLayers, TheOverlayIsTheFirstRuleThatHolds) {
  struct Case {
    const char* name;
    PreviewFlags flags;
    OverlayKind overlay;
  };
  // Every case starts with scans present and then applies its own changes.
  auto flags = [](auto set) {
    PreviewFlags f;
    f.hasScans = true;
    set(f);
    return f;
  };
  // Pick beats dust, crop beats pick, crop shows no overlay until the preview is uncropped, crop
  // beats dust, and dust beats healing and dodge & burn.
  const std::vector<Case> cases = {
      {"nothing", flags([](PreviewFlags&) {}), OverlayKind::none},
      {"pick", flags([](PreviewFlags& f) { f.wbPickMode = true; }), OverlayKind::wbPick},
      {"pick while dust waits", flags([](PreviewFlags& f) { f.wbPickMode = f.dustWaiting = true; }),
       OverlayKind::wbPick},
      {"pick in crop mode", flags([](PreviewFlags& f) { f.wbPickMode = f.cropMode = true; }),
       OverlayKind::none},
      {"crop before the uncropped preview", flags([](PreviewFlags& f) { f.cropMode = true; }),
       OverlayKind::none},
      {"crop with the uncropped preview",
       flags([](PreviewFlags& f) { f.cropMode = f.previewIsUncropped = true; }), OverlayKind::crop},
      {"crop with dust waiting",
       flags([](PreviewFlags& f) { f.cropMode = f.previewIsUncropped = f.dustWaiting = true; }),
       OverlayKind::crop},
      {"dust over healing", flags([](PreviewFlags& f) { f.dustWaiting = f.spotMode = true; }),
       OverlayKind::dust},
      {"dust over dodge & burn", flags([](PreviewFlags& f) { f.dustWaiting = f.dodgeMode = true; }),
       OverlayKind::dust},
      {"dodge & burn", flags([](PreviewFlags& f) { f.dodgeMode = true; }), OverlayKind::dodgeBurn},
      {"red eye", flags([](PreviewFlags& f) { f.redEyeMode = true; }), OverlayKind::redEye},
      {"healing", flags([](PreviewFlags& f) { f.spotMode = true; }), OverlayKind::spot},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreviewLayers::toolOverlay(c.flags), c.overlay) << c.name;
  }

  struct Split {
    const char* name;
    PreviewFlags flags;
    bool beforeHalf;
    bool divider;
  };
  // Split cases start in split mode with a before image and then apply their own changes; the
  // lambda captures flags by reference.
  auto split = [&](auto set) {
    return flags([&](PreviewFlags& f) {
      f.compareMode = CompareMode::split;
      f.hasBefore = true;
      set(f);
    });
  };
  // The before half needs a before image, is off in crop mode and in the before view, and stays
  // while healing or picking; the divider goes in those cases too but stays in red-eye mode.
  for (const Split& c : std::vector<Split>{
           {"split", split([](PreviewFlags&) {}), true, true},
           {"split, no before image", split([](PreviewFlags& f) { f.hasBefore = false; }), false,
            false},
           {"split in crop mode", split([](PreviewFlags& f) { f.cropMode = true; }), false, false},
           {"split while healing", split([](PreviewFlags& f) { f.spotMode = true; }), true, false},
           {"split while picking", split([](PreviewFlags& f) { f.wbPickMode = true; }), true,
            false},
           {"split in red-eye mode", split([](PreviewFlags& f) { f.redEyeMode = true; }), true,
            true},
           {"before view", split([](PreviewFlags& f) { f.compareMode = CompareMode::before; }),
            false, false}}) {
    EXPECT_EQ(PreviewLayers::beforeHalf(c.flags), c.beforeHalf) << c.name;
    EXPECT_EQ(PreviewLayers::divider(c.flags), c.divider) << c.name;
  }
}

TEST_F(PreviewPaneTest, TheHostLaysThePickOverlayAndNoCropOverlayBeforeTheUncroppedPreview) {
  s.shown();
  // Nothing on leaves no overlay.
  EXPECT_EQ(s.host().toolOverlay(), nullptr);
  s.model.setWbPickMode(true);
  EXPECT_EQ(s.host().overlayKind(), OverlayKind::wbPick);
  EXPECT_NE(dynamic_cast<WBPickOverlay*>(s.host().toolOverlay()), nullptr);
  // Crop mode before the uncropped preview arrives removes the pick overlay even though pick mode
  // is still on.
  s.model.setCropMode(true);
  EXPECT_EQ(s.host().overlayKind(), OverlayKind::none);
  EXPECT_EQ(s.host().toolOverlay(), nullptr);
  // Once the preview is uncropped, the crop overlay takes its place.
  s.model.setPreviewIsUncropped(true);
  EXPECT_EQ(s.host().overlayKind(), OverlayKind::crop);
}

TEST_F(PreviewPaneTest, ClicksLandOnThePicturesPointsAtAnyZoomAndPan) {
  s.shown(300, 200);
  s.model.setWbPickMode(true);
  struct Case {
    double zoom;
    QSizeF pan;
    double u;
    double v;
  };
  // Zoom 1 with no pan, then zoom 2 with whole and fractional pans.
  for (const Case& c : std::vector<Case>{{1, {0, 0}, 0.25, 0.5},
                                         {1, {0, 0}, 0.9, 0.1},
                                         {2, {30, -20}, 0.3, 0.6},
                                         {2, {-45.5, 12}, 0.55, 0.45}}) {
    s.picks.clear();
    s.model.setZoom(c.zoom);
    s.model.setPan(c.pan);
    const QPointF at = s.widgetPointOf(c.u, c.v);
    s.click(at);
    ASSERT_EQ(s.picks.size(), 1u) << c.zoom << " " << c.u;
    // The event's point is a whole pixel here: within one screen pixel of the aim.
    const QSizeF fitted = s.host().fittedSize() * c.zoom;
    EXPECT_NEAR(s.picks[0].first, c.u, 1 / fitted.width()) << c.zoom;
    EXPECT_NEAR(s.picks[0].second, c.v, 1 / fitted.height()) << c.zoom;
  }

  // A press outside the picture reaches no overlay, in the margin or beyond the magnified edge.
  s.picks.clear();
  s.model.setZoom(1);
  s.model.setPan({0, 0});
  // Just left of the picture, in the margin, then just below its bottom edge.
  s.click(s.widgetPointOf(-0.02, 0.5));
  s.click(s.widgetPointOf(0.5, 1.03));
  EXPECT_TRUE(s.picks.empty());
  // A drag is not a click.
  s.mouse(QEvent::MouseButtonPress, s.widgetPointOf(0.5, 0.5), Qt::LeftButton);
  s.mouse(QEvent::MouseMove, s.widgetPointOf(0.7, 0.5), Qt::LeftButton);
  s.mouse(QEvent::MouseButtonRelease, s.widgetPointOf(0.7, 0.5), Qt::NoButton);
  EXPECT_TRUE(s.picks.empty());
}

TEST_F(PreviewPaneTest, ThePickOverlayPassesCornersAndShowsTheCrosshairOnlyOverThePicture) {
  s.shown(300, 200);
  s.model.setWbPickMode(true);
  // Drives the overlay directly with points in fitted-picture coordinates, the last field built
  // from the fitted size and 1, bypassing the host's mapping.
  PreviewOverlay& overlay = *s.host().toolOverlay();
  const QSizeF size = s.host().fittedSize();
  for (QPointF corner : {QPointF(0, 0), QPointF(size.width(), size.height())}) {
    const OverlayPointer pointer{corner, Qt::LeftButton, Qt::NoModifier, {size, 1}};
    overlay.press(pointer);
    overlay.release({corner, Qt::NoButton, Qt::NoModifier, {size, 1}});
  }
  // The corners map exactly onto (0, 0) and (1, 1), so both bounds are inclusive.
  EXPECT_EQ(s.picks, (std::vector<std::pair<double, double>>{{0, 0}, {1, 1}}));

  // The crosshair shows anywhere over the picture, turns back to an arrow in the margin, and a
  // Leave event also restores the arrow.
  s.mouse(QEvent::MouseMove, s.widgetPointOf(0.5, 0.5), Qt::NoButton);
  EXPECT_EQ(s.host().cursor().shape(), Qt::CrossCursor);
  s.mouse(QEvent::MouseMove, s.widgetPointOf(0.2, 0.7), Qt::NoButton);
  EXPECT_EQ(s.host().cursor().shape(), Qt::CrossCursor);
  s.mouse(QEvent::MouseMove, s.widgetPointOf(-0.03, 0.5), Qt::NoButton);
  EXPECT_EQ(s.host().cursor().shape(), Qt::ArrowCursor);
  s.mouse(QEvent::MouseMove, s.widgetPointOf(0.5, 0.5), Qt::NoButton);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&s.host(), &leave);
  EXPECT_EQ(s.host().cursor().shape(), Qt::ArrowCursor);

  // Leaving pick mode takes the overlay and its crosshair away.
  s.mouse(QEvent::MouseMove, s.widgetPointOf(0.5, 0.5), Qt::NoButton);
  // Turning pick mode off while the pointer is over the picture removes the overlay and resets the
  // cursor.
  s.model.setWbPickMode(false);
  EXPECT_EQ(s.host().toolOverlay(), nullptr);
  EXPECT_EQ(s.host().cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PreviewPaneTest, TheDividerFollowsPressesAndDragsWithinItsLimits) {
  s.shown(300, 200, Qt::red);
  // The before image is blue against the red picture.
  s.before(Qt::blue);
  s.model.setCompareMode(CompareMode::split);
  ASSERT_NE(s.model.currentBeforePreview(), nullptr);
  ASSERT_NE(s.host().divider(), nullptr);

  // A press without movement moves it there.
  s.mouse(QEvent::MouseButtonPress, s.widgetPointOf(0.3, 0.8), Qt::LeftButton);
  EXPECT_NEAR(s.model.splitPosition(), 0.3, 0.01);
  // Dragged beyond the edges, even outside the pane, it stops at 2 % and 98 %.
  s.mouse(QEvent::MouseMove, QPointF(-200, 100), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(s.model.splitPosition(), 0.02);
  s.mouse(QEvent::MouseMove, s.widgetPointOf(0.99, 0.5), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(s.model.splitPosition(), 0.98);
  s.mouse(QEvent::MouseMove, s.widgetPointOf(0.6, 0.5), Qt::LeftButton);
  // The release at 0.6 leaves the divider where the last move put it.
  s.mouse(QEvent::MouseButtonRelease, s.widgetPointOf(0.6, 0.5), Qt::NoButton);
  EXPECT_NEAR(s.model.splitPosition(), 0.6, 0.01);

  // Labels keep clear of the edges.
  struct Labels {
    double x;
    double width;
    QPointF before;
    QPointF after;
  };
  // At x = 250 the before label sits 40 to the left and the after label 36 to the right; near the
  // left edge the before label is held at 34, and near the right edge at 495 the after label is
  // held at 470.
  for (const Labels& l : std::vector<Labels>{{10, 500, {34, 14}, {46, 14}},
                                             {250, 500, {210, 14}, {286, 14}},
                                             {495, 500, {455, 14}, {470, 14}}}) {
    EXPECT_EQ(SplitDivider::beforeLabelCentre(l.x), l.before) << l.x;
    EXPECT_EQ(SplitDivider::afterLabelCentre(l.x, l.width), l.after) << l.x;
  }

  // Healing hides the divider; the before half stays and a press goes nowhere.
  s.model.setSpotMode(true);
  EXPECT_EQ(s.host().divider(), nullptr);
  s.click(s.widgetPointOf(0.2, 0.5));
  EXPECT_NEAR(s.model.splitPosition(), 0.6, 0.01);
}

TEST_F(PreviewPaneTest, TheBeforeHalfIsMaskedToTheSplitPosition) {
  s.shown(300, 200, Qt::red);
  s.before(Qt::blue);
  s.model.setCompareMode(CompareMode::split);
  // At 0.25 the before image fills the left quarter and the picture fills the rest.
  s.model.setSplitPosition(0.25);
  auto colourAt = [&](double u) { return s.pixel(s.widgetPointOf(u, 0.75)); };
  EXPECT_EQ(colourAt(0.1), QColor(Qt::blue));
  EXPECT_EQ(colourAt(0.2), QColor(Qt::blue));
  EXPECT_EQ(colourAt(0.3), QColor(Qt::red));
  EXPECT_EQ(colourAt(0.9), QColor(Qt::red));
  // The divider's white line at the position, whitish where it covers part of a pixel.
  const QColor line = colourAt(0.25);
  EXPECT_TRUE(line.red() > 150 && line.green() > 150 && line.blue() > 150)
      << line.name().toStdString();

  // Zoomed and moved, the mask moves with the picture.
  s.model.setZoom(2);
  s.model.setPan({40, 0});
  EXPECT_EQ(colourAt(0.22), QColor(Qt::blue));
  EXPECT_EQ(colourAt(0.28), QColor(Qt::red));

  // Crop mode shows neither half nor divider; the before view shows the before picture whole.
  s.model.setZoom(1);
  s.model.setPan({0, 0});
  // Crop mode drops the before half, so 0.1 shows the picture.
  s.model.setCropMode(true);
  EXPECT_EQ(colourAt(0.1), QColor(Qt::red));
  s.model.setCropMode(false);
  // The before image is published again before switching to the before view, which shows it over
  // the whole picture.
  s.before(Qt::blue);
  s.model.setCompareMode(CompareMode::before);
  EXPECT_EQ(colourAt(0.9), QColor(Qt::blue));
}

TEST_F(PreviewPaneTest, EachPublishedImageHasItsReducedCopiesAndTheEarlierOnesGo) {
  s.shown(2400, 1600, Qt::red);
  // A paint first, then a wait of up to 500 × 5 ms for the reduced copies of the current preview.
  s.grab();
  // The reduced copies come from a worker: 1200, 600 and 300 pixels wide.
  for (int i = 0; i < 500 && !s.host().pixmaps().reduced(s.model.preview().get()); ++i) {
    QTest::qWait(5);
  }
  ASSERT_TRUE(s.host().pixmaps().reduced(s.model.preview().get()));
  // Four pixmaps: the full picture and its three reductions.
  EXPECT_EQ(s.host().pixmaps().pixmapCount(), 4);
  // Together under a third of the image's pixels, at four bytes each.
  EXPECT_LE(s.host().pixmaps().reducedBytes() / 4 * 3, 2400 * 1600);
  // A second paint adds no copies.
  s.grab();
  EXPECT_EQ(s.host().pixmaps().pixmapCount(), 4);
  // A new image drops the earlier image's copies, leaving one pixmap until the new reductions
  // arrive.
  s.model.setPreview(solidImage(2400, 1600, Qt::green));
  // Drawn from the image itself until its copies arrive; the earlier image's are gone.
  EXPECT_EQ(s.pixel(s.widgetPointOf(0.5, 0.5)), QColor(Qt::green));
  EXPECT_EQ(s.host().pixmaps().pixmapCount(), 1);
  for (int i = 0; i < 500 && !s.host().pixmaps().reduced(s.model.preview().get()); ++i) {
    QTest::qWait(5);
  }
  EXPECT_EQ(s.pixel(s.widgetPointOf(0.25, 0.75)), QColor(Qt::green));
  // Magnified beyond its pixels, the picture is drawn from the image itself.
  s.model.setZoom(4);
  EXPECT_EQ(s.pixel(s.widgetPointOf(0.5, 0.5)), QColor(Qt::green));
  EXPECT_EQ(s.host().pixmaps().pixmapCount(), 4);

  // The halving averages blocks of four pixels.
  QImage checks(4, 2, QImage::Format_RGB888);
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 2; ++y) checks.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
  }
  const QImage big = checks.scaled(1200, 600);
  const auto chain = PicturePixmaps::reductions(big);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].size(), QSize(600, 300));
  EXPECT_EQ(chain[1].size(), QSize(300, 150));
  EXPECT_EQ(chain[0].pixelColor(0, 0), big.pixelColor(0, 0));
  // A 512-wide image gets no reductions at all, while the 1200-wide one above gets two.
  EXPECT_TRUE(PicturePixmaps::reductions(QImage(512, 300, QImage::Format_RGB888)).empty());
}

TEST(PreviewPaneSizes, AwkwardPicturesAndPanesPaintWhatTheyCan) {
  struct Case {
    const char* name;
    int width;
    int height;
    QSize pane;
  };
  // A single pixel, extreme strips, a pane smaller than its margins, and a pane of no size.
  for (const Case& c : std::vector<Case>{{"one pixel", 1, 1, {800, 600}},
                                         {"a long strip", 20000, 100, {800, 600}},
                                         {"a tall strip", 100, 20000, {800, 600}},
                                         {"a pane smaller than its margins", 300, 200, {30, 20}},
                                         {"no pane at all", 300, 200, {0, 0}}}) {
    Session s;
    s.shown(c.width, c.height, Qt::red);
    // Pick mode on, so any click that lands on the picture records its shares.
    s.model.setWbPickMode(true);
    // Minimum sizes are cleared so the fixed size can go below the layout's minimum, down to 0 ×
    // 0.
    s.pane->setMinimumSize(0, 0);
    s.window.setMinimumSize(0, 0);
    s.pane->setFixedSize(c.pane);
    QApplication::processEvents();
    const QSizeF fitted = s.host().fittedSize();
    // The fitted size must stay finite even when the pane has no size.
    EXPECT_TRUE(std::isfinite(fitted.width()) && std::isfinite(fitted.height())) << c.name;
    if (!c.pane.isEmpty()) {
      const QImage picture = s.grab();
      EXPECT_EQ(picture.size(), c.pane) << c.name;
    }
    // In each of the 800 × 600 cases the test expects the top-left pixel to be background.
    if (c.pane.width() > 200) {
      // Where the picture has no pixels the background shows.
      EXPECT_EQ(s.grab().pixelColor(0, 0).rgb(), PreviewPane::background().rgb()) << c.name;
    }
    // Clicks at the corner and at the centre; any picks they record must fall within 0 to 1 on
    // both axes.
    for (QPointF at : {QPointF(0, 0), QPointF(c.pane.width() / 2.0, c.pane.height() / 2.0)}) {
      s.click(at);
    }
    for (const auto& [x, y] : s.picks) {
      EXPECT_TRUE(x >= 0 && x <= 1 && y >= 0 && y <= 1) << c.name << " " << x << " " << y;
    }
  }

  // Split view whose before image is missing: the picture alone, no divider.
  Session s;
  // Split mode without a before image shows the picture alone and no divider.
  s.shown(300, 200, Qt::red);
  s.model.setCompareMode(CompareMode::split);
  EXPECT_EQ(s.host().divider(), nullptr);
  EXPECT_EQ(s.pixel(s.widgetPointOf(0.1, 0.5)), QColor(Qt::red));
}

}  // namespace

}  // namespace preview_pane_test
