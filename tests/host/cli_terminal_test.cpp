// qadb on a terminal: the progress line fits a narrow window and is cleared by Ctrl-C. The tool
// runs on a pseudo-terminal 40 columns wide, its output going to a pipe nobody reads, so it
// stays busy until the signal comes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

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

TEST(Terminal, TheProgressLineFitsTheWindowAndCtrlCClearsIt) {
  ScratchDir dir;
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text("Name"), builder::FieldPlan::Text("Notes")};
  for (int i = 0; i < 100000; ++i) desc.records.push_back({{"name " + std::to_string(i), "some notes"}});
  MakeDatabase(desc, dir / "big.qadb");

  int output[2];
  ASSERT_EQ(pipe(output), 0);
  winsize window{};
  window.ws_row = 24;
  window.ws_col = 40;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &window);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    execl(QADB_PATH, QADB_PATH, "export", (dir / "big.qadb").c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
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

}  // namespace
}  // namespace qadb::cli::testing
