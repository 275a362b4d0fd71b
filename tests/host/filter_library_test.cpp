/*
 * Loads the built filter and two unusable paths through FilterLibrary::Load, then checks which
 * source ChooseFilterPath takes its path from.
 */
#include "host/filter/filter_library.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qadb::host {
namespace {

TEST(FilterLibrary, LoadsTheFilterAndTakesItsRoutineTable) {
  Error error;
  auto library = FilterLibrary::Load(QAFILTER_PATH, &error);
  ASSERT_NE(library, nullptr) << error.detail;
  const FilterRoutines &r = library->routines();
  EXPECT_NE(r.streamOpen, nullptr);
  EXPECT_NE(r.streamReadRecord, nullptr);
  FilterBuild build = library->Build();
  EXPECT_FALSE(build.date.empty());
  EXPECT_FALSE(build.time.empty());
}

TEST(FilterLibrary, RefusesWhatIsNotAFilter) {
  struct Case {
    const char *path;
    const char *says;
  } cases[] = {
      {"/nonexistent/libqafilter.so", "No such file"},
      {BRELIX_PATH, "no VwGetRtns"},  // a shared library, but not a filter
  };
  for (const Case &c : cases) {
    // A fresh Error for each case, so the first message cannot satisfy the second search.
    Error error;
    EXPECT_EQ(FilterLibrary::Load(c.path, &error), nullptr);
    EXPECT_NE(error.detail.find(c.says), std::string::npos) << error.detail;
  }
}

TEST(ChooseFilterPath, OptionThenEnvironmentThenBesideTheExecutable) {
  // A value inherited from the caller's environment would win over the path beside the executable
  // and fail the first check.
  unsetenv("QADB_FILTER");
  std::string beside = ChooseFilterPath("");
  EXPECT_EQ(beside, FilterPathBesideExecutable());
  EXPECT_NE(beside.find(FilterFileName()), std::string::npos);
  setenv("QADB_FILTER", "/from/environment.so", 1);
  EXPECT_EQ(ChooseFilterPath(""), "/from/environment.so");
  // The variable is still set here, which shows that the option outranks it.
  EXPECT_EQ(ChooseFilterPath("/from/option.so"), "/from/option.so");
  // The environment belongs to the whole process: left set, the value would reach later tests.
  unsetenv("QADB_FILTER");
}

}  // namespace
}  // namespace qadb::host
