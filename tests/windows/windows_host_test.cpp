// The Windows pieces of the host, run under Wine: UTF-8 to and from the wide-character calls, the
// system's errors in the Linux build's words, and AtomicOutput's rules where only Windows can show
// them (a name with non-ASCII characters, a target made by someone else while the output was written).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/platform/atomic_output.h"
#include "host/platform/windows_text.h"

namespace qadb::host {
namespace {

TEST(WindowsText, WidensAndNarrowsUtf8) {
  // Between them the names hold UTF-8 sequences of one to four bytes; the four-byte one becomes a
  // surrogate pair in UTF-16.
  const std::string names[] = {"plain.qadb", "Zo\xC3\xAB.qadb", "\xE2\x82\xAC and \xF0\x9F\x98\x80", ""};
  for (const std::string &name : names) EXPECT_EQ(Narrow(Widen(name)), name);
  // The round trip alone would also pass if both directions were wrong in matching ways, so this
  // pins the wide side: the bytes C3 AB become the single unit 00EB.
  EXPECT_EQ(Widen("Zo\xC3\xAB"), std::wstring(L"Zo\u00EB"));
}

TEST(WindowsText, SaysWhatLinuxSaysForTheSameFault) {
  struct Case {
    DWORD code;
    const char *text;
  };
  const Case cases[] = {{ERROR_ACCESS_DENIED, "Permission denied"},
                        {ERROR_FILE_NOT_FOUND, "No such file or directory"},
                        {ERROR_DISK_FULL, "No space left on device"},
                        {ERROR_WRITE_PROTECT, "Read-only file system"}};
  for (const Case &c : cases) EXPECT_EQ(WindowsErrorText(c.code), c.text) << c.code;
  EXPECT_FALSE(WindowsErrorText(ERROR_INVALID_FUNCTION).empty());  // the system's own words
}

// A folder of its own under the Wine prefix's temporary folder, removed at the end.
class AtomicOutputTest : public ::testing::Test {
 protected:
  // The process id keeps runs going on at the same time apart. GetTempPathW ends its path with a
  // backslash, so none is added here. CreateDirectoryW fails on an existing folder, so each test
  // starts with an empty one and relies on TearDown having removed the last.
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    folder_ = Narrow(temp) + "qadb-atomic-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(Widen(folder_).c_str(), nullptr));
  }
  // RemoveDirectoryW takes only an empty folder, so the files go first. The outputs are locals of
  // the test bodies and are already destroyed by now.
  void TearDown() override {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Widen(folder_ + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") DeleteFileW((Widen(folder_ + "\\") + name).c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(Widen(folder_).c_str());
  }
  // Counts every name but the two dot entries, so a leftover partial file counts as well as a
  // finished target.
  int Entries() const {
    int n = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Widen(folder_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") ++n;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return n;
  }
  std::string folder_;
};

TEST_F(AtomicOutputTest, AppearsWholeUnderItsUnicodeNameOrNotAtAll) {
  std::string target = folder_ + "\\Zo\xC3\xAB.csv";
  {
    // Leaves its scope without Commit, so the destructor has to remove what was written.
    AtomicOutput abandoned;
    Error error;
    ASSERT_TRUE(abandoned.Create(target, false, &error)) << error.detail;
    std::fputs("half", abandoned.file());
  }
  EXPECT_EQ(Entries(), 0);  // given up: nothing left

  AtomicOutput output;
  Error error;
  ASSERT_TRUE(output.Create(target, false, &error)) << error.detail;
  // Until Commit the target's own name must stay unused, although the output is already open for
  // writing.
  EXPECT_FALSE(PathExists(target));
  std::fputs("a,b\n", output.file());
  ASSERT_TRUE(output.Commit(&error)) << error.detail;
  EXPECT_TRUE(PathExists(target));
  EXPECT_EQ(Entries(), 1);

  AtomicOutput again;
  // Without force, an existing target is refused at Create, before anything is written.
  EXPECT_FALSE(again.Create(target, false, &error));
  EXPECT_EQ(error.kind, ErrorKind::kExists);
}

TEST_F(AtomicOutputTest, KeepsATargetSomeoneElseMadeMeanwhile) {
  std::string target = folder_ + "\\out.csv";
  AtomicOutput output;
  Error error;
  // Create has to come before the rival file: with the target still absent it succeeds, which
  // leaves Commit as the step that must notice the newcomer.
  ASSERT_TRUE(output.Create(target, false, &error)) << error.detail;
  std::fputs("ours", output.file());
  HANDLE theirs = CreateFileW(Widen(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
  // Closed before Commit, so that the refusal comes from the file being there and not from a
  // handle that shares nothing.
  CloseHandle(theirs);
  EXPECT_FALSE(output.Commit(&error));
  EXPECT_EQ(error.kind, ErrorKind::kExists);
}

TEST_F(AtomicOutputTest, RemovesWhatARunThatIsGoneLeftBehind) {
  std::string target = folder_ + "\\out.csv";
  // Process ids are multiples of four: 4294967292 belongs to none.
  std::string stale = folder_ + "\\.out.csv.partial-4294967292-abcdef";
  // Same name pattern as the stale file, but with the id of a running process, so only the id
  // tells the two apart.
  std::string live = folder_ + "\\.out.csv.partial-" + std::to_string(GetCurrentProcessId()) + "-abcdef";
  for (const std::string &path : {stale, live}) {
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  AtomicOutput output;
  Error error;
  // Creating an output for the same target is what clears the stale file; no Commit is needed.
  ASSERT_TRUE(output.Create(target, false, &error)) << error.detail;
  EXPECT_FALSE(PathExists(stale));
  EXPECT_TRUE(PathExists(live));  // this process is running
}

TEST_F(AtomicOutputTest, ReplacesWithForce) {
  std::string target = folder_ + "\\out.csv";
  // The first round finds no target and the second finds the one just committed, so force is tried
  // both ways.
  for (const char *text : {"first", "second"}) {
    AtomicOutput output;
    Error error;
    ASSERT_TRUE(output.Create(target, true, &error)) << error.detail;
    std::fputs(text, output.file());
    ASSERT_TRUE(output.Commit(&error)) << error.detail;
  }
  std::FILE *in = _wfopen(Widen(target).c_str(), L"rb");
  ASSERT_NE(in, nullptr);
  char buffer[16] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer, in);
  std::fclose(in);
  EXPECT_EQ(std::string(buffer, n), "second");
  // One entry means the replacement left neither a partial file nor the older copy beside the
  // target.
  EXPECT_EQ(Entries(), 1);
}

}  // namespace
}  // namespace qadb::host
