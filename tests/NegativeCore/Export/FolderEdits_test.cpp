// The folder sidecar: one file per folder holding every scan's record, per-image sidecars
// taken over, and nothing of a user's edits lost to a damaged file, a read-only folder,
// another writer (thread or process), overflowing legacy values, names that are not UTF-8,
// linked or read-only sidecars and the leftovers of a killed save.
#include "Export/FolderEdits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "Export/ProjectFile.h"
#include "Export/SettingsSidecar.h"
#include "Support/StoredName.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ReadOnlyFolder.h"
#include "TestSupport/TempDir.h"

namespace folder_edits_test {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Reads the file as raw bytes into one string. A file that cannot be opened gives an empty string
// instead of throwing, so callers compare against exact expected text.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binary mode writes every byte as given, including bytes that are not valid UTF-8, and truncates
// any existing file. The temporary stream closes at the end of the statement, so the file is
// complete before the next call reads it.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Default settings with only the exposure changed. Tests compare whole ConversionSettings values,
// so a change to any other field would also show up.
ConversionSettings withExposure(double exposure) {
  ConversionSettings s;
  s.exposure = exposure;
  return s;
}

// Compact JSON of one record. It is the form a per-image sidecar holds and the form tests splice
// into hand-built folder files as a scan entry.
std::string recordText(double exposure) { return toJson(withExposure(exposure)).dump(); }

// "kelvadorium-edits-damaged-YYYYMMDD-HHMMSS.json", or with "-2", "-3", … before ".json".
bool isBackupName(const std::string& name) {
  const std::string prefix = "kelvadorium-edits-damaged-";
  if (!name.starts_with(prefix) || !name.ends_with(".json")) return false;
  // The stamp is what lies between the prefix and the five characters of ".json". For example,
  // eight digits, a dash and six digits make 15 characters, and a counter such as "-2" makes 17.
  const std::string stamp = name.substr(prefix.size(), name.size() - prefix.size() - 5);
  // Fewer than 15 characters cannot hold the date and time, and position 8 must be the dash
  // between them.
  if (stamp.size() < 15 || stamp[8] != '-') return false;
  for (size_t i = 0; i < stamp.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    // Position 15 must be a dash only when more follows it, which is where a counter suffix
    // begins. Every other position must be a digit.
    if (i == 8 || (i == 15 && stamp.size() > 16)) {
      if (stamp[i] != '-') return false;
    } else if (!digit) {
      return false;
    }
  }
  return true;
}

// The backups of damaged sidecars in a folder.
std::vector<fs::path> backups(const fs::path& folder) {
  // Looks only at direct entries of the folder, by name. The iteration order is unspecified, so
  // callers that expect several backups compare them as a set.
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (isBackupName(entry.path().filename().string())) found.push_back(entry.path());
  return found;
}

Json sidecarJson(const fs::path& folder) {
  // Parsing throws on text that is not JSON, which fails the calling test instead of letting it
  // pass on bad output.
  return Json::parse(readText(FolderEdits::fileURL(folder)));
}

TEST(FolderEdits, StoringTwoScansLeavesOneSortedSidecarWithBoth) {
  TempDir dir;
  // Before any store the folder has no sidecar, and asking for a scan gives nullopt rather than an
  // error.
  EXPECT_EQ(FolderEdits::settings(dir / "IMG_2.CR3"), std::nullopt);
  FolderEdits::setSettings(withExposure(0.5), dir / "IMG_2.CR3");

  Json json = sidecarJson(dir.path());
  // A newly created folder file is written with version 1 and holds the single record.
  EXPECT_EQ(json["version"], 1);
  EXPECT_EQ(json["scans"].size(), 1u);

  FolderEdits::setSettings(withExposure(-1.25), dir / "IMG_1.CR3");
  const std::string text = readText(FolderEdits::fileURL(dir.path()));
  // Keys come out sorted, so "scans" precedes "version" and scan names appear in byte order.
  EXPECT_LT(text.find("\"scans\""), text.find("\"version\""));
  EXPECT_LT(text.find("IMG_1.CR3"), text.find("IMG_2.CR3"));
  // Scan names sit two levels deep at two spaces per level, so a four-space indent shows the file
  // is pretty-printed.
  EXPECT_NE(text.find("\n    \"IMG_1.CR3\": {"), std::string::npos) << "pretty-printed";
  json = Json::parse(text);
  // The whole file equals dump(2) plus a final newline, so its bytes depend only on its content.
  // Truncation and backup comparisons elsewhere rely on this.
  EXPECT_EQ(text, json.dump(2) + "\n");
  // Exactly two top-level keys: the file holds nothing besides the scans and the version.
  EXPECT_EQ(json.size(), 2u);
  EXPECT_EQ(json["scans"]["IMG_1.CR3"], toJson(withExposure(-1.25)));
  EXPECT_EQ(json["scans"]["IMG_2.CR3"], toJson(withExposure(0.5)));

  EXPECT_EQ(FolderEdits::settings(dir / "IMG_1.CR3"), withExposure(-1.25));
  EXPECT_EQ(FolderEdits::settings(dir / "IMG_2.CR3"), withExposure(0.5));
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), ".kelvadorium-edits.json");
}

// Names are matched byte for byte, with no case folding. IMG_1 and img_1 become two records, and
// an upper-case extension finds neither.
TEST(FolderEdits, FileNamesCompareExactly) {
  TempDir dir;
  FolderEdits::setSettings(withExposure(1), dir / "IMG_1.tif");
  FolderEdits::setSettings(withExposure(2), dir / "img_1.tif");
  EXPECT_EQ(FolderEdits::settings(dir / "IMG_1.tif"), withExposure(1));
  EXPECT_EQ(FolderEdits::settings(dir / "img_1.tif"), withExposure(2));
  EXPECT_EQ(FolderEdits::settings(dir / "IMG_1.TIF"), std::nullopt);
  EXPECT_EQ(sidecarJson(dir.path())["scans"].size(), 2u);
}

