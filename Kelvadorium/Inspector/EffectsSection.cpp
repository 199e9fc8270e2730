/*
 * Builds the Effects section. From the top come the dust finder with its busy bar, its sensitivity
 * preference and a note, then grain reduction, grain, vignette, glow and the print border. Slider
 * rows come from the rows table, bound to fields of the selected scan's settings. Secondary rows
 * show through their shownFor predicates. One shared DragHold freezes that showing while any
 * slider of the section is held down, and refreshes those rows once a drag ends. The border picker
 * rebuilds its entries from borderChoices, and only when they have changed.
 */
#include "Inspector/EffectsSection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Finishing/FilmFrames.h"
#include "Inspector/AdjustRow.h"
#include "Inspector/InspectorView.h"
#include "Inspector/WheelPass.h"
#include "Services/Preferences.h"
#include "ViewKit/ValueSlider.h"
#include "Windows/FontRoles.h"
#include "Windows/SymbolIcons.h"

namespace EffectsSection {

namespace {

constexpr int rowSpacing = 10;
using S = ConversionSettings;

// Amounts under half a step count as off; with steps of 1, a grain of 0.4 hides Grain size and
// Roughness.
bool grainUsed(const S& s) { return s.grainAmount > 0.5; }
// Uses the magnitude, so darkening and lightening vignettes both show Midpoint and Feather.
bool vignetteUsed(const S& s) { return std::abs(s.vignetteAmount) > 0.5; }
bool glowUsed(const S& s) { return s.glowAmount > 0.5; }
// Only the even white and black borders have a Border size; None and the film frames do not.
bool evenBorder(const S& s) { return s.border == BorderStyle::white || s.border == BorderStyle::black; }

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Rows that come and go with an amount stay as they are while a slider of the section is held
// down: a row shown mid-drag would move every control below it from under the pointer. They
// follow the amounts once the slider is let go.
struct DragHold {
  // Every slider added through build, so a drag on any of them freezes the rows.
  std::vector<const ValueSlider*> sliders;
  // Only the rows with a shownFor predicate, the ones whose showing can change.
  std::vector<InspectorRow*> rows;
  bool held() const {
    return std::any_of(sliders.begin(), sliders.end(),
                       [](const ValueSlider* s) { return s->isSliderDown(); });
  }
};

void holdDuringDrags(const std::shared_ptr<DragHold>& hold, QWidget& content, AdjustRow& row) {
  hold->sliders.push_back(row.slider());
  // Each connection holds a share of the hold, keeping it alive as long as the connections last. A
  // drag that ends while another slider is still down refreshes nothing.
  QObject::connect(row.slider(), &ValueSlider::editEnded, &content, [hold, &content] {
    if (!hold->held()) InspectorRow::refreshAll(content, hold->rows);
  });
}

AdjustRow* sliderRow(InspectorView& view, const Row& r, const std::shared_ptr<DragHold>& hold) {
  auto* row = new AdjustRow(r.label, view.settingBinding(r.field), {r.lowest, r.highest}, r.step,
                            std::nullopt, r.format, 1, QString(r.help), r.neutral);
  if (r.shownFor) {
    row->setShownWhen([&view, row, hold, shownFor = r.shownFor] {
      // During a drag the predicate reports the row's current state, so the row neither appears
      // nor vanishes.
      if (hold->held()) return !row->isHidden();
      const auto index = view.model().selectedIndex();
      // Without a selected scan, conditional rows are hidden.
      return index && shownFor(view.model().items()[*index].settings);
    });
    // Registered so that the end of a drag refreshes this row.
    hold->rows.push_back(row);
  }
  return row;
}

AdjustRow* sensitivityRow(AppModel& model) {
  // Bound to the model's dust sensitivity preference, from 0 to 1 in steps of 0.05, with 0.5 as
  // its neutral value.
  auto* row = new AdjustRow(
      "Sensitivity",
      Binding<double>{[&model] { return model.dustSensitivity(); },
                      [&model](double value) { model.setDustSensitivity(value); }},
      {0, 1}, 0.05, std::nullopt, "%.0f%%", 100,
      QString("How faint a speck Find Dust still reports. Right finds more (and more that is not "
              "dust)."),
      0.5);
  // A preference, not a field of the record: its own change refreshes the row.
  QObject::connect(&model.preferences(), &Preferences::changed, row, [row](const QString& key) {
    // Other preferences changing leave the row alone.
    if (key == "dustSensitivity") row->refresh();
  });
  return row;
}

InspectorRow* borderRow(InspectorView& view) {
  auto* row = new InspectorRow;
  row->setObjectName("borderRow");
  auto* label = new QLabel("Border", row);
  auto* picker = new QComboBox(row);
  picker->setObjectName("Border");
  picker->setToolTip("An even white or black border around the picture.");
  // Long frame names are elided rather than widening the column.
  picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Keeps room for at least eight characters of a name.
  picker->setMinimumContentsLength(8);
  WheelPass::install(*picker);
  label->setToolTip(picker->toolTip());
  // Nothing but a chosen entry writes.
  QObject::connect(picker, &QComboBox::activated, row, [picker, &model = view.model()](int i) {
    // Entries without data, such as the separator, never write a tag.
    const QVariant tag = picker->itemData(i);
    if (tag.isValid()) model.setBorderTag(tag.toString().toStdString());
  });
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label);
  layout->addWidget(picker, 1);

