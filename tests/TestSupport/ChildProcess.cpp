/*
 * Starts a program as a child with posix_spawn and waits for it. inheritedEnvironment copies
 * environ without GoogleTest's shard variables. run merges that list with the given entries,
 * builds null-terminated argv and envp arrays of pointers into its local strings, and may queue a
 * change of folder. It then reduces the wait status to an exit code.
 */
#include "TestSupport/ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace ChildProcess {

std::filesystem::path currentExecutable() {
  // On Linux /proc/self/exe links to the running executable; read_symlink throws filesystem_error
  // if it cannot be read.
  return std::filesystem::read_symlink("/proc/self/exe");
}

std::vector<std::string> inheritedEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("GTEST_TOTAL_SHARDS=") || entry.starts_with("GTEST_SHARD_INDEX=")) continue;
    entries.push_back(entry);
  }
  return entries;
}

int run(const std::filesystem::path& program, const std::vector<std::string>& extraEnvironment,
        const std::filesystem::path& workingFolder, std::vector<std::string> arguments) {
  // Entries given replace inherited ones of the same name.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
  std::vector<std::string> entries;
  for (const std::string& entry : inheritedEnvironment()) {
    const bool replaced =
        std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                    [&](const std::string& x) { return nameOf(x) == nameOf(entry); });
    if (!replaced) entries.push_back(entry);
  }
  // Given entries follow the surviving inherited ones, and duplicates within extraEnvironment are
  // all kept.
  entries.insert(entries.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  // envp and argv point into entries, path and arguments, which must outlive posix_spawn;
  // arguments is taken by value, so data() gives writable char*.
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  std::vector<char*> argv{path.data()};
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A failed wait or a child ended by a signal returns -1, the same as a failed spawn.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace ChildProcess
