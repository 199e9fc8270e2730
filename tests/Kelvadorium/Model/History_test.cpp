// Undo and redo: merging rapid edits of one scan, groups of several scans, the cap on the
// history, what undo selects, and changes made outside the history.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "EditSession.h"

namespace history_test {

namespace {

// One step of a merge scenario: wait, then act on scan A (0) or B (1).
struct Step {
  // Edit selects the scan and then touches it, grouped goes through editScans with the next
  // session counter as exposure so every step writes a new value, and undo and redo ignore the
  // scan.
  enum Kind { edit, grouped, undo, redo } kind;
  double waitBefore = 0;
  size_t scan = 0;
};

// Only an edit changes the selection; a grouped step leaves it where it was, so a later edit is
// judged against whatever scan the earlier steps selected.
void run(EditSession& s, const Step& step) {
  s.wait(step.waitBefore);
  switch (step.kind) {
    case Step::edit:
      s.select(step.scan);
      s.touch();
      return;
    case Step::grouped:
      s.model->editScans({s.id(step.scan)},
                         [&](ConversionSettings& r) { r.exposure = ++s.counter; });
      return;
    case Step::undo:
      s.model->undo();
      return;
    case Step::redo:
      s.model->redo();
      return;
  }
}

// The window is strict: 0.5 s merges, but exactly 0.7 s and 0.8 s make two entries. A grouped
// edit, an undo or a redo in between also ends the merge, even when the next edit is on the same
// scan 0.1 s later.
TEST(History, MergesOnlyEditsOfOneScanLessThanPointSevenSecondsApart) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    size_t entries;
  };
  // Seventeen edits spanning 4.8 s still give one entry, so each gap is measured from the previous
  // edit, not from the first.
  std::vector<Step> dragged{{Step::edit, 0, 0}};
  for (int i = 0; i < 16; ++i) dragged.push_back({Step::edit, 0.3, 0});
  const std::vector<Case> cases = {
      {"0.5 s apart", {{Step::edit, 0, 0}, {Step::edit, 0.5, 0}}, 1},
      {"every 0.3 s for 5 s", dragged, 1},
      {"0.8 s apart", {{Step::edit, 0, 0}, {Step::edit, 0.8, 0}}, 2},
      {"exactly 0.7 s apart", {{Step::edit, 0, 0}, {Step::edit, 0.7, 0}}, 2},
      {"A then B", {{Step::edit, 0, 0}, {Step::edit, 0.1, 1}}, 2},
      {"after a grouped edit", {{Step::grouped, 0, 0}, {Step::edit, 0.1, 0}}, 2},
      {"after an undo",
       {{Step::edit, 0, 0}, {Step::edit, 0.1, 1}, {Step::undo, 0.1}, {Step::edit, 0.1, 0}},
       2},
      {"after a redo",
       {{Step::edit, 0, 0}, {Step::undo, 0.1}, {Step::redo, 0.1}, {Step::edit, 0.1, 0}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditSession s(2);
    // front().before must equal this even after merging, so a merged entry keeps the record from
    // before its first edit.
    const ConversionSettings original = s.settings(0);
    for (const Step& step : c.steps) run(s, step);
    ASSERT_EQ(s.undoStack().size(), c.entries);
    EXPECT_EQ(s.undoStack().front().before, original);
    EXPECT_TRUE(s.model->canUndo());
    // Every case ends with an edit, which has emptied the redo stack.
    EXPECT_FALSE(s.model->canRedo());
  }
}

TEST(History, AMergedDragUndoesToTheRecordBeforeItInOneStep) {
  EditSession s(1);
  s.select(0);
  const ConversionSettings original = s.settings(0);
  // Two touches 0.5 s apart merge into one entry whose after is the second write, exposure 2,
  // which redo brings back whole.
  s.touch();
  s.wait(0.5);
  s.touch();
  EXPECT_EQ(s.undoStack().back().after, s.settings(0));
  s.model->undo();
  EXPECT_EQ(s.settings(0), original);
  EXPECT_FALSE(s.model->canUndo());
  EXPECT_TRUE(s.model->canRedo());
  s.model->redo();
  EXPECT_EQ(s.settings(0).exposure, 2);
}

// An edit on a different scan from the one undone still clears the redo stack.
TEST(History, AnyNewEditEmptiesTheRedoStack) {
  EditSession s(2);
  s.select(0);
  s.touch();
  s.model->undo();
  ASSERT_TRUE(s.model->canRedo());
  s.select(1);
  s.touch();
  EXPECT_TRUE(s.redoStack().empty());
  EXPECT_FALSE(s.model->canRedo());
}

// Undo restores a group newest first, redo oldest first; both are one step.
TEST(History, AGroupUndoesInReverseAndRedoesInRecordedOrder) {
  EditSession s(3);
  std::vector<ConversionSettings> seen;
  for (size_t i = 0; i < 3; ++i) seen.push_back(s.settings(i));
  std::vector<size_t> order;
  // Each emission records only the scans that differ from what was last seen. Getting 2, 1, 0 on
  // undo therefore shows one itemsChanged per restored scan, since a single emission would list
  // them in index order.
  QObject::connect(s.model.get(), &AppModel::itemsChanged, [&] {
    for (size_t i = 0; i < 3; ++i) {
      if (s.settings(i) == seen[i]) continue;
      order.push_back(i);
      seen[i] = s.settings(i);
    }
  });
  s.model->editScans({s.id(0), s.id(1), s.id(2)}, [](ConversionSettings& r) { r.exposure = 1; });
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2}));
  order.clear();
  s.model->undo();
  EXPECT_EQ(order, (std::vector<size_t>{2, 1, 0}));
  EXPECT_FALSE(s.model->canUndo());
  order.clear();
  s.model->redo();
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2}));
  EXPECT_FALSE(s.model->canRedo());
}