  row->setRefresher([picker, &view] {
    // Blocked while the entries are rebuilt and the current entry is set, so the refresh emits
    // nothing of its own.
    const QSignalBlocker blocker(picker);
    const BorderChoices choices = borderChoices(view);
    std::vector<BorderChoice> shown;
    // Reads the entries now in the picker, skipping the separator since it carries no data.
    for (int i = 0; i < picker->count(); ++i) {
      if (picker->itemData(i).isValid())
        shown.push_back({picker->itemText(i), picker->itemData(i).toString().toStdString()});
    }
    std::vector<BorderChoice> wanted = choices.styles;
    wanted.insert(wanted.end(), choices.frames.begin(), choices.frames.end());
    // Rebuilds only when titles or tags differ, so a refresh with nothing new leaves the open list
    // alone.
    if (shown != wanted) {
      picker->clear();
      for (const BorderChoice& c : choices.styles) picker->addItem(c.title, QString::fromStdString(c.tag));
      // Inserted at the current count, after the styles, and only when there are frames to divide
      // off.
      if (!choices.frames.empty()) picker->insertSeparator(picker->count());
      for (const BorderChoice& c : choices.frames) picker->addItem(c.title, QString::fromStdString(c.tag));
    }
    // A frame not offered for this film type (or unknown) shows no entry.
    picker->setCurrentIndex(picker->findData(QString::fromStdString(view.model().borderTag())));
  });
  return row;
}

}  // namespace

const std::array<Row, 10>& rows() {
  // Index 0 is Grain Reduction and the last row is Border size; build places the dividers and the
  // border picker by those positions.
  static const std::array<Row, 10> table{{
      {"Grain Reduction", &S::grainReduction, 0, 100, 1, "%.0f",
       "Smooths film grain while keeping edges. Right is smoother.", 0, nullptr},
      {"Grain", &S::grainAmount, 0, 100, 1, "%.0f",
       "Film grain, like push-processed film. Strongest in the midtones. Right is more.", 0,
       nullptr},
      {"Grain size", &S::grainSize, 0, 100, 1, "%.0f",
       "Fine (slow film) to coarse (fast or pushed film).", 25, grainUsed},
      {"Roughness", &S::grainRoughness, 0, 100, 1, "%.0f", "Smooth to clumpy grain.", 50,
       grainUsed},
      {"Vignette", &S::vignetteAmount, -100, 100, 1, "%+.0f",
       "Left darkens the edges (edge burning, like in the darkroom), right lightens them.", 0,
       nullptr},
      {"Midpoint", &S::vignetteMidpoint, 0, 100, 1, "%.0f",
       "Where the vignette starts: left reaches further into the picture.", 50, vignetteUsed},
      {"Feather", &S::vignetteFeather, 0, 100, 1, "%.0f",
       "Softness of the transition. Right is softer.", 50, vignetteUsed},
      {"Glow", &S::glowAmount, 0, 100, 1, "%.0f",
       "Halation / bloom: bright areas spill light into the dark around them (warm on colour "
       "film). Right is more.",
       0, nullptr},
      {"Glow size", &S::glowSize, 0, 100, 1, "%.0f", "How far the glow reaches.", 30, glowUsed},
      {"Border size", &S::borderSize, 0.5, 25, 0.5, "%.1f%%",
       "Width as a share of the picture's short side, the same on all four sides. Right is wider.",
       5, evenBorder},
  }};
  return table;
}

