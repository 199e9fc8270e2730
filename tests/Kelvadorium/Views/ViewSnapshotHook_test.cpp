// The program's snapshot hook, run as a process without any display: the PNG it writes, that it
// runs before the self-test, and the status that tells a build script when nothing was written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QProcessEnvironment>
#include <fstream>

#include "TestSupport/ScanFixtures.h"
#include "TestSupport/TempDir.h"

namespace view_snapshot_hook_test {

namespace {

struct ProgramRun {
  int status = -1;
  QString output;
  QString errors;
};

// The program with only the given variables added to an environment without any display.
ProgramRun runProgram(const std::vector<std::pair<QString, QString>>& variables) {
  // The three variables that could point the program at a display or force a platform are removed,
  // so every run starts headless, whatever the caller's shell has set.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(name);
  }
  // Test variables are inserted after the removal, so a test could set one of those three names
  // back if it needed to.
  for (const auto& [name, value] : variables) environment.insert(name, value);
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(KV_PROGRAM, {});
  ProgramRun run;
  // After 30 seconds the process is killed and waited for, so none outlives the test. The run
  // comes back with status -1 and empty output, which fails any test that expects 0 or 1.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  // A crash has no meaningful exit code, so it is reported as -1 like a timeout.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.output = QString::fromUtf8(process.readAllStandardOutput());
  run.errors = QString::fromUtf8(process.readAllStandardError());
  return run;
}

TEST(ViewSnapshotHook, WritesTheAboutWindowAtTwiceItsSize) {
  TempDir dir;
  const QString png = QString::fromStdString((dir / "about.png").string());
  const ProgramRun run = runProgram({{"KV_RENDER_ABOUT", png}});
  EXPECT_EQ(run.status, 0) << run.errors.toStdString();
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  // At twice its size the window is exactly 960 pixels wide. Only a lower bound is checked on the
  // height, more than twice 300.
  EXPECT_EQ(image.width(), 960);
  EXPECT_GT(image.height(), 2 * 300);
  // The expected background comes from this test process's own palette, so the test and the
  // program must resolve the same palette. Comparing rgb() leaves alpha out.
  const QColor window = QApplication::palette().color(QPalette::Window);
  for (const QPoint corner :
       {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
        QPoint(image.width() - 1, image.height() - 1)}) {
    EXPECT_EQ(image.pixelColor(corner).rgb(), window.rgb()) << corner.x() << "," << corner.y();
  }
  // Not only the background: the window's text and icon are there.
  int others = 0;
  // Every fourth pixel is sampled in each direction, which gives 240 samples per row at 960 wide.
  // More than 500 samples off the background means real content, not a few stray pixels at the
  // edges.
  for (int y = 0; y < image.height(); y += 4) {
    for (int x = 0; x < image.width(); x += 4)
      others += image.pixelColor(x, y).rgb() != window.rgb();
  }
  EXPECT_GT(others, 500);
}

TEST(ViewSnapshotHook, RunsBeforeTheSelfTestWhichThenNeverRuns) {
  TempDir dir;
  ScanFixtures::Negative negative;
  negative.width = 300;
  negative.height = 200;
  // A small 300×200 negative is enough, since the export is expected never to run.
  ScanFixtures::writeNegativeDng(dir / "neg.dng", negative);
  std::filesystem::create_directories(dir / "out");
  const QString png = QString::fromStdString((dir / "about.png").string());
  const ProgramRun run =
      runProgram({{"KV_RENDER_ABOUT", png},
                  {"KV_SELFTEST_EXPORT", QString::fromStdString((dir / "neg.dng").string() + "|" +
                                                                (dir / "out").string())}});
  // The program still exits 0 and prints nothing on standard output, and the empty out folder
  // shows the export never began.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_FALSE(QImage(png).isNull());
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST(ViewSnapshotHook, NothingWrittenEndsWithStatusOne) {
  TempDir dir;
  // A regular file, so that "a file/about.png" has a file where its folder should be.
  std::ofstream(dir / "a file") << "not a folder";
  // Four paths that cannot take a PNG: the empty path, a missing folder, a path under a regular
  // file, and the temporary folder itself.
  for (const std::filesystem::path& path :
       {std::filesystem::path(), dir / "no such folder" / "about.png", dir / "a file" / "about.png",
        dir.path()}) {
    const ProgramRun run = runProgram({{"KV_RENDER_ABOUT", QString::fromStdString(path.string())}});
    EXPECT_EQ(run.status, 1) << path;
    // The failure is exactly one line on standard error, starting with the fixed prefix. Standard
    // output stays empty, so a build script can tell the two apart.
    EXPECT_TRUE(run.errors.startsWith("snapshot: could not write")) << run.errors.toStdString();
    EXPECT_EQ(run.errors.count('\n'), 1) << run.errors.toStdString();
    EXPECT_EQ(run.output, "");
    // The empty path and the folder itself are skipped, since the folder exists in its own right.
    // Every other path must have no partial file left behind.
    if (!path.empty() && path != dir.path()) {
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
  }
}

}  // namespace

}  // namespace view_snapshot_hook_test