TEST(FolderEdits, KeepsTheStoredVersion) {
  TempDir dir;
  // A version other than 1 plus an unknown top-level key: the file still reads as sound.
  writeText(FolderEdits::fileURL(dir.path()),
            R"({"version": 3, "extra": true, "scans": {"a.tif": )" + recordText(0.25) + "}}");
  FolderEdits::setSettings(withExposure(1), dir / "b.tif");
  const Json json = sidecarJson(dir.path());
  // The stored version number is kept while the unknown key is dropped on rewrite. No backup is
  // made, because nothing was damaged.
  EXPECT_EQ(json["version"], 3);
  EXPECT_FALSE(json.contains("extra"));
  EXPECT_EQ(json["scans"]["a.tif"], toJson(withExposure(0.25)));
  EXPECT_TRUE(backups(dir.path()).empty());
}

TEST(FolderEdits, StoringTakesOverThePerImageSidecars) {
  TempDir dir;
  const fs::path image = dir / "IMG_1.CR3";
  // Two sidecars for IMG_1, one per naming scheme, and one for IMG_2.
  writeText(dir / "IMG_1.CR3.kelvadorium.json", recordText(0.5));
  writeText(dir / "IMG_1.CR3.tressimbora.json", recordText(0.25));
  writeText(dir / "IMG_2.CR3.kelvadorium.json", recordText(0.75));
  FolderEdits::setSettings(withExposure(1), image);
  // Storing IMG_1 removes both of its per-image sidecars. IMG_2's sidecar is left alone until that
  // scan is stored or migrated.
  EXPECT_FALSE(fs::exists(dir / "IMG_1.CR3.kelvadorium.json"));
  EXPECT_FALSE(fs::exists(dir / "IMG_1.CR3.tressimbora.json"));
  EXPECT_TRUE(fs::exists(dir / "IMG_2.CR3.kelvadorium.json"));
}

// Every way a folder file can fail to read as a whole: it reads as empty, and the next store
// moves it aside to a backup holding its exact bytes before writing the new record.
TEST(FolderEdits, DamagedSidecarIsSetAsideNotOverwritten) {
  // A sound file to cut from. Each case below breaks the file as a whole, not just one entry.
  const std::string good = R"({"scans": {"a.tif": )" + recordText(0.25) + R"(}, "version": 1})";
  const std::string cases[] = {
      good.substr(0, good.size() / 2),                      // truncated
      good.substr(0, good.size() - 1),                      // last brace lost
      R"({"scans": [], "version": 1})",                     // scans not an object
      R"({"scans": {"a.tif": )" + recordText(0.25) + "}}",  // no version
      R"({"scans": {}, "version": "1"})",                   // version mistyped
      R"({"scans": {}, "version": 1.5})",                   // version not whole
      "[]",
      "",
      "\xff\xfe{",
  };
  for (const std::string& bytes : cases) {
    // A fresh folder per case, so backups from one case cannot be counted in another.
    TempDir dir;
    writeText(FolderEdits::fileURL(dir.path()), bytes);
    writeText(dir / "b.tif.kelvadorium.json", recordText(0.5));
    EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), std::nullopt) << bytes;
    // While the folder file is damaged, even b's own per-image sidecar is not used for reading.
    EXPECT_EQ(FolderEdits::settings(dir / "b.tif"), std::nullopt) << bytes;

    FolderEdits::setSettings(withExposure(1), dir / "b.tif");
    const Json json = sidecarJson(dir.path());
    // The store writes only the new record. The per-image value 0.5 is replaced, not merged in.
    EXPECT_EQ(json["scans"].size(), 1u) << bytes;
    EXPECT_EQ(json["scans"]["b.tif"], toJson(withExposure(1))) << bytes;
    const auto kept = backups(dir.path());
    // An empty file has no bytes worth keeping, so it gets no backup. Every other case gets
    // exactly one, holding its exact bytes.
    ASSERT_EQ(kept.size(), bytes.empty() ? 0u : 1u) << bytes;  // nothing to keep of an empty file
    if (!kept.empty()) {
      EXPECT_EQ(readText(kept[0]), bytes);
    }
    EXPECT_FALSE(fs::exists(dir / "b.tif.kelvadorium.json"));

    FolderEdits::setSettings(withExposure(2), dir / "c.tif");
    // The file rewritten by the store is sound, so the next store adds no further backup.
    EXPECT_EQ(backups(dir.path()).size(), kept.size()) << "a sound file needs no backup";
  }
}

TEST(FolderEdits, LaterBackupsNeverReplaceEarlierOnes) {
  TempDir dir;
  // Three damaged versions in quick succession, each stored over right away. The stores can fall
  // within one second and so share a timestamp.
  for (const char* bytes : {"{first", "{second", "{third"}) {
    writeText(FolderEdits::fileURL(dir.path()), bytes);
    FolderEdits::setSettings(withExposure(1), dir / "a.tif");
  }
  std::set<std::string> contents;
  for (const fs::path& backup : backups(dir.path())) contents.insert(readText(backup));
  // All three damaged texts survive as distinct backups. The numbered suffix that isBackupName
  // accepts keeps same-second names apart.
  EXPECT_EQ(contents, (std::set<std::string>{"{first", "{second", "{third"}));
}

