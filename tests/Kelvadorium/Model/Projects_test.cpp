// Projects: saving the session and opening it again (with scans that moved, went missing or
// are found in a chosen folder), the save panels, and the recent-projects list with the
// desktop's recent documents behind it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Export/FolderEdits.h"
#include "Model/AppModel.h"
#include "Services/RecentDocuments.h"
#include "TestSupport/ReadOnlyFolder.h"
#include "TestSupport/ScanFixtures.h"
#include "TestSupport/TempDir.h"
#include "Testing/TestServices.h"
#include "Testing/VirtualClock.h"

namespace projects_test {

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<fs::path>;

// "f3.tif" and the like.
fs::path numbered(const char* prefix, int i, const char* extension) {
  // Joins prefix, number and extension into one file name; for example ("p", 5, ".kelvadorium")
  // gives p5.kelvadorium.
  std::string name(prefix);
  name += std::to_string(i);
  name += extension;
  return name;
}

// Each test gets its own temporary folder for scans and projects and its own data home. The
// desktop's recent documents, and what a model reads from them, therefore start empty.
class ProjectsTest : public ::testing::Test {
 protected:
  // The desktop's recent documents of this test only.
  void SetUp() override { qputenv("XDG_DATA_HOME", dataHome.path().toUtf8()); }

  // A small scan whose exposure tells it apart.
  static ImageItem scan(const fs::path& path, double exposure = 0, bool skipped = false) {
    // Parent folders are created so scans can sit in nested folders such as old/scans. Exposure is
    // the value later comparisons use to tell the scans apart.
    fs::create_directories(path.parent_path());
    ScanFixtures::writeTiff(path, {});
    ImageItem item;
    item.url = path;
    item.settings.exposure = exposure;
    item.skipped = skipped;
    return item;
  }
  // `count` scans "f0.tif"… in `folder`, exposure i / 10.
  static std::vector<ImageItem> scans(const fs::path& folder, int count) {
    std::vector<ImageItem> items;
    for (int i = 0; i < count; ++i) {
      // Exposures run 0, 0.1, 0.2 and so on, so each scan's settings differ from every other's.
      items.push_back(scan(folder / numbered("f", i, ".tif"), i / 10.0));
    }
    return items;
  }
  // Gives file names in list order, which is enough to check order and membership without full
  // paths.
  static std::vector<std::string> names(const AppModel& model) {
    std::vector<std::string> result;
    for (const ImageItem& item : model.items()) result.push_back(item.url.filename().string());
    return result;
  }
  // An empty selection gives nullopt, which expectations compare against a name.
  static std::optional<std::string> selectedName(const AppModel& model) {
    const auto index = model.selectedIndex();
    if (!index) return std::nullopt;
    return model.items()[*index].url.filename().string();
  }
  // Runs the opening to completion. Any dialog it raises takes the next answer queued in the
  // services the model was made with.
  static void open(AppModel& model, const fs::path& project) {
    QCoro::waitFor(model.openProject(project));
  }
  // A saved project of `items`, selecting `selected`.
  void saveProject(const std::vector<ImageItem>& items, const fs::path& project,
                   std::optional<size_t> selected = std::nullopt) {
    // Writes the project from a separate model and set of services, so the test's own model,
    // recent lists and dialog answers are untouched. The ASSERT ends only this helper on failure.
    TestServices services;
    AppModel model(services.services());
    model.setItems(items);
    if (selected) model.setSelection(items[*selected].id);
    ASSERT_TRUE(model.saveProject(project));
  }

