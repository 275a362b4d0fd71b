#include <gtest/gtest.h>

#include "qafilter.h"

TEST(EntryPoints, AllocatesAndFrees) {
  FilterInstance *instance = VwAllocProc();
  ASSERT_NE(instance, nullptr);
  VwFreeProc(instance);
}
