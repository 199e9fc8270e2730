// Crash reports: our fatal-signal handler in a child process, the collection of its raw reports,
// the scrub of personal details, the summary of what is kept and the export for sending by hand.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>

#include "Services/CrashHandler.h"
#include "Services/Preferences.h"
#include "Services/Telemetry.h"
#include "Services/WallClock.h"
#include "Testing/RecordingWorkspace.h"
#include "Testing/ScriptedDialogs.h"
#include "TestSupport/LockedFolder.h"

namespace telemetry_crash_reports_test {

namespace {

// The test binary started with KV_CRASH_CHILD set installs the handler and dies as asked,
// before the test framework starts.
const bool crashChild = [] {
  // The lambda runs during static initialisation in every run of this binary; without both
  // variables it returns false and the tests run as usual.
  const char* how = std::getenv("KV_CRASH_CHILD");
  const char* folder = std::getenv("KV_CRASH_FOLDER");
  if (!how || !folder) return false;
  // A zero core limit, so the dying child leaves no core file behind.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // The handler is installed with the raw report folder before the crash, so that is where it
  // writes its report.
  CrashHandler::install(folder);
  // abort raises SIGABRT; any other value falls through to the segmentation fault.
  if (std::string(how) == "abort") std::abort();
  // A real fault: a write to a page that allows nothing.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
  // Reached only if the write to the page does not kill the process.
  return true;
}();

// Runs this binary as a crash child; the signal it died of, or 0.
int crashChildDiesBy(const std::string& how, const std::filesystem::path& folder) {
  // Fork, then re-exec this same binary, so the child goes through the static initialiser above
  // with the variables set.
  const pid_t child = fork();
  if (child == 0) {
    setenv("KV_CRASH_CHILD", how.c_str(), 1);
    setenv("KV_CRASH_FOLDER", folder.c_str(), 1);
    // The sanitizers' own handlers stay out of the way of ours.
    setenv("ASAN_OPTIONS",
           "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:"
           "allow_user_segv_handler=1:detect_leaks=0",
           1);
    // The child's stderr goes to /dev/null, keeping crash output out of the test log.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl("/proc/self/exe", "crash-child", static_cast<char*>(nullptr));
    // Reached only if exec fails; 127 is a normal exit, so the parent gets 0 and the signal check
    // fails.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child that exits normally gives 0, which never equals the expected signal.
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

QString readText(const std::filesystem::path& path) {
  QFile file(QFile::decodeName(path.c_str()));
  // An unreadable file reads as the text "absent", so a failed comparison shows the cause instead
  // of an empty string.
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("absent");
}

// Creates the parent folders first, so reports can be placed in the raw or collected folder before
// Telemetry has made them.
void writeBytes(const std::filesystem::path& path, const QByteArray& bytes) {
  std::filesystem::create_directories(path.parent_path());
  QFile file(QFile::decodeName(path.c_str()));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

std::vector<std::string> names(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  // A missing folder sets error on construction, so the loop never runs and the list comes back
  // empty.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    found.push_back(it->path().filename().string());
  }
  // Sorted, so the results can be compared with fixed lists whatever order the directory returns.
  std::sort(found.begin(), found.end());
  return found;
}

class CrashReportsTest : public ::testing::Test {
 protected:
  std::filesystem::path dataFolder() const {
    return std::filesystem::path(folder.path().toStdString()) / "data";
  }
  // The raw folder's location comes from Telemetry itself; the collected folder is a fixed path
  // under the data folder.
  std::filesystem::path raw() const { return Telemetry::rawCrashFolder(dataFolder()); }
  std::filesystem::path collected() const {
    return dataFolder() / "Diagnostics" / "CrashReports";
  }
  // Both switches go into the preferences before construction, so the new Telemetry starts with
  // them.
  std::unique_ptr<Telemetry> make(bool analytics, bool crashes) {
    preferences.setBool("telemetry.analytics", analytics);
    preferences.setBool("telemetry.crashes", crashes);
    return std::make_unique<Telemetry>(dataFolder(), preferences, clock);
  }
  // A launch step's collection at `moment` (real time, which file dates follow), to its end.
  void collectAt(Telemetry& telemetry, const QDateTime& moment) {
    // The clock sets the moment that the collection stores as telemetry.lastCrashCheck.
    clock.set(moment);
    telemetry.collectCrashReports();
    finish(telemetry);
  }
  static void finish(Telemetry& telemetry) {
    // Collection runs asynchronously, so events are processed for up to ten seconds until it
    // reports that it is done.
    QDeadlineTimer deadline(10000);
    while (telemetry.collectingCrashReports() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_FALSE(telemetry.collectingCrashReports());
  }

  // Declared before preferences because members are initialised in declaration order and the
  // preferences path comes from this folder.
  QTemporaryDir folder;
  Preferences preferences{folder.filePath("Kelvadorium.conf")};
  WallClock clock;
};

TEST_F(CrashReportsTest, TheHandlerLeavesAReportAndTheProcessDiesAsItWouldHave) {
  for (const auto& [how, signal] : {std::pair{"segv", SIGSEGV}, std::pair{"abort", SIGABRT}}) {
    SCOPED_TRACE(how);
    // Clearing the raw folder leaves exactly one report per signal to count.
    std::filesystem::remove_all(raw());
    EXPECT_EQ(crashChildDiesBy(how, raw()), signal);
    const std::vector<std::string> reports = names(raw());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].starts_with("Kelvadorium-"));
    EXPECT_TRUE(reports[0].ends_with(".crash"));
    const QString text = readText(raw() / reports[0]);
    EXPECT_TRUE(text.startsWith("Kelvadorium ")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(signal == SIGSEGV ? "Signal: SIGSEGV (11)" : "Signal: SIGABRT (6)"));
    EXPECT_TRUE(text.contains("Backtrace:\n"));
    EXPECT_TRUE(text.contains("Memory map:\n"));
  }
}

TEST_F(CrashReportsTest, AChildsReportIsCollectedScrubbedOnlyWhenAllowedAndNewer) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto telemetry = make(false, true);
  // Backdated by an hour, so the report the child writes next carries a file date after the stored
  // check.
  collectAt(*telemetry, now.addSecs(-3600));  // first launch: only sets the check
  ASSERT_EQ(crashChildDiesBy("segv", raw()), SIGSEGV);
  ASSERT_EQ(names(raw()).size(), 1u);
  const std::string report = names(raw())[0];
  collectAt(*telemetry, now.addSecs(60));
  EXPECT_EQ(names(collected()), std::vector<std::string>{report});
  // The collection removes the raw report once it has been copied.
  EXPECT_TRUE(names(raw()).empty()) << "raw reports are consumed by the collection";
  const QString text = readText(collected() / report);
  // Scrubbing the collected text again changes nothing, so it was already scrubbed with this
  // machine's identity.
  EXPECT_EQ(text, Telemetry::scrub(text, Telemetry::systemIdentity()));
  EXPECT_FALSE(text.contains(QDir::homePath() + "/"));
}

TEST_F(CrashReportsTest, WhatACollectionCopies) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto telemetry = make(false, true);
  // Older than the first launch: never copied.
  writeBytes(raw() / "Kelvadorium-old.crash", "old");
  // Backdated by three hours, older than the first check two hours back, so it is never copied.
  std::filesystem::last_write_time(raw() / "Kelvadorium-old.crash",
                                   std::filesystem::file_time_type::clock::now() -
                                       std::chrono::hours(3));
  collectAt(*telemetry, now.addSecs(-7200));
  EXPECT_TRUE(names(collected()).empty());
  EXPECT_EQ(preferences.stringValue("telemetry.lastCrashCheck", {}),
            now.addSecs(-7200).toString(Qt::ISODateWithMs));