TEST(FolderEdits, TruncatedSidecarPlusOneEditKeepsTheOtherScansInABackup) {
  TempDir dir;
  FolderEdits::setSettings(withExposure(0.5), dir / "IMG_1.CR3");
  FolderEdits::setSettings(withExposure(0.75), dir / "IMG_2.CR3");
  FolderEdits::setSettings(withExposure(1), dir / "IMG_3.CR3");
  const std::string whole = readText(FolderEdits::fileURL(dir.path()));
  // Keys are sorted, so "version" comes last. Cutting just before it leaves all three scan entries
  // complete and drops only the closing part.
  const std::string truncated = whole.substr(0, whole.rfind("\"version\""));
  writeText(FolderEdits::fileURL(dir.path()), truncated);

  FolderEdits::setSettings(withExposure(2), dir / "IMG_4.CR3");
  const auto kept = backups(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(readText(kept[0]), truncated);
  // The backup needs only its closing to read again, with all three earlier records.
  const Json recovered = Json::parse(truncated + "\"version\": 1}");
  EXPECT_EQ(recovered["scans"].size(), 3u);
  EXPECT_EQ(recovered["scans"]["IMG_2.CR3"], toJson(withExposure(0.75)));
  EXPECT_EQ(FolderEdits::settings(dir / "IMG_4.CR3"), withExposure(2));
  // After the store the live file has only the new record. IMG_1 survives only in the backup.
  EXPECT_EQ(FolderEdits::settings(dir / "IMG_1.CR3"), std::nullopt);
}

TEST(FolderEdits, OneDamagedEntryCostsOnlyThatEntryAndIsBackedUp) {
  TempDir dir;
  // Three entries: a sound one, one that is not an object, and one with a wrongly typed field.
  const std::string original =
      R"({"scans": {"a.tif": )" + recordText(0.25) +
      R"(, "b.tif": [1, 2], "c.tif": {"exposure": "bright"}}, "version": 1})";
  writeText(FolderEdits::fileURL(dir.path()), original);
  EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), withExposure(0.25));
  EXPECT_EQ(FolderEdits::settings(dir / "b.tif"), std::nullopt);
  // A wrongly typed field falls back to the defaults instead of costing the entry, while a
  // non-object entry is unreadable.
  EXPECT_EQ(FolderEdits::settings(dir / "c.tif"), ConversionSettings{});  // tolerant record

  FolderEdits::setSettings(withExposure(1), dir / "d.tif");
  Json json = sidecarJson(dir.path());
  // Three records: a, c and the new d. The array entry for b is dropped.
  EXPECT_EQ(json["scans"].size(), 3u);
  EXPECT_FALSE(json["scans"].contains("b.tif"));
  auto kept = backups(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  // Losing an entry is still a loss, so the whole original text is backed up before the rewrite.
  EXPECT_EQ(readText(kept[0]), original);
  EXPECT_EQ(readText(FolderEdits::fileURL(dir.path())).find("[1, 2]"), std::string::npos);

  FolderEdits::setSettings(withExposure(2), dir / "d.tif");
  // The rewritten file has no bad entry left, so a second store makes no new backup.
  EXPECT_EQ(backups(dir.path()).size(), 1u);
}

TEST(FolderEdits, SidecarThatCannotBeReadStopsTheStore) {
  TempDir dir;
  // A directory at the sidecar's path makes reading fail with an I/O error. This is unlike damaged
  // content, and it must not be treated as an empty file.
  fs::create_directory(FolderEdits::fileURL(dir.path()));  // read fails with "is a directory"
  writeText(dir / "a.tif.kelvadorium.json", recordText(0.5));
  EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), std::nullopt);
  // Storing refuses with an error instead of writing over what could not be read. The directory,
  // the per-image sidecar and the backup count all stay as they were.
  EXPECT_THROW(FolderEdits::setSettings(withExposure(1), dir / "a.tif"), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(FolderEdits::fileURL(dir.path())));
  EXPECT_TRUE(fs::exists(dir / "a.tif.kelvadorium.json"));
  // Migration also stores nothing here and reports zero, leaving the per-image sidecar in place.
  EXPECT_EQ(FolderEdits::migrateSidecars({dir / "a.tif"}), 0);
  EXPECT_TRUE(fs::exists(dir / "a.tif.kelvadorium.json"));
  EXPECT_TRUE(backups(dir.path()).empty());
}

TEST(FolderEdits, ReadOnlyFolderStoresNothingAndDeletesNothing) {
  TempDir dir;
  const fs::path folder = dir / "roll";
  fs::create_directory(folder);
  // The folder file exists before the folder is made read-only, so only reading works afterwards.
  FolderEdits::setSettings(withExposure(0.5), folder / "a.tif");
  writeText(folder / "a.tif.kelvadorium.json", recordText(1));
  writeText(folder / "b.tif.kelvadorium.json", recordText(2));
  writeText(folder / "c.tif.tressimbora.json", recordText(3));
  const std::string before = readText(FolderEdits::fileURL(folder));
  {
    // The block limits the read-only state to the calls inside it. The checks after the block read
    // the folder normally.
    ReadOnlyFolder readOnly(folder);
    EXPECT_THROW(FolderEdits::setSettings(withExposure(0.75), folder / "a.tif"),
                 fs::filesystem_error);
    // Migration reports zero and deletes none of the three sidecars, because none could be taken
    // into the folder file.
    EXPECT_EQ(FolderEdits::migrateSidecars({folder / "a.tif", folder / "b.tif", folder / "c.tif"}),
              0);
    // Reading still works in the read-only folder and returns the stored record.
    EXPECT_EQ(FolderEdits::settings(folder / "a.tif"), withExposure(0.5));
  }
  EXPECT_EQ(readText(FolderEdits::fileURL(folder)), before);
  for (const char* name :
       {"a.tif.kelvadorium.json", "b.tif.kelvadorium.json", "c.tif.tressimbora.json"})
    EXPECT_TRUE(fs::exists(folder / name)) << name;
}

TEST(FolderEdits, ReadOnlyFolderKeepsADamagedSidecarInPlace) {
  TempDir dir;
  const fs::path folder = dir / "roll";
  fs::create_directory(folder);
  writeText(FolderEdits::fileURL(folder), "{\"scans\": {");
  {
    ReadOnlyFolder readOnly(folder);
    // A damaged file cannot be moved aside in a read-only folder. The store fails before touching
    // it, so the file keeps its bytes and no backup appears.
    EXPECT_THROW(FolderEdits::setSettings(withExposure(1), folder / "a.tif"), fs::filesystem_error);
  }
  EXPECT_EQ(readText(FolderEdits::fileURL(folder)), "{\"scans\": {");
  EXPECT_TRUE(backups(folder).empty());
}

