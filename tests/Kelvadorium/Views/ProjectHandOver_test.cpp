// Handing project files to the running copy: server and client in one process, a socket left by
// a crashed copy, a copy that already serves, and a second launch of the real program.
#include "App/ProjectHandOver.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "TestSupport/ChildProcess.h"

namespace project_hand_over_test {

namespace {

using Paths = std::vector<std::filesystem::path>;

// XDG_RUNTIME_DIR points at a fresh temporary folder for each test, so the socket names never
// clash. TearDown puts back the saved value.
class ProjectHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

  static Paths receivedBy(QSignalSpy& spy) {
    // It waits up to 5000 ms, and only if no signal has been recorded yet. On a timeout it returns
    // an empty list, so the comparison fails instead of hanging.
    if (spy.isEmpty() && !spy.wait(5000)) return {};
    return spy.takeFirst().at(0).value<Paths>();
  }

  QTemporaryDir runtime;
  QByteArray saved_;
};

TEST_F(ProjectHandOverTest, TheNameIsPerUserInTheRuntimeFolder) {
  EXPECT_EQ(ProjectHandOver::serverName(), runtime.filePath("kelvadorium-handover"));
  // With the variable empty, the name falls back to the temp folder with the user id added.
  qputenv("XDG_RUNTIME_DIR", "");
  EXPECT_EQ(ProjectHandOver::serverName(),
            QDir::tempPath() + QString("/kelvadorium-handover-%1").arg(getuid()));
}

TEST_F(ProjectHandOverTest, PathsArriveAsSentAndOnlyAbsoluteOnes) {
  ProjectHandOver::Server server;
  ASSERT_TRUE(server.isListening());
  QSignalSpy spy(&server, &ProjectHandOver::Server::received);
  // One name holds a raw 0xE9 byte, which is not valid UTF-8 on its own. It must still arrive byte
  // for byte.
  const Paths sent = {"/roll/Roll 7.kelvadorium", "/roll/caf\xe9.kelvadorium", "/roll/a.nef"};
  ASSERT_TRUE(ProjectHandOver::sendToRunning(sent));
  EXPECT_EQ(receivedBy(spy), sent);

  QByteArray mixed = ProjectHandOver::encode({"/a/x.kelvadorium"});
  // The 21 bytes are 20 characters plus their NUL. This adds a relative entry, and then two empty
  // ones; `decode` must drop all three.
  mixed += QByteArray("relative.kelvadorium\0", 21);
  mixed += QByteArray("\0\0", 2);
  EXPECT_EQ(ProjectHandOver::decode(mixed), Paths{"/a/x.kelvadorium"});
}

TEST_F(ProjectHandOverTest, ASocketLeftByACrashIsReplaced) {
  const QByteArray name = QFile::encodeName(ProjectHandOver::serverName());
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Only the name's bytes are copied. The zeroed address keeps `sun_path` NUL-terminated as long
  // as the name is shorter than that field.
  std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(stale);  // the file stays, nobody listens
  // The file exists but nobody is listening, so sending fails within the short limit given.
  EXPECT_FALSE(ProjectHandOver::sendToRunning({"/a.kelvadorium"}, 200));

  // A new server must still listen even though the dead socket file is there.
  ProjectHandOver::Server server;
  ASSERT_TRUE(server.isListening());
  QSignalSpy spy(&server, &ProjectHandOver::Server::received);
  ASSERT_TRUE(ProjectHandOver::sendToRunning({"/b.kelvadorium"}));
  EXPECT_EQ(receivedBy(spy), Paths{"/b.kelvadorium"});
}

TEST_F(ProjectHandOverTest, ACopyThatServesKeepsTheName) {
  ProjectHandOver::Server first;
  ProjectHandOver::Server second;
  EXPECT_TRUE(first.isListening());
  // The second server finds the name taken and does not listen, so the paths sent below reach the
  // first.
  EXPECT_FALSE(second.isListening());
  QSignalSpy spy(&first, &ProjectHandOver::Server::received);
  ASSERT_TRUE(ProjectHandOver::sendToRunning({"/c.kelvadorium"}));
  EXPECT_EQ(receivedBy(spy), Paths{"/c.kelvadorium"});
}

// The program launched with a project while this process serves: it hands over its paths,
// absolute, and ends with status 0 without opening a window of its own.
TEST_F(ProjectHandOverTest, ASecondLaunchHandsItsProjectToTheRunningCopy) {
  ProjectHandOver::Server server;
  ASSERT_TRUE(server.isListening());
  QSignalSpy spy(&server, &ProjectHandOver::Server::received);
  QTemporaryDir work;
  const std::filesystem::path folder = work.path().toStdString();
  // The arguments mix Qt's `-style fusion`, a relative path through "..", and an unknown `--x`.
  // Only the three files may arrive, made absolute against the working folder with ".." resolved.
  const int status = ChildProcess::run(
      KV_PROGRAM, {"XDG_RUNTIME_DIR=" + runtime.path().toStdString(), "QT_QPA_PLATFORM=offscreen"},
      folder,
      {"-style", "fusion", "frame.nef", "rolls/../Roll 7.kelvadorium", "--x", "b.kelvadorium"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(receivedBy(spy),
            (Paths{folder / "frame.nef", folder / "Roll 7.kelvadorium", folder / "b.kelvadorium"}));
}

}  // namespace

}  // namespace project_hand_over_test
