// RM_NodaReport: the node-tree report, then its total on standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mgmtcore/rm_api.h"

namespace {

// NODA is not started here: the tree is ROOT's header alone.
TEST(NodaReport, ReportIntoTheFileThenTheTotalOnStandardOutput) {
  char* data = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&data, &size);
  testing::internal::CaptureStdout();
  EXPECT_EQ(RM_NodaReport(0, file), 0u);
  const std::string out = testing::internal::GetCapturedStdout();
  std::fclose(file);
  EXPECT_EQ(std::string(data, size), "\n/ :\n");
  std::free(data);
  EXPECT_EQ(out, "\nTotal nodes: 1\n");
}

TEST(NodaReport, NoFileIsStandardOutput) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(RM_NodaReport(1, nullptr), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n/ :\n\nTotal nodes: 1\n");
}

}  // namespace