  // Declared before dir, so it is destroyed after it. SetUp points XDG_DATA_HOME at it before any
  // model is made.
  QTemporaryDir dataHome;
  TempDir dir;
};

TEST_F(ProjectsTest, ASavedSessionOpensAsItWas) {
  auto items = scans(dir / "roll", 3);
  items[1].skipped = true;
  TestServices services;
  AppModel model(services.services());
  model.setItems(items);
  model.setSelection(items[2].id);
  model.setHasUnsavedChanges(true);
  // The "." component checks that the project URL, the recent list and the workspace note all hold
  // the normalised path.
  const fs::path project = dir / "roll" / "." / "summer.kelvadorium";
  ASSERT_TRUE(model.saveProject(project));
  const fs::path standard = dir / "roll" / "summer.kelvadorium";
  EXPECT_EQ(model.projectURL(), standard);
  EXPECT_EQ(model.projectName(), "summer");
  EXPECT_FALSE(model.hasUnsavedChanges());
  EXPECT_EQ(model.recentProjects().front(), standard);
  EXPECT_EQ(services.workspace.recentDocuments, Paths{standard});

  // The saved file records the selection as index 2 and each scan relative to the project's
  // folder, which here is the scans' own folder.
  const ProjectFile written = ProjectFile::read(standard);
  EXPECT_EQ(written.app, "Kelvadorium");
  EXPECT_EQ(written.version, 1);
  EXPECT_EQ(written.selectedIndex, 2);
  ASSERT_EQ(written.images.size(), 3u);
  EXPECT_EQ(written.images[0].relativePath, "f0.tif");

  // The sidecars beside the scans say otherwise; the project's records win.
  for (const ImageItem& item : items) {
    // The sidecars beside the scans now hold exposure 2, yet the settings opened below still equal
    // the saved ones.
    ConversionSettings other = item.settings;
    other.exposure = 2;
    FolderEdits::setSettings(other, item.url);
  }
  TestServices again;
  AppModel opened(again.services());
  open(opened, standard);
  EXPECT_EQ(names(opened), (std::vector<std::string>{"f0.tif", "f1.tif", "f2.tif"}));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(opened.items()[i].settings, items[i].settings);
    EXPECT_EQ(opened.items()[i].skipped, items[i].skipped);
    // Opening gives each item a new id, so ids differ from those of the saving session.
    EXPECT_NE(opened.items()[i].id, items[i].id);
  }
  EXPECT_EQ(selectedName(opened), "f2.tif");
  EXPECT_EQ(opened.projectURL(), standard);
  EXPECT_FALSE(opened.hasUnsavedChanges());
  EXPECT_FALSE(opened.notice());
  EXPECT_EQ(again.workspace.recentDocuments, Paths{standard});
  // Every opened scan gets its thumbnail, once the selected scan's first picture is shown.
  again.clock.advance(seconds(0.1));
  for (const ImageItem& item : opened.items()) EXPECT_TRUE(item.thumbnail) << item.url;
  EXPECT_EQ(opened.recentProjects().front(), standard);
}