BorderChoices borderChoices(const std::vector<FilmFrame>& frames, FilmMode mode) {
  BorderChoices choices;
  choices.styles = {{"None", "none"}, {"White", "white"}, {"Black", "black"}};
  for (const FilmFrame& frame : frames) {
    // Frames not available for the film mode are left out; the rest keep the list's order and get
    // tags of the form "film:" followed by the frame's id.
    if (frame.isAvailable(mode))
      choices.frames.push_back({QString::fromStdString(frame.name), "film:" + frame.id});
  }
  return choices;
}

BorderChoices borderChoices(const InspectorView& view) {
  const auto index = view.model().selectedIndex();
  // Falls back to a colour negative when no scan is selected.
  const FilmMode mode =
      index ? view.model().items()[*index].settings.mode : FilmMode::colorNegative;
  return borderChoices(FilmFrames::all(), mode);
}

InspectorRow* findDustRow(InspectorView& view) {
  AppModel& model = view.model();
  auto* row = new InspectorRow;
  row->setObjectName("findDustRow");
  auto* button = new QPushButton(SymbolIcons::icon("aqi.medium"), "Find Dust", row);
  button->setObjectName("Find Dust");
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  button->setToolTip(
      "Looks for dust specks and hairs with a dust finder trained on real film scans. Still in "
      "training: check the finds before removing them.");
  QObject::connect(button, &QPushButton::clicked, row, [&model] { model.findDust(); });
  auto* spinner = new QProgressBar(row);
  spinner->setObjectName("searching");
  // A range of 0 to 0 makes the bar a busy indicator with no progress value.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(40, 8);
  spinner->hide();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button, 1, Qt::AlignVCenter);
  layout->addWidget(spinner, 0, Qt::AlignVCenter);

  row->setRefresher([button, spinner, &model] {
    const bool searching = model.isFindingDust();
    button->setText(searching ? "Finding Dust…" : "Find Dust");
    // Finds waiting for a decision on the preview keep it disabled too.
    button->setEnabled(!searching && model.dustCandidates().empty());
    // Changes visibility only when it differs from the search state.
    if (spinner->isHidden() == searching) spinner->setVisible(searching);
  });
  // The search's state is not part of the record.
  for (auto changed : {&AppModel::isFindingDustChanged, &AppModel::dustCandidatesChanged})
    QObject::connect(&model, changed, row, [row] { row->refresh(); });
  return row;
}

QWidget* build(InspectorView& view) {
  auto* content = new QWidget;
  content->setObjectName("Effects content");
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(rowSpacing);

  auto* title = new QLabel("Dust & Scratches", content);
  QFont font = FontRoles::font(FontRole::callout);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  layout->addWidget(title);
  layout->addWidget(findDustRow(view));
  layout->addWidget(sensitivityRow(view.model()));
  auto* note = new QLabel(
      "Find Dust is still in training. It catches most specks and hairs, but can miss some and "
      "sometimes marks something that isn't dust, so check the finds first. Red finds are "
      "removed with Remove All Dust; orange ones are doubtful and stay unless you click them. "
      "Updates keep improving it.",
      content);
  note->setObjectName("dustNote");
  note->setWordWrap(true);
  FontRoles::apply(*note, FontRole::caption, true);
  layout->addWidget(note);
  layout->addWidget(divider());

  // One hold for the whole section, so a drag on any slider freezes every conditional row.
  const auto hold = std::make_shared<DragHold>();
  auto add = [&](const Row& r) {
    AdjustRow* row = sliderRow(view, r, hold);
    holdDuringDrags(hold, *content, *row);
    layout->addWidget(row);
  };
  const auto& table = rows();
  add(table[0]);  // Grain Reduction
  layout->addWidget(divider());
  // Every row between the first and the last; with 10 rows, indices 1 to 8, from Grain to Glow
  // size.
  for (size_t i = 1; i + 1 < table.size(); ++i) add(table[i]);
  layout->addWidget(divider());
  layout->addWidget(borderRow(view));
  // Placed under the picker, since it only shows for the white and black borders.
  add(table.back());  // Border size
  return content;
}

}  // namespace EffectsSection
