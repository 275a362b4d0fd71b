/*
 * Runs programs as child processes for the tests and gathers what they leave behind, next to small
 * helpers for files and scratch folders. Qadb and Program both go through Spawn, which blocks
 * until the child ends and returns its status and output. Start returns at once with a Process,
 * which the test signals and then waits for. Every child gets its variables from Environment, so a
 * filter setting in the tester's shell does not reach it.
 */
#include "cli_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char **environ;

namespace qadb::cli::testing {
namespace {

// The pointers borrow the strings' buffers, so the strings must stay alive and unchanged until the
// spawn call returns. The null at the end is how that call finds the end of the list.
std::vector<char *> Pointers(std::vector<std::string> &strings) {
  std::vector<char *> pointers;
  for (std::string &s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Output goes to temporary files rather than pipes, so a large output cannot block the child.
Result Spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string &input,
             bool searchPath) {
  // mkstemp replaces the X's in place, so these must be writable arrays; they then hold the real
  // names for reading and unlinking.
  char outName[] = "/tmp/qadb-run-out-XXXXXX";
  char errName[] = "/tmp/qadb-run-err-XXXXXX";
  char inName[] = "/tmp/qadb-run-in-XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  int inFd = mkstemp(inName);
  if (!input.empty() && write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "cannot write the input";
  }
  // The child's stdin shares this descriptor's offset, which the write left at the end; without
  // the rewind it would read nothing.
  lseek(inFd, 0, SEEK_SET);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inFd, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::vector<char *> args = Pointers(argv);
  std::vector<char *> envp = Pointers(env);
  pid_t pid = 0;
  int spawned = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data())
                           : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  Result run;
  if (spawned == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child ended by SIGINT (2) gives 130, as in a shell. If the spawn failed, status keeps its
    // initial -1.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  close(outFd);
  close(errFd);
  close(inFd);
  run.out = ReadFile(outName);
  run.err = ReadFile(errName);
  unlink(outName);
  unlink(errName);
  unlink(inName);
  return run;
}

std::vector<std::string> Environment(const std::vector<std::string> &extra) {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    // The 12 characters compared include the "=", so a longer name with the same beginning is
    // kept. Entries in extra come afterwards, so a test can still set the filter itself.
    if (std::strncmp(*e, "QADB_FILTER=", 12) != 0) env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace

Result Qadb(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv) {
  std::vector<std::string> argv = {QADB_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, Environment(extraEnv), "", false);
}

Process Start(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {QADB_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = Environment({});
  std::vector<char *> argp = Pointers(argv);
  std::vector<char *> envp = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return Process(pid);
}

void Process::Signal(int signalNumber) { kill(pid_, signalNumber); }

// Blocks until the child ends and reaps it, so call it once, and send no signal afterwards.
int Process::Wait() {
  int wstatus = 0;
  waitpid(pid_, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

Result Program(const std::vector<std::string> &argv, const std::string &input) {
  return Spawn(argv, Environment({}), input, true);
}

// A file that cannot be opened reads as an empty string, with no error.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool Exists(const std::string &path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> Listing(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

ScratchDir::ScratchDir() {
  char name[] = "/tmp/qadb-cli-XXXXXX";
  path_ = mkdtemp(name);
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(path_); }

void MakeDatabase(const builder::DatabasePlan &desc, const std::string &path) {
  builder::WriteDatabase(desc, path);
}

}  // namespace qadb::cli::testing