  writeBytes(raw() / "Kelvadorium-a.crash", "a in " + QDir::homePath().toUtf8() + "/x.NEF");
  // Of a to f, only a and b are expected to be copied: c's upper-case extension, d's bytes that
  // are not UTF-8, e's other prefix and f's other extension are all left out.
  writeBytes(raw() / "Kelvadorium-b.ips", "b");
  writeBytes(raw() / "Kelvadorium-c.IPS", "upper case extension");
  writeBytes(raw() / "Kelvadorium-d.crash", QByteArray("\xff\xfe", 2));
  writeBytes(raw() / "Other-e.crash", "another program");
  writeBytes(raw() / "Kelvadorium-f.txt", "another kind");
  collectAt(*telemetry, now.addSecs(60));
  EXPECT_EQ(names(collected()),
            (std::vector<std::string>{"Kelvadorium-a.crash", "Kelvadorium-b.ips"}));
  EXPECT_EQ(readText(collected() / "Kelvadorium-a.crash"), "a in <file>.NEF");
}

TEST_F(CrashReportsTest, AReportFromALaunchWithReportsOffIsNeverCollected) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto telemetry = make(false, false);
  collectAt(*telemetry, now.addSecs(-7200));
  writeBytes(raw() / "Kelvadorium-before.crash", "before");
  // With reports off the check still moves forward, and the "before" report is not in the final
  // list even though its real file date is after that check.
  collectAt(*telemetry, now.addSecs(-3600));  // off: moves the check only
  EXPECT_FALSE(preferences.stringValue("telemetry.lastCrashCheck", {}).isEmpty());
  telemetry->setCrashReportsEnabled(true);
  writeBytes(raw() / "Kelvadorium-after.crash", "after");
  collectAt(*telemetry, now.addSecs(60));
  EXPECT_EQ(names(collected()), std::vector<std::string>{"Kelvadorium-after.crash"});
}