// The key is searched for in the raw file text, so a stored null or default index would also fail.
TEST_F(ProjectsTest, WithoutASelectionNoIndexIsStoredAndTheFirstScanOpensSelected) {
  const auto items = scans(dir / "roll", 2);
  saveProject(items, dir / "p.kelvadorium");
  QFile file(QString::fromStdString((dir / "p.kelvadorium").native()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("selectedIndex"));
  TestServices services;
  AppModel model(services.services());
  open(model, dir / "p.kelvadorium");
  EXPECT_EQ(selectedName(model), "f0.tif");
}

// Renaming the parent breaks every absolute path but not scans/f0.tif relative to the project, so
// no alert is raised. The rewritten paths leave the session unsaved.
TEST_F(ProjectsTest, AMovedFolderIsFoundByRelativePathsAndMarkedUnsaved) {
  saveProject(scans(dir / "old" / "scans", 3), dir / "old" / "p.kelvadorium", 1);
  fs::rename(dir / "old", dir / "new");
  TestServices services;
  AppModel model(services.services());
  open(model, dir / "new" / "p.kelvadorium");
  EXPECT_TRUE(services.dialogs.alertsAsked.empty());
  EXPECT_EQ(names(model), (std::vector<std::string>{"f0.tif", "f1.tif", "f2.tif"}));
  EXPECT_EQ(model.items()[0].url, dir / "new" / "scans" / "f0.tif");
  EXPECT_EQ(selectedName(model), "f1.tif");
  EXPECT_TRUE(model.hasUnsavedChanges());
}

// Scans gone from disk: the question, then the session without them and a notice naming them.
TEST_F(ProjectsTest, MissingScansAreAskedAboutAndNamedWhenLeftOut) {
  struct Case {
    int total;
    std::vector<int> missing;
    QString question;
    QString notice;
  };
  // The question counts the missing scans out of the total. The notice names at most five scans
  // and ends with an ellipsis beyond that, as the case with seven missing shows.
  const std::vector<Case> cases = {
      {5, {2}, "1 of 5 scans were not found", "1 scan was left out: f2.tif"},
      {9,
       {0, 1, 3, 4, 5, 6, 8},
       "7 of 9 scans were not found",
       "7 scans were left out: f0.tif, f1.tif, f3.tif, f4.tif, f5.tif…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question.toStdString());
    TempDir here;
    const auto items = scans(here / "roll", c.total);
    saveProject(items, here / "p.kelvadorium");
    for (int i : c.missing) fs::remove(items[static_cast<size_t>(i)].url);
    TestServices services;
    // Index 1 is the alert's second button, matching the button list checked below.
    services.dialogs.alertAnswers = {1};  // Open Without Them
    AppModel model(services.services());
    open(model, here / "p.kelvadorium");
    ASSERT_EQ(services.dialogs.alertsAsked.size(), 1u);
    const auto& alert = services.dialogs.alertsAsked[0];
    EXPECT_EQ(alert.title, c.question);
    EXPECT_EQ(alert.text,
              "They may have moved, or the drive is not connected. Choose the folder that holds "
              "them (subfolders are searched too).");
    EXPECT_EQ(alert.buttons, (QStringList{"Locate Folder…", "Open Without Them", "Cancel"}));
    EXPECT_EQ(model.items().size(), size_t(c.total) - c.missing.size());
    EXPECT_EQ(model.notice(), c.notice);
    // Leaving scans out does not mark the session unsaved; the later ScansLeftOut test shows they
    // stay in the project.
    EXPECT_FALSE(model.hasUnsavedChanges());
    EXPECT_EQ(model.projectURL(), here / "p.kelvadorium");
  }
}

// The chosen folder holds the missing scans, deeper down: they return to their places in the
// project; a cancelled folder panel opens without them.
TEST_F(ProjectsTest, LocatingTheFolderRestoresTheProjectOrder) {
  const auto items = scans(dir / "roll", 5);
  // Five scans are saved with f3 selected, then f1 and f3 move two levels down under drive.
  saveProject(items, dir / "p.kelvadorium", 3);
  fs::create_directories(dir / "drive" / "deep");
  for (int i : {1, 3}) {
    fs::rename(items[size_t(i)].url, dir / "drive" / "deep" / items[size_t(i)].url.filename());
  }
  {
    TestServices services;
    // Index 0 is "Locate Folder…"; the queued folder is drive, whose subfolder deep holds the
    // scans.
    services.dialogs.alertAnswers = {0};
    services.dialogs.folderAnswers = {dir / "drive"};
    AppModel model(services.services());
    open(model, dir / "p.kelvadorium");
    ASSERT_EQ(services.dialogs.folderAsked.size(), 1u);
    EXPECT_EQ(services.dialogs.folderAsked[0].prompt, "Search Here");
    EXPECT_EQ(services.dialogs.folderAsked[0].title, "Choose the folder with the missing scans");
    // Found scans return to their saved positions rather than the end, with their saved settings,
    // and the selection follows f3.
    EXPECT_EQ(names(model),
              (std::vector<std::string>{"f0.tif", "f1.tif", "f2.tif", "f3.tif", "f4.tif"}));
    EXPECT_EQ(model.items()[1].url, dir / "drive" / "deep" / "f1.tif");
    EXPECT_EQ(model.items()[3].settings, items[3].settings);
    EXPECT_EQ(selectedName(model), "f3.tif");
    EXPECT_TRUE(model.hasUnsavedChanges());
    EXPECT_FALSE(model.notice());
  }
  {
    TestServices services;
    // Locate Folder is chosen with no folder answer queued, so the folder panel is cancelled and
    // both scans are left out.
    services.dialogs.alertAnswers = {0};
    AppModel model(services.services());
    open(model, dir / "p.kelvadorium");
    EXPECT_EQ(names(model), (std::vector<std::string>{"f0.tif", "f2.tif", "f4.tif"}));
    EXPECT_EQ(model.notice(), "2 scans were left out: f1.tif, f3.tif");
  }
}

// The saved index counts in the list as opened: index 4 with two scans left out.
TEST_F(ProjectsTest, TheSavedIndexAppliesAfterScansAreLeftOut) {
  // With f0 and f2 gone from seven scans the list is f1, f3, f4, f5, f6, and index 4 is f6. From
  // five it is f1, f3, f4, where index 4 is past the end and the first scan is selected.
  struct Case {
    int total;
    std::optional<std::string> selected;
  };
  for (const Case& c : {Case{7, "f6.tif"}, Case{5, "f1.tif"}}) {
    SCOPED_TRACE(c.total);
    TempDir here;
    const auto items = scans(here / "roll", c.total);
    saveProject(items, here / "p.kelvadorium", 4);
    fs::remove(items[0].url);
    fs::remove(items[2].url);
    TestServices services;
    services.dialogs.alertAnswers = {1};
    AppModel model(services.services());
    open(model, here / "p.kelvadorium");
    EXPECT_EQ(selectedName(model), c.selected);
  }
}

// What stops opening leaves the session and the project as they were.
TEST_F(ProjectsTest, AFileThatIsNoProjectOrACancelKeepsTheSession) {
  const auto items = scans(dir / "roll", 2);
  saveProject(items, dir / "good.kelvadorium");
  QFile good(QString::fromStdString((dir / "good.kelvadorium").native()));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  // The text of a valid project, cut in half for the first case.
  const QByteArray goodText = good.readAll();
  struct Case {
    const char* name;
    QByteArray text;  // null: no file at all
    QString message;
  };
  const std::vector<Case> cases = {
      {"cut short", goodText.left(goodText.size() / 2),
       "“x.kelvadorium” is not a Kelvadorium project, or it is damaged."},
      {"foreign JSON", "{\"images\": \"none\"}",
       "“x.kelvadorium” is not a Kelvadorium project, or it is damaged."},
      {"not JSON", "\x89PNG\r\n",
       "“x.kelvadorium” is not a Kelvadorium project, or it is damaged."},
      {"gone", QByteArray(), "“x.kelvadorium” is not a Kelvadorium project, or it is damaged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed first each time, so the "gone" case, which writes nothing, finds no
    // file.
    fs::remove(dir / "x.kelvadorium");
    if (!c.text.isNull()) {
      QFile out(QString::fromStdString((dir / "x.kelvadorium").native()));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(c.text);
    }
    TestServices services;
    AppModel model(services.services());
    // A project is opened first, so there is a session, a project URL and a recent entry that the
    // failed open must leave unchanged.
    open(model, dir / "good.kelvadorium");
    const auto session = names(model);
    // Unsaved changes make the next open raise the save prompt before the file is read.
    model.setHasUnsavedChanges(true);
    services.dialogs.alertAnswers = {1};  // "Don’t Save" in the save prompt
    open(model, dir / "x.kelvadorium");
    EXPECT_EQ(model.errorMessage(), c.message);
    EXPECT_EQ(names(model), session);
    EXPECT_EQ(model.projectURL(), dir / "good.kelvadorium");
    EXPECT_TRUE(model.hasUnsavedChanges());
    EXPECT_EQ(model.recentProjects().front(), dir / "good.kelvadorium");
  }

  // Cancel in the missing-scans question.
  fs::remove(items[0].url);
  TestServices services;
  AppModel model(services.services());
  const auto current = scans(dir / "current", 1);
  model.setItems(current);
  // No save prompt comes here, so the single answer 2 goes to the missing-scans question raised by
  // the removed f0. Cancel keeps the current scan and leaves no project open.
  services.dialogs.alertAnswers = {2};
  open(model, dir / "good.kelvadorium");
  EXPECT_EQ(names(model), std::vector<std::string>{"f0.tif"});
  EXPECT_EQ(model.items()[0].url, current[0].url);
  EXPECT_FALSE(model.projectURL());

  // The same Cancel after the save prompt saved the open project: the session stays, saved.
  const fs::path mine = dir / "current" / "mine.kelvadorium";
  // Saving gives the model a project, so the later "Save…" in the prompt writes to mine and no
  // save panel is answered.
  ASSERT_TRUE(model.saveProject(mine));
  ConversionSettings edited = model.items()[0].settings;
  edited.exposure = 1.5;
  model.storeSettings(0, edited);
  model.setHasUnsavedChanges(true);
  services.dialogs.alertAnswers = {0, 2};  // "Save…", then Cancel in the missing-scans question
  open(model, dir / "good.kelvadorium");
  // Both queued answers were taken, so both questions were asked.
  EXPECT_TRUE(services.dialogs.alertAnswers.empty());
  EXPECT_EQ(names(model), std::vector<std::string>{"f0.tif"});
  EXPECT_EQ(model.projectURL(), mine);
  EXPECT_FALSE(model.hasUnsavedChanges());
  const ProjectFile saved = ProjectFile::read(mine);
  ASSERT_EQ(saved.images.size(), 1u);
  // The edit made before the prompt reached the saved file.
  EXPECT_EQ(saved.images[0].settings.exposure, 1.5);
}

TEST_F(ProjectsTest, AFailedSaveChangesOnlyTheMessage) {
  const auto items = scans(dir / "roll", 1);
  fs::create_directories(dir / "locked");
  TestServices services;
  AppModel model(services.services());
  model.setItems(items);
  ASSERT_TRUE(model.saveProject(dir / "first.kelvadorium"));
  model.setHasUnsavedChanges(true);
  const auto recent = model.recentProjects();
  {
    // The folder is read-only only within this block, around the failing save.
    ReadOnlyFolder readOnly(dir / "locked");
    EXPECT_FALSE(model.saveProject(dir / "locked" / "p.kelvadorium"));
  }
  // The message carries the system's reason. The project URL, the unsaved flag and both recent
  // lists keep their earlier values.
  EXPECT_EQ(model.errorMessage(), "Could not save the project: Permission denied");
  EXPECT_EQ(model.projectURL(), dir / "first.kelvadorium");
  EXPECT_TRUE(model.hasUnsavedChanges());
  EXPECT_EQ(model.recentProjects(), recent);
  // The one note comes from the first, successful save.
  EXPECT_EQ(services.workspace.recentDocuments.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "locked" / "p.kelvadorium"));
}

TEST_F(ProjectsTest, SaveAsProposesANameAndAPlace) {
  TestServices services;
  AppModel model(services.services());
  // With no scans there is nothing to save and no panel is shown.
  QCoro::waitFor(model.saveProjectAs());
  EXPECT_TRUE(services.dialogs.saveAsked.empty());

  model.setItems(scans(dir / "Roll 12", 2));
  // The typed answer has no extension, and the saved URL below gets .kelvadorium appended.
  services.dialogs.saveAnswers = {dir / "typed"};
  QCoro::waitFor(model.saveProjectAs());
  ASSERT_EQ(services.dialogs.saveAsked.size(), 1u);
  const auto& first = services.dialogs.saveAsked[0];
  EXPECT_EQ(first.suggestedName, "Roll 12.kelvadorium");
  // The proposal comes from the scans' folder: its name for the file and the folder itself for the
  // place.
  EXPECT_EQ(first.directory, dir / "Roll 12");
  EXPECT_EQ(first.extension, "kelvadorium");
  EXPECT_EQ(first.nameFilter, "Kelvadorium project (*.kelvadorium)");
  // A short title; the instructions are the panel's message.
  EXPECT_EQ(first.title, "Save Project");
  EXPECT_EQ(first.message,
            "Save the scans and their settings, to continue later or on another computer. Tip: "
            "save it in or next to the scan folder.");
  EXPECT_EQ(model.projectURL(), dir / "typed.kelvadorium");
  EXPECT_TRUE(fs::exists(dir / "typed.kelvadorium"));

  // With a project open: its name, and the place the desktop chooses.
  QCoro::waitFor(model.saveProjectAs());
  ASSERT_EQ(services.dialogs.saveAsked.size(), 2u);
  EXPECT_EQ(services.dialogs.saveAsked[1].suggestedName, "typed.kelvadorium");
  // An empty directory leaves the place to the desktop.
  EXPECT_EQ(services.dialogs.saveAsked[1].directory, fs::path());
  // No save answer was queued this time, so the panel is cancelled and the open project stays as
  // it was.
  EXPECT_EQ(model.projectURL(), dir / "typed.kelvadorium");

  // The open panel takes a single project file and no folders.
  QCoro::waitFor(model.showOpenProjectPanel());
  ASSERT_EQ(services.dialogs.openAsked.size(), 1u);
  EXPECT_EQ(services.dialogs.openAsked[0].prompt, "Open");
  EXPECT_EQ(services.dialogs.openAsked[0].title, "Open a Kelvadorium project");
  EXPECT_FALSE(services.dialogs.openAsked[0].multiple);
  EXPECT_FALSE(services.dialogs.openAsked[0].folders);
  EXPECT_EQ(services.dialogs.openAsked[0].extensions, QStringList{"kelvadorium"});
}

TEST_F(ProjectsTest, TheRecentListKeepsTenDistinctProjectsNewestFirst) {
  TestServices services;
  AppModel model(services.services());
  EXPECT_TRUE(model.recentProjects().empty());
  Paths added;
  for (int i = 0; i < 11; ++i) {
    added.push_back(dir / numbered("p", i, ".kelvadorium"));
    model.addRecentProject(added.back());
  }
  // A path spelt another way counts once, at the front.
  model.addRecentProject(dir / "sub" / ".." / "." / "p5.kelvadorium");
  Paths expected = {dir / "sub" / ".." / "." / "p5.kelvadorium"};
  for (int i = 10; i >= 1; --i) {
    if (i != 5) expected.push_back(added[size_t(i)]);
  }
  EXPECT_EQ(model.recentProjects(), expected);
  // The list is kept in preferences, which a second model over the same services reads back.
  EXPECT_EQ(model.preferences().pathListValue("recentProjects"), expected);
  AppModel relaunched(services.services());
  EXPECT_EQ(relaunched.recentProjects(), expected);

  model.clearRecentProjects();
  EXPECT_TRUE(model.recentProjects().empty());
  // Clearing removes the key rather than storing an empty list.
  EXPECT_FALSE(model.preferences().contains("recentProjects"));
}

// Without a stored list the desktop's recent documents stand in: projects only, the newest ten.
TEST_F(ProjectsTest, WithoutAStoredListTheDesktopsRecentProjectsAreUsed) {
  const auto xbel = RecentDocuments::standardPath();
  // The recent documents file lies in the data home that SetUp set.
  EXPECT_EQ(xbel, fs::path(dataHome.path().toStdString()) / "recently-used.xbel");
  QDateTime when = QDateTime::currentDateTimeUtc();
  Paths projects;
  // Twelve projects are noted, each one second after the last, with a scan noted half a second
  // after each. projects is kept newest first by inserting at the front.
  for (int i = 0; i < 12; ++i) {
    when = when.addSecs(1);
    projects.insert(projects.begin(), dir / numbered("p", i, ".kelvadorium"));
    ASSERT_TRUE(RecentDocuments::noteDocument(xbel, projects.front(), when));
    ASSERT_TRUE(RecentDocuments::noteDocument(xbel, dir / numbered("scan", i, ".tif"),
                                              when.addMSecs(500)));
  }
  TestServices services;
  {
    AppModel model(services.services());
    // Only project files are taken, newest first, and only ten of them.
    EXPECT_EQ(model.recentProjects(), Paths(projects.begin(), projects.begin() + 10));
    // This writes a stored list: the new project plus the first nine desktop projects, ten in all.
    model.addRecentProject(dir / "mine.kelvadorium");
  }
  // A stored list, once written, is used as it is.
  AppModel model(services.services());
  Paths stored = {dir / "mine.kelvadorium"};
  stored.insert(stored.end(), projects.begin(), projects.begin() + 9);
  EXPECT_EQ(model.recentProjects(), stored);
  model.clearRecentProjects();
  // After clearing, loading falls back to the desktop's file again.
  EXPECT_EQ(AppModel::loadRecentProjects(model.preferences(), xbel),
            Paths(projects.begin(), projects.begin() + 10));
}

// Saving and opening note the project with the desktop's recent documents through the
// workspace.
TEST_F(ProjectsTest, SavingAndOpeningNoteTheRecentDocument) {
  const auto items = scans(dir / "roll", 1);
  TestServices services;
  AppModel model(services.services());
  model.setItems(items);
  ASSERT_TRUE(model.saveProject(dir / "a.kelvadorium"));
  open(model, dir / "a.kelvadorium");
  // Save and open each note the project once, and the test workspace keeps both notes.
  EXPECT_EQ(services.workspace.recentDocuments,
            (Paths{dir / "a.kelvadorium", dir / "a.kelvadorium"}));
}

// Scans left out when opening stay in the project: saving writes them back after the session's
// scans, unchanged in place and with new relative paths under a new name, and once only when
// the scan is back in the session. Opening another project drops them.
TEST_F(ProjectsTest, ScansLeftOutAreWrittenBackWhenSaving) {
  // f1 gets its own exposure and skipped flag, is saved, then moved away so that opening leaves it
  // out.
  auto items = scans(dir / "roll", 3);
  items[1].settings.exposure = 1.5;
  items[1].skipped = true;
  saveProject(items, dir / "p.kelvadorium", 2);
  const ProjectFile original = ProjectFile::read(dir / "p.kelvadorium");
  const fs::path away = dir / "away.tif";
  fs::rename(items[1].url, away);

  TestServices services;
  services.dialogs.alertAnswers = {1, 1, 1};
  AppModel model(services.services());
  open(model, dir / "p.kelvadorium");
  ASSERT_EQ(names(model), (std::vector<std::string>{"f0.tif", "f2.tif"}));
  // Saving in place writes the session's scans first, f0 then f2, and after them the left-out
  // entry for f1, unchanged.
  ASSERT_TRUE(model.saveProject(dir / "p.kelvadorium"));
  ProjectFile saved = ProjectFile::read(dir / "p.kelvadorium");
  ASSERT_EQ(saved.images.size(), 3u);
  EXPECT_EQ(saved.images[0], original.images[0]);
  EXPECT_EQ(saved.images[1], original.images[2]);
  EXPECT_EQ(saved.images[2], original.images[1]);

  fs::create_directories(dir / "elsewhere");
  // Saved under another folder, the left-out entry gets a relative path from the new place and
  // keeps its absolute path, settings and skipped flag.
  ASSERT_TRUE(model.saveProject(dir / "elsewhere" / "q.kelvadorium"));
  saved = ProjectFile::read(dir / "elsewhere" / "q.kelvadorium");
  ASSERT_EQ(saved.images.size(), 3u);
  EXPECT_EQ(saved.images[2].relativePath, "../roll/f1.tif");
  EXPECT_EQ(saved.images[2].absolutePath, original.images[1].absolutePath);
  EXPECT_EQ(saved.images[2].settings, items[1].settings);
  EXPECT_TRUE(saved.images[2].skipped);

  // The scan is back and added again: written once.
  fs::rename(away, items[1].url);
  auto session = model.items();
  // f1 is in the session again at the same URL, so the save writes it once and not also as a
  // left-out entry.
  session.push_back(items[1]);
  model.setItems(session);
  ASSERT_TRUE(model.saveProject(dir / "elsewhere" / "q.kelvadorium"));
  EXPECT_EQ(ProjectFile::read(dir / "elsewhere" / "q.kelvadorium").images.size(), 3u);

  // A closed session (no project open) writes them no more.
  {
    TestServices other;
    other.dialogs.alertAnswers = {1};
    AppModel closing(other.services());
    open(closing, dir / "p.kelvadorium");
    // Clearing the project URL closes the project, so its left-out scans are not carried into the
    // new file.
    closing.setProjectURL(std::nullopt);
    closing.setItems(scans(dir / "fresh", 1));
    ASSERT_TRUE(closing.saveProject(dir / "fresh.kelvadorium"));
    EXPECT_EQ(ProjectFile::read(dir / "fresh.kelvadorium").images.size(), 1u);
  }

  // Another project drops them.
  fs::rename(items[1].url, away);
  // f1 is gone again, so reopening leaves it out, and opening the other project then drops that
  // entry.
  open(model, dir / "p.kelvadorium");
  saveProject(scans(dir / "other", 1), dir / "other.kelvadorium");
  open(model, dir / "other.kelvadorium");
  ASSERT_TRUE(model.saveProject(dir / "other.kelvadorium"));
  EXPECT_EQ(ProjectFile::read(dir / "other.kelvadorium").images.size(), 1u);
}

// Two entries naming one file cannot break opening: every found entry keeps its own place.
TEST_F(ProjectsTest, TwoEntriesOfOneFileOpenInTheirPlaces) {
  auto items = scans(dir / "roll", 3);
  // Entries are built directly so that one file, f0, can appear twice with different exposures,
  // each path relative to the project.
  const auto entryOf = [&](const ImageItem& item, double exposure) {
    ConversionSettings settings = item.settings;
    settings.exposure = exposure;
    return ProjectFile::Entry(item.url, settings, false, dir / "p.kelvadorium");
  };
  ProjectFile project({entryOf(items[0], 0.1), entryOf(items[1], 0.2), entryOf(items[0], 0.3),
                       entryOf(items[2], 0.4)},
                      3);
  ProjectFile::write(project, dir / "p.kelvadorium");
  fs::create_directories(dir / "drive");
  // f0 is found under drive through Locate Folder, and both of its entries open, each in its own
  // place.
  fs::rename(items[0].url, dir / "drive" / "f0.tif");
  TestServices services;
  services.dialogs.alertAnswers = {0};
  services.dialogs.folderAnswers = {dir / "drive"};
  AppModel model(services.services());
  open(model, dir / "p.kelvadorium");
  std::vector<double> exposures;
  for (const ImageItem& item : model.items()) exposures.push_back(item.settings.exposure);
  EXPECT_EQ(exposures, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(selectedName(model), "f2.tif");
}

}  // namespace

}  // namespace projects_test
