// The upload against a local server: what the document holds for each switch, when it is due,
// what an accepted answer changes and what a refusal leaves alone; the consent question and the
// effects of switching data off.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QCoreApplication>

#include "Services/Preferences.h"
#include "Services/Telemetry.h"
#include "Services/WallClock.h"
#include "Testing/ScriptedDialogs.h"
#include "Testing/TestHttpServer.h"

namespace telemetry_upload_test {

namespace {

// Fixed UTC moment that every test starts from. The fixture sets the wall clock to it, so the
// expected day keys and stored last-sent strings follow from it.
const QDateTime start(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

// Each test gets a fresh temporary folder, a settable wall clock and a local HTTP server. The
// folder holds both the preferences file and the data folder. The server records every request it
// receives, and Telemetry instances are built from these parts through make.
class TelemetryUploadTest : public ::testing::Test {
 protected:
  // Sets the clock before any Telemetry exists. Creates the crash folder up front so writeCrash
  // can write into it without creating directories itself.
  TelemetryUploadTest() {
    clock.set(start);
    std::filesystem::create_directories(crashFolder());
  }
  std::filesystem::path dataFolder() const {
    return std::filesystem::path(folder.path().toStdString()) / "data";
  }
  std::filesystem::path crashFolder() const {
    return dataFolder() / "Diagnostics" / "CrashReports";
  }
  // Writes both switches into the preferences before constructing, so the new instance reads them
  // at construction. The endpoint is then pointed at the local server; tests that need another
  // target call setEndpoint again afterwards.
  std::unique_ptr<Telemetry> make(bool analytics, bool crashes) {
    preferences.setBool("telemetry.analytics", analytics);
    preferences.setBool("telemetry.crashes", crashes);
    auto telemetry = std::make_unique<Telemetry>(dataFolder(), preferences, clock);
    telemetry->setEndpoint(server.url());
    return telemetry;
  }
  // Writes one report into the folder the upload reads. A failed ASSERT_TRUE here returns from
  // this helper only, not from the calling test.
  void writeCrash(const std::string& name, const QByteArray& bytes) const {
    QFile file(QString::fromStdString((crashFolder() / name).string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // Starts an upload when due and waits until it is over; false when nothing was sent.
  bool upload(Telemetry& telemetry) {
    // Set only by the uploadFinished signal, so true means an upload started and ended, whatever
    // the server answered.
    bool sent = false;
    // The connection captures this stack frame's flag, so it is dropped before returning. Without
    // that, later uploads on the same instance would write to a dead frame.
    const QMetaObject::Connection finished =
        QObject::connect(&telemetry, &Telemetry::uploadFinished, [&] { sent = true; });
    telemetry.sendIfDue();
    // Pumps the event loop for up to ten seconds, in slices of at most 20 ms, while the request is
    // out. If the deadline passes, the EXPECT below reports the upload still in flight.
    QDeadlineTimer deadline(10000);
    while (telemetry.uploadInFlight() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    QObject::disconnect(finished);
    EXPECT_FALSE(telemetry.uploadInFlight());
    return sent;
  }
  // Parses the body of the newest recorded request, so it needs at least one recorded request.
  QJsonObject lastDocument() const {
    return QJsonDocument::fromJson(server.requests.back().body).object();
  }
  // Returns the marker "absent" when the file cannot be opened, so tests can tell a deleted file
  // from one holding an empty object.
  QByteArray usageText() const {
    QFile file(QString::fromStdString((dataFolder() / "Diagnostics" / "usage.json").string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("absent");
  }
  // Uses the error_code overloads, so a missing crash folder counts as zero instead of throwing.
  size_t crashFileCount() const {
    size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(crashFolder(), error), end; !error && it != end;
         it.increment(error)) {
      ++count;
    }
    return count;
  }

  // Declared first because members are built in declaration order. The folder therefore exists
  // before preferences takes a path inside it, and it is destroyed last.
  QTemporaryDir folder;
  Preferences preferences{folder.filePath("Kelvadorium.conf")};
  WallClock clock;
  TestHttpServer server;
};

TEST_F(TelemetryUploadTest, TheDocumentForEachSwitchSetting) {
  struct Case {
    bool analytics, crashes;
    bool sent;
    QStringList keys;
  };
  // Both switches off sends nothing, statistics alone send usage only, and crash reports add the
  // reports and the environment. QJsonObject::keys() returns sorted keys, so each expected list is
  // alphabetical.
  const Case cases[] = {
      {false, false, false, {}},
      {true, false, true, {"usage"}},
      {false, true, true, {"crashes", "environment"}},
      {true, true, true, {"crashes", "environment", "usage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.analytics << c.crashes);
    // Each round starts as if nothing was ever sent. Removing the last-sent key makes the upload
    // due at once, and removing usage.json keeps earlier rounds' counts out.
    preferences.remove("telemetry.lastSent");
    std::filesystem::remove(dataFolder() / "Diagnostics" / "usage.json");
    // Written every round because an accepted upload deletes the files it sent. The document is
    // expected to list the -0 file before the -1 file, the reverse of the order written.
    writeCrash("Kelvadorium-1.crash", "first report");
    writeCrash("Kelvadorium-0.crash", "zeroth report");
    auto telemetry = make(c.analytics, c.crashes);
    telemetry->record("launch");
    // Taken before the upload so the count check holds however many requests earlier rounds made.
    const qsizetype before = server.requests.size();
    EXPECT_EQ(upload(*telemetry), c.sent);
    ASSERT_EQ(server.requests.size(), before + (c.sent ? 1 : 0));
    if (!c.sent) continue;
    const TestHttpServer::Request& request = server.requests.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/telemetry");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_FALSE(request.body.contains('\n')) << "compact JSON";
    const QJsonObject document = lastDocument();
    EXPECT_EQ(document.keys(), c.keys);
    if (c.crashes) {
      EXPECT_EQ(document["crashes"].toArray(), QJsonArray({"zeroth report", "first report"}));
      EXPECT_EQ(document["environment"].toObject().keys(),
                QStringList({"app", "linux", "processor"}));
    }
    if (c.analytics) {
      const QJsonObject usage = document["usage"].toObject();
      // The id is checked only by its length of 36 and by being all upper case.
      EXPECT_EQ(usage["id"].toString().size(), 36);
      EXPECT_EQ(usage["id"].toString(), usage["id"].toString().toUpper());
      // Usage is grouped by the day key of the start moment, then by event name; the one record
      // call gives 1.
      EXPECT_EQ(usage["days"].toObject()["2026-03-10"].toObject()["launch"].toInt(), 1);
    }
  }
}

// One day is 86'400 seconds and seven days 604'800; one second short of each mark is not due, and
// the mark itself is. A waiting report shortens the wait to one day, while without reports the
// wait is seven days from the last accepted upload.
TEST_F(TelemetryUploadTest, DueAtOnceThenAfterOneDayWithReportsAndSevenWithout) {
  auto telemetry = make(true, true);
  telemetry->record("launch");
  ASSERT_TRUE(upload(*telemetry));  // nothing sent before: due at once
  // The stored last-sent moment is the clock's time at the accepted upload.
  EXPECT_EQ(telemetry->lastSentDate(), start);

  clock.set(start.addSecs(86'399));
  writeCrash("Kelvadorium-a.crash", "report");
  EXPECT_FALSE(upload(*telemetry));
  clock.set(start.addSecs(86'400));
  EXPECT_TRUE(upload(*telemetry));
  // The accepted upload deleted the report it carried, so the next wait is the seven-day one.
  EXPECT_EQ(crashFileCount(), 0u);

  const QDateTime sent = start.addSecs(86'400);
  clock.set(sent.addSecs(604'799));
  EXPECT_FALSE(upload(*telemetry));
  clock.set(sent.addSecs(604'800));
  EXPECT_TRUE(upload(*telemetry));
  EXPECT_EQ(server.requests.size(), 3);
}

TEST_F(TelemetryUploadTest, AnAcceptedUploadKeepsOnlyTodayAndDeletesEveryFileSent) {
  auto telemetry = make(true, true);
  // Counts land on three consecutive days, and the clock ends on the third.
  for (int day = 0; day < 3; ++day) {
    clock.set(start.addDays(day));
    telemetry->record("launch");
  }
  writeCrash("Kelvadorium-a.crash", "readable");
  // Bytes that are not valid UTF-8: the file is left out of the document, yet deleted with the
  // others once the upload is accepted.
  writeCrash("Kelvadorium-b.crash", QByteArray("\xff\xfe not text", 11));
  ASSERT_TRUE(upload(*telemetry));
  EXPECT_EQ(lastDocument()["crashes"].toArray(), QJsonArray({"readable"}));
  EXPECT_EQ(lastDocument()["usage"].toObject()["days"].toObject().size(), 3);
  EXPECT_EQ(crashFileCount(), 0u) << "the unreadable file goes too";
  // Only the current day's counts remain on disk after acceptance, so the days just sent are not
  // sent again.
  EXPECT_EQ(usageText(), R"({"2026-03-12":{"launch":1}})");
  EXPECT_EQ(telemetry->counts().size(), 1u);
  // The stored moment is the time of the accepted upload, two days after start, in UTC with
  // milliseconds.
  EXPECT_EQ(preferences.stringValue("telemetry.lastSent", {}), "2026-03-12T12:00:00.000Z");

  // A later day with nothing counted today: the counts end empty.
  clock.set(start.addDays(20));
  // Twenty days on the upload is due again. Trimming to today leaves an empty object in the file
  // rather than removing the file.
  ASSERT_TRUE(upload(*telemetry));
  EXPECT_EQ(usageText(), "{}");
}

TEST_F(TelemetryUploadTest, ARefusalOrAFailureChangesNothing) {
  auto telemetry = make(true, true);
  telemetry->record("launch");
  writeCrash("Kelvadorium-a.crash", "report");
  const QByteArray usage = usageText();
  // Every answer alike, as the network layer may try a closed connection again.
  for (const int answer : {500, 404, 0, -1}) {
    // Each answer in the list counts as a failure. upload() still reports that the upload ended,
    // but the date stays unset, the report stays and usage.json is unchanged byte for byte.
    server.otherwise = answer;
    ASSERT_TRUE(upload(*telemetry)) << answer;
    EXPECT_FALSE(telemetry->lastSentDate()) << answer;
    EXPECT_EQ(crashFileCount(), 1u) << answer;
    EXPECT_EQ(usageText(), usage) << answer;
  }
  // Back to accepting, so the only failure below is the unreachable endpoint.
  server.otherwise = 200;
  {
    // A server that lives only in this block. Its URL is still well formed, but nothing listens
    // there once the server is destroyed.
    TestHttpServer gone;
    telemetry->setEndpoint(gone.url());
  }  // nothing listens there any more: the connection is refused
  ASSERT_TRUE(upload(*telemetry));
  EXPECT_FALSE(telemetry->lastSentDate());
  EXPECT_EQ(crashFileCount(), 1u);
  // The same data goes again at the next chance.
  telemetry->setEndpoint(server.url());
  // The retry to the live server carries the kept report and, once accepted, deletes it.
  ASSERT_TRUE(upload(*telemetry));
  EXPECT_EQ(lastDocument()["crashes"].toArray(), QJsonArray({"report"}));
  EXPECT_EQ(crashFileCount(), 0u);
}

// Three cases send and store nothing. The first has no reports with statistics off, the second has
// only a non-UTF-8 report, which again leaves the document empty, and the third has statistics on
// but an empty endpoint.
TEST_F(TelemetryUploadTest, NothingToSayOrNowhereToSayItSendsNothing) {
  auto telemetry = make(false, true);  // no reports, statistics off: an empty document
  EXPECT_FALSE(upload(*telemetry));
  writeCrash("Kelvadorium-a.crash", QByteArray("\xc3\x28", 2));  // only a non-UTF-8 file
  EXPECT_FALSE(upload(*telemetry));
  telemetry->setAnalyticsEnabled(true);
  // Statistics are switched on just before this, so the document is no longer empty and the empty
  // endpoint alone stops the upload.
  telemetry->setEndpoint(QUrl());
  EXPECT_FALSE(upload(*telemetry));
  EXPECT_TRUE(server.requests.isEmpty());
  // No upload was accepted, so the last-sent key was never written.
  EXPECT_FALSE(preferences.contains("telemetry.lastSent"));
}

// A stored date that is no date, or one still to come, cannot hold uploads back: the upload is
// due at once and the accepted answer stores a good date.
TEST_F(TelemetryUploadTest, ADamagedLastSentDateLetsTheUploadGoAndIsRepaired) {
  // Crash reports are off, so each document carries usage only and whether it is due depends only
  // on the stored date.
  auto telemetry = make(true, false);
  telemetry->record("launch");
  // Covers text that is no date, an empty string, a day that does not exist, an hour out of range
  // and a moment after the clock. Each one counts as no valid earlier upload.
  for (const char* damaged :
       {"garbage", "", "2026-02-30T12:00:00.000Z", "2026-03-10T25:00:00Z", "2031-01-01T00:00:00Z"}) {
    SCOPED_TRACE(damaged);
    preferences.setString("telemetry.lastSent", damaged);
    ASSERT_TRUE(upload(*telemetry));
    // The clock never moves, so each repair stores the same start moment; the next round's damaged
    // value then overwrites it.
    EXPECT_EQ(preferences.stringValue("telemetry.lastSent", {}), "2026-03-10T12:00:00.000Z");
    EXPECT_EQ(telemetry->lastSentDate(), start);
  }
  EXPECT_EQ(server.requests.size(), 5);
}

// The launch step: collect, count, upload. The collection runs on a worker, yet the upload
// waits for it and carries the report it copied.
TEST_F(TelemetryUploadTest, TheLaunchStepsUploadCarriesTheReportJustCollected) {
  auto telemetry = make(true, true);
  preferences.setString("telemetry.lastCrashCheck",
                        start.addSecs(-3600).toString(Qt::ISODateWithMs));
  // The report is written in the folder rawCrashFolder derives from the data folder, not in
  // crashFolder(). It can therefore reach the document only through collection.
  const std::filesystem::path raw = Telemetry::rawCrashFolder(dataFolder());
  std::filesystem::create_directories(raw);
  {
    QFile file(QString::fromStdString((raw / "Kelvadorium-1.crash").string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("fresh report");
  }
  // Collection returns before its worker is done, and sendIfDue is called right after. The
  // document still carries the fresh report, which shows the upload waits for the collection.
  telemetry->collectCrashReports();
  telemetry->record("launch");
  telemetry->sendIfDue();
  QDeadlineTimer deadline(10000);
  // Waits on all three conditions because, while collection runs, no upload may be in flight yet.
  // Checking uploadInFlight alone could end the loop before any request exists.
  while ((telemetry->collectingCrashReports() || telemetry->uploadInFlight() ||
          server.requests.isEmpty()) &&
         !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  ASSERT_EQ(server.requests.size(), 1);
  EXPECT_EQ(lastDocument()["crashes"].toArray(), QJsonArray({"fresh report"}));
  EXPECT_EQ(lastDocument()["usage"].toObject()["days"].toObject()["2026-03-10"].toObject()["launch"],
            1);
}

TEST_F(TelemetryUploadTest, AnUploadInFlightIsNotStartedTwice) {
  auto telemetry = make(true, false);
  // Nothing is counted, yet with statistics on an upload starts right away and is still in flight
  // when sendIfDue returns.
  telemetry->sendIfDue();
  ASSERT_TRUE(telemetry->uploadInFlight());
  // A second call while the first request is out must not start another.
  telemetry->sendIfDue();
  while (telemetry->uploadInFlight()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(TelemetryUploadTest, TheRequestWaitsSixtySeconds) {
  const QNetworkRequest request = Telemetry::uploadRequest(server.url());
  // 60'000 ms is the sixty seconds of the test name.
  EXPECT_EQ(request.transferTimeout(), 60'000);
  EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute,
                              QNetworkRequest::PreferNetwork),
            QNetworkRequest::PreferNetwork);
}

TEST_F(TelemetryUploadTest, SwitchingOffDeletesWhatWasKeptAndOnAgainGivesANewID) {
  auto telemetry = make(true, true);
  telemetry->record("launch");
  writeCrash("Kelvadorium-a.crash", "report");
  // The id stays the same when read a second time.
  const QString firstID = telemetry->anonymousID();
  EXPECT_EQ(telemetry->anonymousID(), firstID);

  telemetry->setAnalyticsEnabled(true);  // unchanged: only stored
  EXPECT_EQ(telemetry->anonymousID(), firstID);
  // Switching statistics off clears the counts in memory, deletes usage.json, removes the stored
  // id and stores the switch as false. The boolValue default of true makes sure false was really
  // written.
  telemetry->setAnalyticsEnabled(false);
  EXPECT_TRUE(telemetry->counts().empty());
  EXPECT_EQ(usageText(), "absent");
  EXPECT_FALSE(preferences.contains("telemetry.id"));
  EXPECT_FALSE(preferences.boolValue("telemetry.analytics", true));
  // Switched back on, the next document carries an id different from the first.
  telemetry->setAnalyticsEnabled(true);
  telemetry->record("launch");
  ASSERT_TRUE(upload(*telemetry));
  EXPECT_NE(lastDocument()["usage"].toObject()["id"].toString(), firstID);

  // Switching crash reports off removes the whole crash folder, while the last-sent date stays
  // stored.
  telemetry->setCrashReportsEnabled(false);
  EXPECT_FALSE(std::filesystem::exists(crashFolder()));
  EXPECT_FALSE(preferences.boolValue("telemetry.crashes", true));
  EXPECT_TRUE(preferences.contains("telemetry.lastSent"));
}

TEST_F(TelemetryUploadTest, TheConsentQuestionIsAskedOnceWhateverTheAnswer) {
  struct Case {
    int answer;
    bool analytics, crashes;
  };
  // Answer index 0 shares both, 1 shares crash reports only and 2 shares nothing, matching the
  // button order checked below.
  for (const Case c : {Case{0, true, true}, Case{1, false, true}, Case{2, false, false}}) {
    SCOPED_TRACE(c.answer);
    // Clearing the asked marker makes each round a first session; both switches start off.
    preferences.remove("telemetry.asked");
    auto telemetry = make(false, false);
    // Scripted dialogs record every alert asked and answer from the queued list.
    ScriptedDialogs dialogs;
    dialogs.alertAnswers = {c.answer};
    // waitFor runs the coroutine to completion here before the checks.
    QCoro::waitFor(telemetry->askConsentOnce(dialogs));
    ASSERT_EQ(dialogs.alertsAsked.size(), 1u);
    EXPECT_EQ(dialogs.alertsAsked[0].title, "Help improve Kelvadorium?");
    EXPECT_EQ(dialogs.alertsAsked[0].buttons,
              QStringList({"Share Statistics and Crash Reports", "Only Crash Reports",
                           "Don't Share"}));
    EXPECT_EQ(dialogs.alertsAsked[0].defaultButton, 2) << "Return shares nothing";
    EXPECT_EQ(telemetry->analyticsEnabled(), c.analytics);
    EXPECT_EQ(telemetry->crashReportsEnabled(), c.crashes);
    // A new session never asks again.
    auto next = make(telemetry->analyticsEnabled(), telemetry->crashReportsEnabled());
    QCoro::waitFor(next->askConsentOnce(dialogs));
    EXPECT_EQ(dialogs.alertsAsked.size(), 1u);
  }
}

}  // namespace

}  // namespace telemetry_upload_test