TEST_F(CrashReportsTest, ADiagnosticsFolderThatTakesNoNewFileLosesNoReport) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto telemetry = make(false, true);
  collectAt(*telemetry, now.addSecs(-3600));
  std::filesystem::remove_all(collected());
  writeBytes(raw() / "Kelvadorium-a.crash", "report");
  // Kept so the test can show that a failed copy leaves the check where it was.
  const QString check = preferences.stringValue("telemetry.lastCrashCheck", {});
  {
    // The crash folder cannot be made: the copy fails, so the raw report must stay and still be
    // newer than the check the next collection uses.
    LockedFolder locked(dataFolder() / "Diagnostics");
    // Some environments cannot lock a folder; the failure cannot be forced there, so the test is
    // skipped.
    if (!locked.locked()) GTEST_SKIP() << "no folder can be locked here";
    collectAt(*telemetry, now);
    EXPECT_FALSE(std::filesystem::exists(collected()));
    EXPECT_EQ(names(raw()), std::vector<std::string>{"Kelvadorium-a.crash"});
    // The check stays unchanged, so the report that stayed behind is still newer than it at the
    // next collection.
    EXPECT_EQ(preferences.stringValue("telemetry.lastCrashCheck", {}), check);
  }
  // The lock is gone by now, so this collection copies the report and moves the check to this
  // moment.
  collectAt(*telemetry, now.addSecs(60));
  EXPECT_EQ(names(collected()), std::vector<std::string>{"Kelvadorium-a.crash"});
  EXPECT_TRUE(names(raw()).empty());
  EXPECT_EQ(preferences.stringValue("telemetry.lastCrashCheck", {}),
            now.addSecs(60).toString(Qt::ISODateWithMs));
}