// Scan 1 is edited and scan 0 then selected. Undo moves the selection back to scan 1 only when
// nothing is marked; with scan 2 marked it stays on scan 0.
TEST(History, UndoSelectsTheEditedScanOnlyWhileNothingIsMarked) {
  for (bool marks : {false, true}) {
    SCOPED_TRACE(marks ? "a scan marked" : "no marks");
    EditSession s(3);
    s.select(1);
    s.touch();
    s.select(0);
    if (marks) s.model->setMarked({s.id(2)});
    s.model->undo();
    EXPECT_EQ(s.model->selection(), marks ? s.id(0) : s.id(1));
    EXPECT_TRUE(s.model->hasUnsavedChanges());
  }
}

// Scan 1 has an entry but is gone from the items. Undo writes nothing and keeps the selection, yet
// still moves the entry to the redo stack.
TEST(History, AnEntryOfARemovedScanChangesNothingAndStillMoves) {
  EditSession s(2);
  s.select(1);
  s.touch();
  s.select(0);
  std::vector<ImageItem> kept{s.model->items()[0]};
  s.model->setItems(kept);
  QSignalSpy itemWrites(s.model.get(), &AppModel::itemsChanged);
  s.model->undo();
  EXPECT_EQ(itemWrites.count(), 0);
  EXPECT_EQ(s.model->selection(), s.id(0));
  EXPECT_TRUE(s.undoStack().empty());
  EXPECT_EQ(s.redoStack().size(), 1u);
  EXPECT_TRUE(s.model->canRedo());
}

// lastEditTime is set to a known moment, so any touch by undo or redo on empty stacks would show;
// no signal fires and the unsaved flag stays false.
TEST(History, UndoAndRedoOnEmptyStacksChangeNothing) {
  EditSession s(1);
  s.select(0);
  s.model->setHasUnsavedChanges(false);
  const Clock::Moment marker = s.services.clock.now();
  s.model->plain().lastEditTime = marker;
  QSignalSpy undoFlag(s.model.get(), &AppModel::canUndoChanged);
  QSignalSpy redoFlag(s.model.get(), &AppModel::canRedoChanged);
  QSignalSpy itemWrites(s.model.get(), &AppModel::itemsChanged);
  s.model->undo();
  s.model->redo();
  EXPECT_EQ(s.model->plain().lastEditTime, marker);
  EXPECT_EQ(undoFlag.count() + redoFlag.count() + itemWrites.count(), 0);
  EXPECT_FALSE(s.model->hasUnsavedChanges());
}

TEST(History, TheCapKeepsThreeHundredEntriesDroppingTheOldest) {
  EditSession s(2);
  // Alternating scans keeps consecutive edits from merging, giving 301 entries. The first, with
  // exposure 1, is evicted, so the oldest kept has after exposure 2.
  for (int i = 0; i < 301; ++i) {
    s.select(static_cast<size_t>(i % 2));
    s.touch();
  }
  ASSERT_EQ(s.undoStack().size(), 300u);
  EXPECT_EQ(s.undoStack().front().after.exposure, 2);
}