TEST(FolderEdits, RecordThatCannotBeWrittenChangesNothing) {
  TempDir dir;
  FolderEdits::setSettings(withExposure(0.5), dir / "a.tif");
  writeText(dir / "b.tif.kelvadorium.json", recordText(1));
  const std::string before = readText(FolderEdits::fileURL(dir.path()));
  try {
    // A NaN exposure cannot become a stored record. The error names the scan whose record failed.
    FolderEdits::setSettings(withExposure(std::numeric_limits<double>::quiet_NaN()),
                             dir / "b.tif");
    ADD_FAILURE() << "no error";
  } catch (const fs::filesystem_error& error) {
    EXPECT_NE(std::string(error.what()).find("cannot write the edit record of \"b.tif\""),
              std::string::npos)
        << error.what();
  }
  // The failed store wrote nothing and deleted nothing: the folder file is unchanged, b's sidecar
  // remains, and b has no folder record.
  EXPECT_EQ(readText(FolderEdits::fileURL(dir.path())), before);
  EXPECT_TRUE(fs::exists(dir / "b.tif.kelvadorium.json"));
  EXPECT_EQ(FolderEdits::settings(dir / "b.tif"), std::nullopt);
}

// Another program replaces the file with one of the same size and modification time: only
// the file's identity tells the versions apart, and the cached copy must not be used.
TEST(FolderEdits, FileReplacedByAnotherWriterIsReadAgain) {
  TempDir dir;
  FolderEdits::setSettings(withExposure(0.5), dir / "a.tif");
  EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), withExposure(0.5));
  const fs::path url = FolderEdits::fileURL(dir.path());
  struct stat before {};
  ASSERT_EQ(::stat(url.c_str(), &before), 0);

  std::string text = readText(url);
  // The record's text as the folder file holds it. Both it and its replacement are 15 characters,
  // so the file size does not change.
  const auto at = text.find("\"exposure\": 0.5");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 15, "\"exposure\": 0.7");
  writeText(dir / "other-writer.tmp", text);
  // Copies the original access and modification times onto the new file before the rename. The
  // replacement then matches the old file in size and modification time.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "other-writer.tmp").c_str(), times, 0), 0);
  // The rename puts a different file, with its own identity, at the same path.
  fs::rename(dir / "other-writer.tmp", url);

  struct stat after {};
  ASSERT_EQ(::stat(url.c_str(), &after), 0);
  // Size and modification time match down to the nanosecond, so only the file identity shows that
  // the version changed.
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), withExposure(0.7));

  // An edit made with a later modification time is read again as well, and kept by the next store.
  writeText(url, R"({"scans": {"a.tif": )" + recordText(0.9) + R"(}, "version": 1})");
  EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), withExposure(0.9));
  FolderEdits::setSettings(withExposure(1), dir / "b.tif");
  // The next store starts from the current file, so b's save keeps a's 0.9 instead of writing back
  // an older cached value.
  EXPECT_EQ(sidecarJson(dir.path())["scans"]["a.tif"], toJson(withExposure(0.9)));
}

TEST(FolderEdits, MigrationTakesRecordsIntoTheFolderFile) {
  TempDir dir;
  // a.tif: both sidecars and no folder entry: the per-image record wins, both go.
  writeText(dir / "a.tif.kelvadorium.json", recordText(1));
  writeText(dir / "a.tif.tressimbora.json", recordText(2));
  // b.tif: the folder file already holds the same record: the sidecar goes.
  FolderEdits::setSettings(withExposure(3), dir / "b.tif");
  writeText(dir / "b.tif.kelvadorium.json", recordText(3));
  // c.tif: only a legacy sidecar.
  writeText(dir / "c.tif.tressimbora.json", recordText(5));
  // d.tif: nothing to take.
  EXPECT_EQ(
      FolderEdits::migrateSidecars({dir / "a.tif", dir / "b.tif", dir / "c.tif", dir / "d.tif"}),
      4);
  EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), withExposure(1));
  EXPECT_EQ(FolderEdits::settings(dir / "b.tif"), withExposure(3));
  EXPECT_EQ(FolderEdits::settings(dir / "c.tif"), withExposure(5));
  EXPECT_EQ(FolderEdits::settings(dir / "d.tif"), std::nullopt);
  // Left: the folder file and the lock file that saves take turns on.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  // With every sidecar gone, a second run finds nothing and returns zero.
  EXPECT_EQ(FolderEdits::migrateSidecars({dir / "a.tif"}), 0);
}

TEST(FolderEdits, UndecodableSidecarSurvivesMigration) {
  TempDir dir;
  // Valid JSON that is not a record: migration cannot use it, so it neither stores it nor deletes
  // it.
  writeText(dir / "a.tif.kelvadorium.json", "[1, 2, 3]");
  EXPECT_EQ(FolderEdits::migrateSidecars({dir / "a.tif"}), 0);
  EXPECT_TRUE(fs::exists(dir / "a.tif.kelvadorium.json"));
  // With nothing to store, migration does not create an empty folder file.
  EXPECT_FALSE(fs::exists(FolderEdits::fileURL(dir.path()))) << "nothing to store, no file";

  // With a legacy sidecar that reads, that record is stored; the unreadable one stays.
  writeText(dir / "a.tif.tressimbora.json", recordText(2));
  // The readable legacy record is stored and its file removed. The unusable per-image file stays
  // where it was.
  EXPECT_EQ(FolderEdits::migrateSidecars({dir / "a.tif"}), 1);
  EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), withExposure(2));
  EXPECT_TRUE(fs::exists(dir / "a.tif.kelvadorium.json"));
  EXPECT_FALSE(fs::exists(dir / "a.tif.tressimbora.json"));
}

TEST(FolderEdits, MigrationVisitsEveryFolder) {
  TempDir dir;
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  writeText(dir / "one/a.tif.kelvadorium.json", recordText(1));
  writeText(dir / "two/a.tif.kelvadorium.json", recordText(2));
  EXPECT_EQ(FolderEdits::migrateSidecars({dir / "one/a.tif", dir / "two/a.tif"}), 2);
  EXPECT_EQ(FolderEdits::settings(dir / "one/a.tif"), withExposure(1));
  EXPECT_EQ(FolderEdits::settings(dir / "two/a.tif"), withExposure(2));

  const auto groups =
      FolderEdits::groupByFolder({"/b/x.tif", "/a/y.tif", "/b/z.tif", "/a/w.tif", "/c/v.tif"});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].first, "/b");
  EXPECT_EQ(groups[0].second, (std::vector<fs::path>{"/b/x.tif", "/b/z.tif"}));
  EXPECT_EQ(groups[1].first, "/a");
  EXPECT_EQ(groups[1].second, (std::vector<fs::path>{"/a/y.tif", "/a/w.tif"}));
  EXPECT_EQ(groups[2].first, "/c");
}