TEST_F(CrashReportsTest, SwitchedOffWhileTheWorkerCopiesNothingStays) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const bool onAgain : {false, true}) {
    SCOPED_TRACE(onAgain);
    auto telemetry = make(false, true);
    // An hour back, so all fifty reports count as newer than the check.
    preferences.setString("telemetry.lastCrashCheck",
                          now.addSecs(-3600).toString(Qt::ISODateWithMs));
    for (int i = 0; i < 50; ++i) {
      // Fifty reports of 4000 bytes give the worker files still to copy when it is switched off.
      writeBytes(raw() / ("Kelvadorium-" + std::to_string(i) + ".crash"), QByteArray(4000, 'x'));
    }
    clock.set(now);
    telemetry->collectCrashReports();
    // Switched off right after the start; even when it is switched on again before the worker
    // ends, no collected folder appears and the raw reports are gone.
    telemetry->setCrashReportsEnabled(false);
    if (onAgain) telemetry->setCrashReportsEnabled(true);
    finish(*telemetry);
    EXPECT_FALSE(std::filesystem::exists(collected()));
    EXPECT_TRUE(names(raw()).empty());
  }
}

// A check date that does not read as a date, or lies ahead, is no bound to trust: the
// collection acts as on the first launch (nothing older is copied) and stores a good date.
TEST_F(CrashReportsTest, ADamagedCheckDateActsAsTheFirstLaunchAndIsRepaired) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  int round = 0;
  // The damaged values are text that is not a date, an empty value, an impossible day and a date
  // far ahead.
  for (const char* damaged : {"garbage", "", "2026-02-30T10:00:00.000Z", "9999-12-31T00:00:00Z"}) {
    SCOPED_TRACE(damaged);
    // Each round moves one more minute forward, so each stored check differs from the previous
    // round's.
    const QDateTime moment = now.addSecs(60 * ++round);
    auto telemetry = make(false, true);
    // Its real file date is before the collection moment, so under a first-launch bound it is not
    // copied.
    writeBytes(raw() / "Kelvadorium-old.crash", "old");
    preferences.setString("telemetry.lastCrashCheck", damaged);
    collectAt(*telemetry, moment);
    EXPECT_TRUE(names(collected()).empty());
    EXPECT_EQ(preferences.stringValue("telemetry.lastCrashCheck", {}),
              moment.toString(Qt::ISODateWithMs));
  }
  // From the repaired date on, collection goes on as usual.
  auto telemetry = make(false, true);
  writeBytes(raw() / "Kelvadorium-new.crash", "new");
  // Dated an hour ahead in real time, after the last repaired check four minutes past now, so this
  // collection copies it.
  std::filesystem::last_write_time(raw() / "Kelvadorium-new.crash",
                                   std::filesystem::file_time_type::clock::now() +
                                       std::chrono::hours(1));
  collectAt(*telemetry, now.addSecs(7200));
  EXPECT_EQ(names(collected()), std::vector<std::string>{"Kelvadorium-new.crash"});
}

TEST(Scrub, PersonalDetailsAndFileNames) {
  // The identity is the home folder, the user name and the host name that scrub replaces.
  const Telemetry::Identity who{"/home/ada", "ada", "lab-pc"};
  struct Case {
    const char* text;
    const char* scrubbed;
  };
  const Case cases[] = {
      {"open /home/ada/Film/roll 1/frame.NEF done", "open <file>.NEF done"},
      {"\"/home/ada/a.cr3\" and \"/home/ada/b.json\"", "\"<file>.cr3\" and \"<file>.json\""},
      {"/home/ada/Scans/x.tiff\n", "<file>.tiff\n"},
      {"/home/ada/p.Kelvadorium", "<file>.Kelvadorium"},
      {"/home/ada/raw.Pef /home/ada/raw.sRw", "<file>.Pef <file>.sRw"},
      {"/home/ada/notes.txt", "~/notes.txt"},
      {"/Volumes/Card/DCIM/x.ARW", "<file>.ARW"},
      {"/media/ada/CARD/x.raf", "<file>.raf"},
      {"/run/media/ada/CARD/x.dng", "<file>.dng"},
      {"/mnt/disk/x.heic", "<file>.heic"},
      {"/srv/shared/film/x.NEF", "/srv/shared/film/x.NEF"},
      {"user adams on lab-pc", "user userms on computer"},
      {"Adam", "Adam"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Telemetry::scrub(c.text, who), c.scrubbed) << c.text;
  }
}

