// Where outputs go and what is left when writing them fails: devices and FIFOs are written to as
// they are, a full folder fails the export with the system's reason and leaves nothing, a killed
// export leaves nothing to mistake for an output, and a committed output is synced to the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli_fixture.h"
#include "cli_test_support.h"

namespace qadb::cli::testing {
namespace {

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDatabase(MixedDatabase(), db);
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  }
  // A database of some megabytes, so that its output does not fit a small folder.
  std::string Big() {
    builder::DatabasePlan desc = MixedDatabase();
    for (int r = 0; r < 60000; ++r)
      desc.records.push_back({{"record " + std::to_string(r), std::to_string(r)}});
    std::string big = dir / "big.qadb";
    MakeDatabase(desc, big);
    return big;
  }
  ScratchDir dir;
  std::string db = dir / "mixed.qadb";
  std::string out = dir / "out";
};

TEST_F(Outputs, ADeviceOrAFifoIsWrittenToNotReplaced) {
  std::string device = out + "/null";  // no extension: CSV unless --format says otherwise
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here";
  Result refused = Qadb({"export", db, "-o", device});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "qadb: " + device + ": already exists (use --force to replace it)\n");
  Result forced = Qadb({"export", db, "-o", device, "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  struct stat info {};
  ASSERT_EQ(stat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device was replaced";
  Result sqlite = Qadb({"export", db, "-o", device, "--force", "--format", "sqlite"});
  EXPECT_EQ(sqlite.status, 1);
  EXPECT_EQ(sqlite.err,
            "qadb: " + device +
                ": is not a regular file (a device or a FIFO); this format can only be written to a file\n");

  // A full device gives the system's reason.
  Result full = Qadb({"export", db, "-o", "/dev/full", "--force", "--format", "csv"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "qadb: /dev/full: write failed: No space left on device\n");

  std::string fifo = out + "/pipe.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    received = all.str();
  });
  Result toFifo = Qadb({"export", db, "--values", "display", "-o", fifo, "--force"});
  reader.join();
  EXPECT_EQ(toFifo.status, 0) << toFifo.err;
  EXPECT_EQ(received, kMixedCsv);
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"null", "pipe.csv"}));
}

// The output folder on a small file system of its own (a private mount namespace, so nothing
// outside the test sees it): every format fails with the reason and leaves the folder empty.
// The database itself as the output, under whatever name: refused before anything is written,
// --force or not, so the database is still there as it was.
TEST_F(Outputs, TheDatabaseItselfIsNeverTheOutput) {
  std::string original = ReadFile(db);
  ASSERT_EQ(symlink(db.c_str(), (dir / "link.csv").c_str()), 0);
  ASSERT_EQ(link(db.c_str(), (dir / "hard.csv").c_str()), 0);
  struct Case {
    const char *what;
    std::string command;
  };
  std::string qadb = "$QADB export ";
  std::vector<Case> cases = {
      {"the same path", qadb + db + " -o " + db + " --format csv --force"},
      {"a symlink to it", qadb + db + " -o " + dir / "link.csv" + " --force"},
      {"a hard link to it", qadb + db + " -o " + dir / "hard.csv" + " --force"},
      {"the symlink as the database", qadb + dir / "link.csv" + " -o " + db + " --format csv --force"},
      {"/proc/self/fd", qadb + "/proc/self/fd/7 -o " + db + " --format sqlite --force 7<" + db},
      {"standard input redirected from it", qadb + "- -o " + db + " --format xlsx --force <" + db},
      {"standard output appended to it", qadb + db + " --format csv >>" + db},
      {"its own folder's output", qadb + dir / "hard.csv" + " -o " + dir.path() + " --format csv --force"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Result result = Program({"/bin/bash", "-c", "QADB=" + std::string(QADB_PATH) + "; " + c.command});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(" is this database itself"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(db), original);
  }
}

// A full disk gives the system's reason however many threads read the database: one, or several
// (a database large enough to be split) whose ranges are written in order.
TEST_F(Outputs, AFullDeviceGivesTheSystemsReasonOnEveryPath) {
  builder::DatabasePlan desc;
  desc.fields = {builder::FieldPlan::Text("text"), builder::FieldPlan::Number("n", 0, false)};
  for (int r = 0; r < 150000; ++r)
    desc.records.push_back({{"record number " + std::to_string(r) + " and more", "1"}});
  std::string large = dir / "large.qadb";
  MakeDatabase(desc, large);
  ASSERT_GT(ReadFile(large).size(), 4u << 20);  // split among the threads
  for (const char *format : {"csv", "tsv", "jsonl"}) {
    for (const char *jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(format) + " -j " + jobs);
      Result toFile =
          Qadb({"export", large, "-o", "/dev/full", "--force", "-q", "--format", format, "-j", jobs});
      EXPECT_EQ(toFile.status, 1);
      EXPECT_EQ(toFile.err, "qadb: /dev/full: write failed: No space left on device\n");
      Result toStdout = Program({"/bin/sh", "-c",
                                 std::string(QADB_PATH) + " export " + large + " -q --format " + format +
                                     " -j " + jobs + " >/dev/full"});
      EXPECT_EQ(toStdout.status, 1);
      EXPECT_EQ(toStdout.err, "qadb: stdout: write failed: No space left on device\n");
    }
  }
}

