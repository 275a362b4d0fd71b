// qadb on a terminal: the progress line fits the window, goes on through a workbook's close and
// is cleared by Ctrl-C. The tool runs on a pseudo-terminal, its output going to a pipe nobody
// reads (or to a workbook), so it stays busy until the signal comes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "cli_test_support.h"

namespace qadb::cli::testing {
namespace {

// Reads what the terminal shows until `until` appears (or the end, or the deadline).
void ReadTerminal(int master, std::string &shown, const std::string &until, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline &&
         (until.empty() || shown.find(until) == std::string::npos)) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;  // EIO: the other side is closed
    shown.append(buffer, static_cast<size_t>(n));
  }
}

// A database of two text fields and `records` records, big enough for the line to show.
void MakeBigDatabase(const std::string &path, int records) {
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text("Name"), builder::FieldPlan::Text("Notes")};
  for (int i = 0; i < records; ++i)
    desc.records.push_back({{"name " + std::to_string(i), "notes " + std::to_string(i * 7)}});
  MakeDatabase(desc, path);
}

// qadb with args on a new pseudo-terminal `columns` wide (its stdout on output when given);
// *master is the terminal's other side.
pid_t StartOnTerminal(int columns, const std::vector<std::string> &args, int output, int *master) {
  winsize window{};
  window.ws_row = 24;
  window.ws_col = static_cast<unsigned short>(columns);
  pid_t pid = forkpty(master, nullptr, nullptr, &window);
  if (pid == 0) {
    if (output >= 0) dup2(output, STDOUT_FILENO);
    std::vector<char *> argv = {const_cast<char *>(QADB_PATH)};
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(QADB_PATH, argv.data());
    _exit(127);
  }
  return pid;
}

TEST(Terminal, TheProgressLineFitsTheWindowAndCtrlCClearsIt) {
  ScratchDir dir;
  MakeBigDatabase(dir / "big.qadb", 100000);
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  int master = -1;
  pid_t pid = StartOnTerminal(40, {"export", dir / "big.qadb"}, output[1], &master);
  ASSERT_GE(pid, 0);
  close(output[1]);
  std::string shown;
  ReadTerminal(master, shown, "records", 20);
  ASSERT_NE(shown.find("records"), std::string::npos) << "no progress line: " << shown;
  kill(pid, SIGINT);
  ReadTerminal(master, shown, "", 20);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  close(output[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;

  // Every drawing of the line is narrower than the window; the last thing shown clears it.
  size_t start = 0;
  while ((start = shown.find('\r', start)) != std::string::npos) {
    size_t end = shown.find("\033[K", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start - 1, 39u) << shown.substr(start + 1, end - start - 1);
    start = end;
  }
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
}

// Writing a workbook, the line goes on through the close (the long last step, while the library's
// own messages are sent nowhere) and says so, as wide as the window; Ctrl-C there clears it too.
TEST(Terminal, TheProgressLineGoesOnThroughTheWorkbooksCloseAndCtrlCClearsIt) {
  ScratchDir dir;
  MakeBigDatabase(dir / "big.qadb", 500000);
  int master = -1;
  pid_t pid = StartOnTerminal(100, {"export", dir / "big.qadb", "-o", dir / "big.xlsx"}, -1, &master);
  ASSERT_GE(pid, 0);
  std::string shown;
  ReadTerminal(master, shown, "closing xlsx\033[K", 60);
  ASSERT_NE(shown.find("closing xlsx"), std::string::npos)
      << "the close was not shown: " << shown.substr(0, 300);
  kill(pid, SIGINT);
  ReadTerminal(master, shown, "", 20);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_FALSE(Exists(dir / "big.xlsx"));
  // A line with the bar is as wide as the window allows (99 characters).
  size_t start = shown.find("\r[");
  ASSERT_NE(start, std::string::npos) << shown.substr(0, 300);
  EXPECT_EQ(shown.find("\033[K", start) - start - 1, 99u) << shown.substr(start, 120);
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K")
      << shown.substr(shown.size() - std::min<size_t>(shown.size(), 200));
}

// On a terminal an export that worked says so in one line: records, fields, where to and how long;
// -q says nothing, and -v says it where stderr is no terminal too.
TEST(Terminal, OneLineOnSuccess) {
  ScratchDir dir;
  MakeDatabase(MixedDatabase(), dir / "mixed.qadb");
  auto onTerminal = [&](const char *quiet) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    EXPECT_GE(pid, 0);
    if (pid == 0) {
      execl(QADB_PATH, QADB_PATH, "export", (dir / "mixed.qadb").c_str(), "-o", (dir / "out.jsonl").c_str(),
            "--force", quiet, static_cast<char *>(nullptr));
      _exit(127);
    }
    std::string shown;
    ReadTerminal(master, shown, "", 20);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return shown;
  };
  std::string shown = onTerminal(nullptr);
  std::string line =
      "qadb: " + dir / "mixed.qadb" + ": 2 records of 7 fields written to " + dir / "out.jsonl" + " (";
  EXPECT_EQ(shown.rfind(line, 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 5), " s)\r\n") << shown;
  EXPECT_EQ(onTerminal("-q"), "");
  Result piped = Qadb({"export", dir / "mixed.qadb", "-o", dir / "out.jsonl", "--force"});
  EXPECT_EQ(piped.err, "");
  Result verbose = Qadb({"export", dir / "mixed.qadb", "-o", dir / "out.jsonl", "--force", "--verbose"});
  EXPECT_EQ(verbose.err.rfind("qadb: " + dir / "mixed.qadb" + ": 2 records of 7 fields written to ", 0), 0u)
      << verbose.err;
}

}  // namespace
}  // namespace qadb::cli::testing