TEST_F(CrashReportsTest, TheSummary) {
  auto off = make(false, false);
  // With no endpoint set, the last paragraph says that nothing is sent.
  EXPECT_EQ(off->summaryText(),
            "USAGE STATISTICS\nOff: nothing is collected.\n\n"
            "CRASH REPORTS\nOff: nothing is collected.\n\n"
            "Nothing is sent: no receiving service is set up in this version. Data stays on this "
            "computer.");
  auto on = make(false, true);
  // Only the endpoint's host is shown in the summary.
  on->setEndpoint(QUrl("https://receiver.example/telemetry"));
  EXPECT_EQ(on->summaryText(),
            "USAGE STATISTICS\nOff: nothing is collected.\n\n"
            "CRASH REPORTS\nNone so far.\n\n"
            "Sent to: receiver.example");
  writeBytes(collected() / "Kelvadorium-b.crash", "b");
  writeBytes(collected() / "Kelvadorium-a.ips", "a");
  on->setAnalyticsEnabled(true);
  const QString text = on->summaryText();
  // Collected reports are listed by name, so a.ips comes before b.crash.
  EXPECT_TRUE(text.contains("CRASH REPORTS\n• Kelvadorium-a.ips\n• Kelvadorium-b.crash\n\n"));
  // With analytics on, the usage paragraph holds indented JSON instead of the Off line.
  EXPECT_TRUE(text.startsWith("USAGE STATISTICS\n{\n    \"days\": {\n"));
  // The summary ends without a trailing newline.
  EXPECT_FALSE(text.endsWith('\n'));
}

TEST_F(CrashReportsTest, ExportingTwiceRewritesTheSummaryAndKeepsTheCopies) {
  auto telemetry = make(false, true);
  writeBytes(collected() / "Kelvadorium-a.crash", "first");
  ScriptedDialogs dialogs;
  RecordingWorkspace workspace;
  const std::filesystem::path chosen = std::filesystem::path(folder.path().toStdString()) / "out";
  std::filesystem::create_directories(chosen);
  // Two exports to the same folder, then a third answer of nullopt that cancels the dialog.
  dialogs.folderAnswers = {chosen, chosen, std::nullopt};
  QCoro::waitFor(telemetry->exportDiagnostics(dialogs, workspace));
  const std::filesystem::path exported = chosen / "Kelvadorium Diagnostics";
  EXPECT_EQ(names(exported), (std::vector<std::string>{"Kelvadorium-a.crash", "summary.txt"}));
  EXPECT_EQ(workspace.revealed, std::vector<std::filesystem::path>{exported});
  EXPECT_EQ(dialogs.folderAsked[0].prompt, "Save Here");

  writeBytes(collected() / "Kelvadorium-a.crash", "second");
  // The second export rewrites summary.txt to show reports off, but leaves the copy already
  // exported alone, so it still reads "first".
  telemetry->setCrashReportsEnabled(false);
  QCoro::waitFor(telemetry->exportDiagnostics(dialogs, workspace));
  EXPECT_EQ(readText(exported / "Kelvadorium-a.crash"), "first");
  EXPECT_TRUE(readText(exported / "summary.txt").contains("CRASH REPORTS\nOff: nothing"));

  // Cancelled: nothing written, nothing shown.
  std::filesystem::remove_all(exported);
  QCoro::waitFor(telemetry->exportDiagnostics(dialogs, workspace));
  EXPECT_FALSE(std::filesystem::exists(exported));
  // The cancelled export reveals nothing, so only the two earlier reveals are recorded.
  EXPECT_EQ(workspace.revealed.size(), 2u);
}

}  // namespace

}  // namespace telemetry_crash_reports_test
