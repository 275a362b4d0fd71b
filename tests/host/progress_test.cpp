// The progress line: it fits the terminal however narrow, shows the phase a job is in, and is
// cleared when the work ends.
#include "host/output/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace qadb::host {
namespace {

TEST(ProgressLine, FitsEveryWidthAndKeepsThePhaseLongest) {
  for (int columns = 1; columns <= 200; ++columns) {
    std::string line = ProgressLine(columns, 99, 1100000, "closing xlsx");
    SCOPED_TRACE(columns);
    EXPECT_LE(static_cast<int>(line.size()), columns - 1);
    // Wide enough for a bar, the line takes the whole width: the bar grows with the terminal.
    if (!line.empty() && line[0] == '[') {
      EXPECT_EQ(static_cast<int>(line.size()), columns - 1) << line;
    }
    if (columns >= 20) {
      EXPECT_NE(line.find("99%  "), std::string::npos) << line;
      EXPECT_EQ(line.substr(line.size() - 14), "  closing xlsx") << line;
    }
  }
  EXPECT_EQ(ProgressLine(80, 42, 1234567, ""),
            "[" + std::string(22, '#') + std::string(31, '.') + "]  42%  1,234,567 records");
  // Narrower, the record count gives way to the bar, and then the bar to the rest.
  EXPECT_EQ(ProgressLine(40, 100, 5, "committing SQLite"), "[#############] 100%  committing SQLite");
  EXPECT_EQ(ProgressLine(30, 100, 5, "committing SQLite"), "100%  committing SQLite");
  EXPECT_EQ(ProgressLine(50, 50, 1, "finishing"), "[##########...........]  50%  1 record  finishing");
}

TEST(Progress, DrawsThePhaseAndClearsTheLineAtTheEnd) {
  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    Progress::Settings settings;
    settings.out = out;
    settings.quietStart = std::chrono::milliseconds(0);
    settings.columns = 40;
    Progress progress(true, {1000, 1000}, settings);
    progress.Update(0, 1000, 70);
    progress.SetPhase(0, "closing xlsx");
    progress.Update(1, 500, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  std::rewind(out);
  std::string drawn;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) drawn += static_cast<char>(c);
  std::fclose(out);
  EXPECT_NE(drawn.find("\r[#############.....]  75%  closing xlsx\033[K"), std::string::npos) << drawn;
  ASSERT_GE(drawn.size(), 4u);
  EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K");
}

TEST(Progress, NothingShowsForWorkShorterThanAMoment) {
  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    Progress::Settings settings;
    settings.out = out;
    Progress progress(true, {1000}, settings);
    progress.Update(0, 1000, 1);
  }
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
}

}  // namespace
}  // namespace qadb::host