TEST(FolderEdits, MigrationSetsADamagedSidecarAside) {
  TempDir dir;
  // A damaged folder file met during migration is moved to a backup, just as before a store.
  writeText(FolderEdits::fileURL(dir.path()), "{\"scans\": ");
  writeText(dir / "a.tif.kelvadorium.json", recordText(1));
  EXPECT_EQ(FolderEdits::migrateSidecars({dir / "a.tif"}), 1);
  EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), withExposure(1));
  const auto kept = backups(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(readText(kept[0]), "{\"scans\": ");
}

TEST(SettingsSidecar, LoadPrefersTheFolderThenPerImageThenLegacy) {
  TempDir dir;
  const fs::path image = dir / "IMG_1.CR3";
  EXPECT_EQ(SettingsSidecar::sidecarURL(image), dir / "IMG_1.CR3.kelvadorium.json");
  EXPECT_EQ(SettingsSidecar::legacySidecarURL(image), dir / "IMG_1.CR3.tressimbora.json");
  EXPECT_EQ(SettingsSidecar::load(image), std::nullopt);

  writeText(dir / "IMG_1.CR3.tressimbora.json", recordText(3));
  EXPECT_EQ(SettingsSidecar::load(image), withExposure(3));
  writeText(dir / "IMG_1.CR3.kelvadorium.json", "not json");
  // An unreadable per-image sidecar does not hide the legacy one; loading falls through to the
  // next source.
  EXPECT_EQ(SettingsSidecar::load(image), withExposure(3));
  writeText(dir / "IMG_1.CR3.kelvadorium.json", recordText(2));
  EXPECT_EQ(SettingsSidecar::load(image), withExposure(2));
  writeText(FolderEdits::fileURL(dir.path()),
            R"({"scans": {"IMG_1.CR3": )" + recordText(1) + R"(}, "version": 1})");
  // A folder entry outranks both per-image sidecars even when they hold readable records.
  EXPECT_EQ(SettingsSidecar::load(image), withExposure(1));
  EXPECT_TRUE(fs::exists(dir / "IMG_1.CR3.kelvadorium.json")) << "loading deletes nothing";

  // Saving goes through the folder file and removes the per-image sidecar that loading had left in
  // place.
  SettingsSidecar::save(withExposure(4), image);
  EXPECT_EQ(SettingsSidecar::load(image), withExposure(4));
  EXPECT_FALSE(fs::exists(dir / "IMG_1.CR3.kelvadorium.json"));
}

// For example, thread 3 and index 7 give "t3_7.tif". Each pair is unique, so no two workers write
// the same record.
std::string scanName(int thread, int index) {
  std::string name = "t";
  name += std::to_string(thread);
  name += '_';
  name += std::to_string(index);
  name += ".tif";
  return name;
}

TEST(FolderEdits, ThreadsStoringIntoOneFolderKeepEveryRecord) {
  TempDir dir;
  // Eight threads each store 25 scans into one folder file, 200 records in all. Every
  // read-modify-write must see the others' records.
  constexpr int threads = 8;
  constexpr int perThread = 25;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&dir, t] {
      for (int i = 0; i < perThread; ++i) {
        // The exposure t*25+i is distinct per scan (thread 2, index 3 gives 53), so a lost or
        // swapped record shows up.
        FolderEdits::setSettings(withExposure(t * perThread + i), dir / scanName(t, i));
      }
    });
  for (auto& worker : workers) worker.join();

  const Json json = sidecarJson(dir.path());
  EXPECT_EQ(json["scans"].size(), size_t(threads * perThread));
  for (int t = 0; t < threads; ++t)
    for (int i = 0; i < perThread; ++i) {
      EXPECT_EQ(FolderEdits::settings(dir / scanName(t, i)), withExposure(t * perThread + i))
          << scanName(t, i);
    }
}

// --- Two programs, overflowing legacy values, odd names, links, leftovers, dates ------------

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted so that checks against fixed name lists do not depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

// Run as a child process by the two-writer test: saves KV_EDITS_COUNT records named
// "<prefix><n>.tif" into KV_EDITS_FOLDER, one save each.
TEST(FolderEditsWriterProcess, SavesItsScans) {
  const char* folder = std::getenv("KV_EDITS_FOLDER");
  // Without its variables this test does nothing, so a plain run of the suite skips it.
  if (!folder) GTEST_SKIP() << "run by TwoProcessesLoseNoRecord";
  const std::string prefix = std::getenv("KV_EDITS_PREFIX");
  const int count = std::atoi(std::getenv("KV_EDITS_COUNT"));
  for (int n = 0; n < count; ++n) {
    // A save refused because the other side's save outlasted lockWait (a disk sync stalled on a
    // crowded machine) is tried again, as a user would; taking turns is tested on its own below.
    for (int attempt = 1;; ++attempt) {
      // Up to three attempts per scan, retried only on the lock-timeout message. Any other error,
      // or a third refusal, is rethrown and ends the child with a failure.
      try {
        FolderEdits::setSettings(withExposure(n / 100.0),
                                 fs::path(folder) / (prefix + std::to_string(n) + ".tif"));
        break;
      } catch (const fs::filesystem_error& error) {
        if (attempt == 3 || std::string(error.what()).find("another program is saving") ==
                                std::string::npos)
          throw;
      }
    }
  }
}