// The cap evicts whole groups and never splits the newest one.
TEST(History, TheCapEvictsWholeGroupsAndKeepsTheNewestWhole) {
  {
    SCOPED_TRACE("an old group of three leaves whole");
    EditSession s(3);
    // Three group entries plus 298 single edits make 301 entries, so the whole group of three
    // leaves. The oldest kept entry, scan 0's first touch, then starts from the group's exposure
    // of -1.
    s.model->editScans({s.id(0), s.id(1), s.id(2)}, [](ConversionSettings& r) { r.exposure = -1; });
    for (int i = 0; i < 298; ++i) {
      s.select(static_cast<size_t>(i % 2));
      s.touch();
    }
    EXPECT_EQ(s.undoStack().size(), 298u);
    EXPECT_NE(s.undoStack().front().before.exposure, 0);
  }
  {
    SCOPED_TRACE("a paste onto 350 scans undoes all of them");
    // One single edit and a group of 350 make 351 entries. The cap drops only the single one and
    // keeps all 350, above the limit of 300, so one undo restores contrast 1.0 on every scan and
    // leaves nothing to undo.
    EditSession s(350);
    s.select(0);
    s.touch();
    std::vector<Uuid> all;
    for (const ImageItem& item : s.model->items()) all.push_back(item.id);
    s.model->editScans(all, [](ConversionSettings& r) { r.contrast = 1.5; });
    EXPECT_EQ(s.undoStack().size(), 350u);
    s.model->undo();
    for (size_t i = 0; i < 350; ++i) ASSERT_EQ(s.settings(i).contrast, 1.0) << i;
    EXPECT_FALSE(s.model->canUndo());
  }
}

// A film-information edit after an exposure edit survives undo and redo of the exposure.
TEST(History, ChangesOutsideTheHistoryOutliveUndoAndRedo) {
  EditSession s(2);
  s.select(0);
  s.touch();
  s.select(1);
  s.touch();
  s.select(0);
  // Written with scan 0 selected after both exposure edits, without an entry of its own.
  s.model->setFilmInfoValue("Mamiya 7", &FilmInfo::camera);
  s.model->undo();  // scan 1's edit
  s.model->undo();  // scan 0's edit
  EXPECT_EQ(s.settings(0).exposure, 0);
  EXPECT_EQ(s.settings(0).filmInfo.camera, "Mamiya 7");
  s.model->redo();
  EXPECT_EQ(s.settings(0).exposure, 1);
  EXPECT_EQ(s.settings(0).filmInfo.camera, "Mamiya 7");
  // Only the selected scan got the camera value.
  EXPECT_EQ(s.settings(1).filmInfo.camera, "");
}

// Every write made without an undo entry, onto scans with history on both stacks: undo and redo
// of the edits around it keep what it wrote.
TEST(History, EveryWriteOutsideTheHistoryOutlivesUndoAndRedo) {
  struct Case {
    const char* name;
    // write makes the change without an undo entry, holds tests whether a scan still carries it,
    // and written lists the scans it must reach.
    std::function<void(EditSession&)> write;
    std::function<bool(const ConversionSettings&)> holds;
    std::vector<size_t> written;
  };
  const std::vector<Case> cases = {
      {"film information",
       [](EditSession& s) { s.model->setFilmInfoValue("Mamiya 7", &FilmInfo::camera); },
       [](const ConversionSettings& r) { return r.filmInfo.camera == "Mamiya 7"; },
       {0}},
      {"film information copied to the roll",
       [](EditSession& s) {
         s.model->setFilmInfoValue("Portra 400", &FilmInfo::film);
         s.model->applyFilmInfoToRoll();
       },
       [](const ConversionSettings& r) { return r.filmInfo.film == "Portra 400"; },
       {0, 1}},
      {"auto-crop for all", [](EditSession& s) { s.model->autoCropAll(); },
       [](const ConversionSettings& r) { return r.autoCrop; }, {0, 1}},
      {"the film-type answer",
       [](EditSession& s) {
         s.model->setFilmTypeQuestion(std::vector<Uuid>{s.id(0), s.id(1)});
         s.model->answerFilmType(FilmMode::positive);
       },
       [](const ConversionSettings& r) { return r.mode == FilmMode::positive; },
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditSession s(2);
    s.select(0);
    s.touch();  // exposure 1 on scan 0, stays on the undo stack
    s.select(1);
    s.touch();  // exposure 2 on scan 1, moved to the redo stack
    s.model->undo();
    s.select(0);
    c.write(s);
    // Checks only the scans in written, at each point of the undo and redo sequence.
    const auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      for (size_t i : c.written) EXPECT_TRUE(c.holds(s.settings(i))) << "scan " << i;
    };
    check("written");
    // Takes back scan 0's exposure, the only entry left on the undo stack.
    s.model->undo();
    ASSERT_EQ(s.settings(0).exposure, 0);
    check("undone");
    // The first redo replays scan 0's exposure and the second scan 1's, oldest first.
    s.model->redo();
    s.model->redo();
    ASSERT_EQ(s.settings(0).exposure, 1);
    ASSERT_EQ(s.settings(1).exposure, 2);
    check("redone");
    s.model->undo();
    s.model->undo();
    check("undone twice");
  }
}

}  // namespace

}  // namespace history_test