TEST_F(Outputs, AFullFolderFailsTheExportAndLeavesNothing) {
  std::string big = Big();
  if (Program({"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=256k tmpfs " + out}).status != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  for (const char *name : {"t.csv", "t.xlsx", "t.sqlite"}) {
    SCOPED_TRACE(name);
    std::string target = out + "/" + name;
    std::string script = "mount -t tmpfs -o size=256k tmpfs " + out + " && TMPDIR=" + out + " " + QADB_PATH +
                         " export " + big + " -q -o " + target + "; echo status $?; ls -A " + out;
    Result run = Program({"unshare", "-m", "sh", "-c", script});
    EXPECT_EQ(run.out, "status 1\n") << run.err;
    EXPECT_NE(run.err.find("qadb: " + target + ": "), std::string::npos) << run.err;
    bool saysFull = run.err.find("No space left on device") != std::string::npos ||
                    run.err.find("database or disk is full") != std::string::npos;
    EXPECT_TRUE(saysFull) << run.err;
    EXPECT_EQ(run.err.find("[ERROR]"), std::string::npos) << run.err;
  }
  // A full TMPDIR does not matter: the workbook's temporary files go beside it.
  std::string tmp = dir / "tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
  std::string target = dir / "whole.xlsx";
  std::string script = "mount -t tmpfs -o size=64k tmpfs " + tmp + " && TMPDIR=" + tmp + " " + QADB_PATH +
                       " export " + big + " -q -o " + target;
  Result run = Program({"unshare", "-m", "sh", "-c", script});
  EXPECT_EQ(run.status, 0) << run.err;
  Result zip =
      Program({kPython, "-c",
               "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)", target});
  EXPECT_EQ(zip.status, 0) << zip.err;
}

TEST_F(Outputs, AKilledExportLeavesNothingThatLooksLikeAnOutput) {
  std::string big = Big();
  for (const char *name : {"k.csv", "k.xlsx"}) {
    SCOPED_TRACE(name);
    std::string target = out + "/" + name;
    Process killed = Start({"export", big, "-q", "--buffer-kib", "1", "-o", target});
    // Killed once it has its output open in the output folder.
    bool writing = false;
    std::string fds = "/proc/" + std::to_string(killed.pid()) + "/fd";
    for (int i = 0; i < 20000 && !writing; ++i) {
      std::error_code ignored;
      for (const auto &fd : std::filesystem::directory_iterator(fds, ignored)) {
        writing =
            writing || std::filesystem::read_symlink(fd.path(), ignored).string().rfind(out + "/", 0) == 0;
      }
      if (!writing) usleep(200);
    }
    killed.Signal(SIGKILL);
    EXPECT_TRUE(writing);
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
    std::vector<std::string> left = Listing(out);
    // An unnamed temporary file vanishes with the process; a named one is hidden and marked.
    for (const std::string &entry : left)
      EXPECT_EQ(entry.rfind("." + std::string(name) + ".partial-", 0), 0u) << entry;
    // What a run killed while a library's own temporary file still had its name would leave: the
    // folder that file is made in, named after the output's temporary file.
    std::string stale = out + "/." + name + ".partial-" + std::to_string(killed.pid()) + "-AbCdEf.d";
    ASSERT_EQ(mkdir(stale.c_str(), 0700), 0);
    std::ofstream(stale + "/tmp.lxw") << "x";
    Result again = Qadb({"export", big, "-q", "-o", target});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Listing(out), std::vector<std::string>{name}) << "a later run removes what the killed one left";
    unlink(target.c_str());
  }
}

// Workbooks on several threads at once: each closes (and stamps its time) on its own, all whole.
TEST_F(Outputs, SeveralWorkbooksInParallel) {
  std::vector<std::string> args = {"export", "-q", "-j", "4", "--format", "xlsx", "-o", out};
  for (int i = 0; i < 6; ++i) {
    std::string copy = dir / ("db" + std::to_string(i) + ".qadb");
    MakeDatabase(MixedDatabase(), copy);
    args.push_back(copy);
  }
  Result run = Qadb(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Listing(out).size(), 6u);
  for (const std::string &name : Listing(out)) {
    Result zip = Program({kPython, "-c",
                          "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)",
                          out + "/" + name});
    EXPECT_EQ(zip.status, 0) << name << zip.out << zip.err;
  }
}

// The data reaches the disk before the name points at it, and the name after.
TEST_F(Outputs, ACommittedOutputIsSyncedBeforeAndAfterItsRename) {
  if (Program({"strace", "-V"}).status != 0) GTEST_SKIP() << "no strace";
  for (const char *name : {"s.csv", "s.sqlite"}) {
    SCOPED_TRACE(name);
    std::string target = out + "/" + name;
    for (bool force : {false, true}) {
      // LeakSanitizer cannot run under ptrace: the sanitizer build's qadb runs here without it.
      std::string traced = "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat";
      std::vector<std::string> argv = {
          "strace",  "-f",     "-qq", "-e", traced, "-o", dir / "trace", "-E", "ASAN_OPTIONS=detect_leaks=0",
          QADB_PATH, "export", db,    "-o", target};
      if (force) argv.push_back("--force");
      ASSERT_EQ(Program(argv).status, 0);
      std::string trace = ReadFile(dir / "trace");
      size_t move = trace.find(target + "\"");
      ASSERT_NE(move, std::string::npos) << trace;
      size_t before = trace.rfind("fsync(", move);
      EXPECT_NE(before, std::string::npos) << trace;
      EXPECT_NE(trace.find("fsync(", move), std::string::npos) << trace;
    }
    unlink(target.c_str());
  }
}

}  // namespace
}  // namespace qadb::cli::testing