// Starts this test program again as a child that runs one test, with these variables added.
pid_t startChild(const std::string& test, std::vector<std::string> env) {
  // The added variables come first, followed by everything this process inherited.
  for (const std::string& e : ChildProcess::inheritedEnvironment()) env.push_back(e);
  std::vector<char*> envp;
  // The pointers refer into env's strings, which stay alive until posix_spawn has returned.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string program = ChildProcess::currentExecutable().string();
  std::string filter = "--gtest_filter=" + test;
  // The child runs the same executable with a filter naming a single test. The const_cast fits
  // posix_spawn's char* argument array.
  char* argv[] = {const_cast<char*>(program.c_str()), filter.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn takes the full path and does not search PATH. On failure the expectation fails and
  // the returned pid stays 0.
  EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  return pid;
}

pid_t startWriter(const fs::path& folder, const std::string& prefix, int count) {
  return startChild("FolderEditsWriterProcess.SavesItsScans",
                    {"KV_EDITS_FOLDER=" + folder.string(), "KV_EDITS_PREFIX=" + prefix,
                     "KV_EDITS_COUNT=" + std::to_string(count)});
}

void expectCleanExit(pid_t pid) {
  int status = 0;
  // Blocks until the child ends. Only a normal exit with status 0 counts, which a passing or
  // skipped gtest run gives.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FolderEditsWriters, TwoProcessesLoseNoRecord) {
  TempDir dir;
  const int each = 60;
  // Both children run at once, each saving 60 scans one save at a time.
  const pid_t a = startWriter(dir.path(), "a", each);
  const pid_t b = startWriter(dir.path(), "b", each);
  for (const pid_t pid : {a, b}) expectCleanExit(pid);
  const Json json = Json::parse(readText(FolderEdits::fileURL(dir.path())));
  // 120 records: none of either program's saves was lost to the other's rewrite.
  EXPECT_EQ(json["scans"].size(), 2u * each);
  for (int n = 0; n < each; ++n) {
    for (const std::string prefix : {"a", "b"}) {
      EXPECT_TRUE(json["scans"].contains(prefix + std::to_string(n) + ".tif")) << prefix << n;
    }
  }
}

// Nanoseconds on the machine's monotonic clock, which every process shares.
int64_t monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Run as a child process by the next test: saves one scan over and over into KV_EDITS_FOLDER,
// marking the folder once it has begun, until the file KV_EDITS_STOP appears. Each save that
// went through is logged as its start and end in KV_EDITS_LOG.
TEST(FolderEditsWriterProcess, SavesAgainAndAgain) {
  const char* folder = std::getenv("KV_EDITS_FOLDER");
  if (!folder) GTEST_SKIP() << "run by ASaveGetsItsTurnFromAProgramSavingOneScanAfterAnother";
  const fs::path stop = std::getenv("KV_EDITS_STOP");
  // The log is appended to, and each line is flushed at once by endl.
  std::ofstream log(std::getenv("KV_EDITS_LOG"), std::ios::app);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The child stops when the stop file appears, or after 60 seconds even if the parent never
  // creates it.
  for (int n = 0; !fs::exists(stop) && std::chrono::steady_clock::now() < end; ++n) {
    // Taken before the call, so the logged interval covers the whole save, including any wait for
    // the lock.
    const int64_t begun = monotonicNow();
    try {
      // Always the same scan, so the file keeps its size while the lock stays busy. The exposure
      // cycles from 0 to 0.99.
      FolderEdits::setSettings(withExposure(n % 100 / 100.0), fs::path(folder) / "busy.tif");
      log << begun << ' ' << monotonicNow() << std::endl;
    } catch (const fs::filesystem_error&) {
      // Only keeping the lock busy matters here; on a crowded machine the other side's save
      // may outlast lockWait.
    }
    // Marks the folder only after the first attempt, so the parent starts timing once the child is
    // actually saving.
    if (n == 0) writeText(fs::path(folder) / "begun", "");
  }
}

// A save holds the lock far longer than the gap before the next one, so a waiter that only
// looked now and then would almost never find it free: the other program's saves would go
// through one after another while it waited, and it would fail after lockWait. A waiting save
// is let in at the next gap instead. What is measured is how many saves of the other program
// begin and end while one waits, not whether it waits less than lockWait: on a crowded machine
// a single save of the other program, its disk sync included, can outlast that.
TEST(FolderEditsWriters, ASaveGetsItsTurnFromAProgramSavingOneScanAfterAnother) {
  TempDir dir;
  Json scans = Json::object();
  // 600 entries enlarge the folder file, so each of the busy child's saves takes longer.
  for (int n = 0; n < 600; ++n) scans["old" + std::to_string(n) + ".tif"] = toJson(withExposure(0));
  writeText(FolderEdits::fileURL(dir.path()), Json{{"scans", scans}, {"version", 1}}.dump());
  const fs::path stop = dir / "stop";
  const fs::path log = dir / "busy-saves.log";
  const pid_t busy = startChild("FolderEditsWriterProcess.SavesAgainAndAgain",
                                {"KV_EDITS_FOLDER=" + dir.path().string(),
                                 "KV_EDITS_STOP=" + stop.string(), "KV_EDITS_LOG=" + log.string()});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls for the marker every 5 ms, for at most 60 seconds.
  while (!fs::exists(dir / "begun") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(fs::exists(dir / "begun"));
  struct Turn {
    int64_t from, to;  // the save's call
    bool refused;
  };
  std::vector<Turn> turns;
  std::optional<int> last;
  for (int n = 0; n < 8; ++n) {
    // Each time after a pause, so the other program is back to saving one scan after another.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int64_t begun = monotonicNow();
    bool refused = false;
    try {
      FolderEdits::setSettings(withExposure(n), dir / "mine.tif");
      // Remembers the last save that went through, to check the final stored value against it.
      last = n;
    } catch (const fs::filesystem_error& error) {
      EXPECT_NE(std::string(error.what()).find("another program is saving"), std::string::npos)
          << error.what();
      refused = true;
    }
    turns.push_back({begun, monotonicNow(), refused});
  }
  // The stop file ends the child's loop, and it must exit cleanly before its log is read.
  writeText(stop, "");
  expectCleanExit(busy);
  std::vector<std::pair<int64_t, int64_t>> saves;
  std::ifstream in(log);
  for (int64_t from = 0, to = 0; in >> from >> to;) saves.push_back({from, to});
  EXPECT_FALSE(saves.empty());
  for (const Turn& turn : turns) {
    if (turn.refused) {
      // A refusal must come only after waiting at least lockWait, never sooner.
      EXPECT_GE(turn.to - turn.from, std::chrono::nanoseconds(FolderEdits::lockWait).count())
          << "refused early";
    }
    const auto overtaken = std::count_if(saves.begin(), saves.end(), [&](const auto& save) {
      // Counts the child's saves that began and ended entirely within this save's wait.
      return save.first >= turn.from && save.second <= turn.to;
    });
    // At most two such saves: the waiting save got the next free gap instead of being repeatedly
    // overtaken.
    EXPECT_LE(overtaken, 2) << "while a save waited" << (turn.refused ? " and was refused" : "")
                            << ", the other program saved " << overtaken << " times";
  }
  ASSERT_TRUE(last) << "every save refused";
  // The stored record is the last one whose save succeeded, so refused saves changed nothing.
  EXPECT_EQ(FolderEdits::settings(dir / "mine.tif"), withExposure(*last));
}

TEST(FolderEditsWriters, ASaveWaitsForTheLockThenFailsClearly) {
  TempDir dir;
  FolderEdits::setSettings(withExposure(1), dir / "a.tif");
  const std::string before = readText(FolderEdits::fileURL(dir.path()));
  // The lock file already exists from the first store. Opening it gives this process its own open
  // file description.
  const int held = ::open((dir / std::string(FolderEdits::lockFileName)).c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // flock locks belong to open file descriptions, so the store's own open of the lock file must
  // wait even within this process.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // another program is saving
  try {
    FolderEdits::setSettings(withExposure(2), dir / "b.tif");
    ADD_FAILURE() << "no error";
  } catch (const fs::filesystem_error& error) {
    EXPECT_NE(std::string(error.what()).find("another program is saving"), std::string::npos);
  }
  ::close(held);
  // The refused store left the folder file byte for byte as before.
  EXPECT_EQ(readText(FolderEdits::fileURL(dir.path())), before);
  FolderEdits::setSettings(withExposure(2), dir / "b.tif");  // free again
  EXPECT_EQ(FolderEdits::settings(dir / "b.tif"), withExposure(2));
}

// Legacy values that overflow when converted keep the field's default, so the folder stays
// writable for every scan.
TEST(FolderEditsWriters, OverflowingLegacyValuesNeverBlockLaterSaves) {
  TempDir dir;
  Json legacy = toJson(ConversionSettings{});
  legacy.erase("exposure");
  // A legacy record with no exposure and a density too large to convert without overflow.
  legacy["density"] = 1.5e307;
  Json strokes = legacy;
  strokes.erase("density");
  strokes.erase("layers");
  strokes["dodgeBurn"] = Json::array({Json{{"kind", "brush"},
                                           {"points", Json::array({Json::array({0.1, 0.2})})},
                                           {"radius", 0.05},
                                           {"stops", 1e307}}});
  writeText(FolderEdits::fileURL(dir.path()),
            Json{{"scans", {{"old.tif", legacy}, {"strokes.tif", strokes}}}, {"version", 1}}.dump());

  // The overflowing value leaves exposure at its default instead of making the record unreadable.
  EXPECT_EQ(FolderEdits::settings(dir / "old.tif")->exposure, 0);
  const auto stroked = FolderEdits::settings(dir / "strokes.tif");
  ASSERT_TRUE(stroked);
  // The stroke still becomes one layer, with the layer's exposure at its default.
  ASSERT_EQ(stroked->layers.size(), 1u);
  EXPECT_EQ(stroked->layers[0].adjust.exposure, 0);
  // Saving another scan still succeeds with both overflowing entries in the file, and old.tif
  // reads the same afterwards.
  FolderEdits::setSettings(withExposure(0.5), dir / "new.tif");
  EXPECT_EQ(FolderEdits::settings(dir / "new.tif"), withExposure(0.5));
  EXPECT_EQ(FolderEdits::settings(dir / "old.tif")->exposure, 0);

  ProjectFile project;
  project.images.emplace_back(std::nullopt, (dir / "old.tif").string(),
                              *FolderEdits::settings(dir / "old.tif"), false);
  // A project built from the converted legacy settings also writes without error.
  EXPECT_NO_THROW(ProjectFile::write(project, dir / "p.kelvadorium"));
}

TEST(FolderEditsWriters, NamesThatAreNotUtf8RoundTrip) {
  struct Case {
    std::string name;
    bool storedAsIs;
  };
  const Case cases[] = {
      {"caf\xe9.tif", false},          // Latin-1
      {"café.tif", true},              // UTF-8 stays byte for byte
      {"100%.tif", true},              // a valid "%" needs no escape
      {"50%\xff.tif", false},          // "%" beside a stray byte
      {"\xc0\xaf.tif", false},         // overlong "/"
      {"\xed\xa0\x80.tif", false},     // a surrogate
      {"%41\xe9", false},              // text that looks escaped
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Valid UTF-8 stays byte for byte. Anything else is escaped, and every stored form is valid
    // UTF-8 that decodes back to the original bytes.
    const std::string stored = StoredName::encode(c.name);
    EXPECT_EQ(stored == c.name, c.storedAsIs);
    EXPECT_TRUE(StoredName::isValidUtf8(stored));
    EXPECT_EQ(StoredName::decode(stored), c.name);
    // Each scan is stored under its file name, in one shared folder file.
    FolderEdits::setSettings(withExposure(0.25), dir / c.name);
  }
  for (const Case& c : cases) EXPECT_EQ(FolderEdits::settings(dir / c.name), withExposure(0.25));
  const Json json = Json::parse(readText(FolderEdits::fileURL(dir.path())));
  EXPECT_TRUE(json["scans"].contains("café.tif"));
  // The length of 11 is needed because the stored key begins with a NUL byte, which would end a
  // plain string literal.
  EXPECT_TRUE(json["scans"].contains(std::string("\0caf%E9.tif", 11)));

  // A project holding such a scan, and a blank frame of such a name.
  ConversionSettings settings;
  // A flat-field path with a non-UTF-8 byte must survive the project file as well.
  settings.flatField = (dir / "blank\xe9.tif").string();
  ProjectFile project;
  project.images.push_back(
      ProjectFile::Entry(dir / "caf\xe9.tif", settings, false, dir / "p.kelvadorium"));
  ProjectFile::write(project, dir / "p.kelvadorium");
  const ProjectFile read = ProjectFile::read(dir / "p.kelvadorium");
  // The read project holds exactly the entries written, names and settings included.
  EXPECT_EQ(read.images, project.images);
}

TEST(FolderEditsWriters, DifferingPerImageSidecarIsKeptAsABackup) {
  TempDir dir;
  FolderEdits::setSettings(withExposure(1), dir / "a.tif");
  // A per-image record that differs from the one already in the folder file.
  const std::string differing = toJson(withExposure(2)).dump();
  writeText(dir / "a.tif.kelvadorium.json", differing);
  writeText(dir / "b.tif.kelvadorium.json", "{ damaged");
  FolderEdits::setSettings(withExposure(3), dir / "b.tif");
  // The store removed b's sidecar, so it is written again to give migration a damaged file to
  // meet.
  writeText(dir / "b.tif.kelvadorium.json", "{ damaged");
  // Two: both sidecars are dealt with. They are set aside under superseded names instead of being
  // deleted.
  EXPECT_EQ(FolderEdits::migrateSidecars({dir / "a.tif", dir / "b.tif"}), 2);
  // Where the folder file already holds a record, that record wins over the differing per-image
  // one.
  EXPECT_EQ(FolderEdits::settings(dir / "a.tif"), withExposure(1));  // the folder file wins
  std::vector<std::string> kept;
  for (const auto& name : namesIn(dir.path()))
    if (name.find(".kelvadorium-superseded-") != std::string::npos) kept.push_back(name);
  ASSERT_EQ(kept.size(), 2u);
  // namesIn sorts, so a's backup comes before b's.
  EXPECT_TRUE(kept[0].starts_with("a.tif.kelvadorium-superseded-"));
  // Each superseded file keeps the exact bytes of the sidecar it replaced.
  EXPECT_EQ(readText(dir / kept[0]), differing);
  EXPECT_EQ(readText(dir / kept[1]), "{ damaged");
  EXPECT_FALSE(fs::exists(dir / "a.tif.kelvadorium.json"));
}

TEST(FolderEditsWriters, LinkedSidecarIsWrittenThroughAndReadOnlyOneRefused) {
  TempDir dir;
  fs::create_directory(dir / "shared");
  fs::create_directory(dir / "roll");
  FolderEdits::setSettings(withExposure(1), dir / "shared" / "a.tif");
  // A relative link from roll's folder file to the one in shared.
  fs::create_symlink("../shared/.kelvadorium-edits.json",
                     FolderEdits::fileURL(dir / "roll"));
  // The store writes through the link: the link itself stays a link, and the record appears in
  // shared's file.
  FolderEdits::setSettings(withExposure(2), dir / "roll" / "b.tif");
  EXPECT_TRUE(fs::is_symlink(FolderEdits::fileURL(dir / "roll")));
  EXPECT_EQ(FolderEdits::settings(dir / "shared" / "b.tif"), withExposure(2));
  EXPECT_EQ(FolderEdits::settings(dir / "shared" / "a.tif"), withExposure(1));

  const fs::path url = FolderEdits::fileURL(dir / "shared");
  // Makes the shared folder file read-only for everyone.
  fs::permissions(url, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = readText(url);
  try {
    FolderEdits::setSettings(withExposure(3), dir / "shared" / "c.tif");
    ADD_FAILURE() << "no error";
  } catch (const fs::filesystem_error& error) {
    // The error mentions read-only, and the file keeps both its bytes and its permissions, so the
    // store did not change the mode to get through.
    EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos);
  }
  EXPECT_EQ(readText(url), before);
  EXPECT_EQ(fs::status(url).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(FolderEditsWriters, LeftoversOfAKilledSaveAreClearedByTheNextSave) {
  TempDir dir;
  // Two 1000-byte files named like save temporaries: one begins with an extra dot, one ends in a
  // six-character suffix.
  writeText(dir / "..kelvadorium-edits.json.Ab12Cd", std::string(1000, 'x'));
  writeText(dir / ".kelvadorium-edits.json.x9Y8z7", std::string(1000, 'x'));
  writeText(dir / ".kelvadorium-edits.json.notmine", "kept");
  writeText(dir / "scan.tif", "kept");
  FolderEdits::setSettings(withExposure(1), dir / "a.tif");
  // The next save removes both leftovers. The similar name with a different suffix and the
  // unrelated scan file stay, beside the folder file and its lock file.
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{".kelvadorium-edits.json", ".kelvadorium-edits.json.lock",
                                      ".kelvadorium-edits.json.notmine", "scan.tif"}));
}

TEST(FolderEditsWriters, ProjectDatesOfAnyYearReadAsWritten) {
  using namespace std::chrono;
  TempDir dir;
  // Years 0000, 1600, 2300 and 9999: every year from 0000 to 9999 must read and write back
  // unchanged.
  for (const char* text : {"1600-01-01T00:00:00Z", "2300-06-15T12:30:00Z", "9999-12-31T23:59:59Z",
                           "0000-01-01T00:00:00Z"}) {
    SCOPED_TRACE(text);
    const Json json = {{"app", "Kelvadorium"}, {"version", 1}, {"savedAt", text},
                       {"images", Json::array()}};
    writeText(dir / "p.kelvadorium", json.dump());
    const ProjectFile project = ProjectFile::read(dir / "p.kelvadorium");
    // Reading and writing again must reproduce the original savedAt text exactly.
    ProjectFile::write(project, dir / "q.kelvadorium");
    EXPECT_EQ(Json::parse(readText(dir / "q.kelvadorium"))["savedAt"], text);
  }
  // An offset that carries the date past the year 9999 is refused, not wrapped.
  const Json beyond = {{"app", "Kelvadorium"}, {"version", 1},
                       {"savedAt", "9999-12-31T23:59:59-01:00"}, {"images", Json::array()}};
  writeText(dir / "p.kelvadorium", beyond.dump());
  // Adding one hour to 9999-12-31T23:59:59 crosses into year 10000, so reading throws instead of
  // wrapping.
  EXPECT_ANY_THROW(ProjectFile::read(dir / "p.kelvadorium"));
}

}  // namespace

}  // namespace folder_edits_test
