// A program that ends while a diagnostic it started still runs: the
// library's exit, or the program's own end, stops the diagnostics' workers
// before the tables they read go. The program is run again and again,
// eight at a time; any crash or sanitizer report ends it with another code
// than 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "plat/process.h"
#include "testsupport/TempRoot.h"

namespace {

std::string WwnText(const HBA_WWN& w) {
  char text[24];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w.wwn[0], w.wwn[1], w.wwn[2], w.wwn[3],
                w.wwn[4], w.wwn[5], w.wwn[6], w.wwn[7]);
  return text;
}

TEST(DiagnosticsAtExit, AProgramEndsCleanlyWhileItsDiagnosticRuns) {
  const simhw::Lab lab = apitest::PrepareHost();
  const std::string port = WwnText(apitest::FcPortWwns(lab).front());
  // 96 runs end through the library's exit; the last eight end straight
  // from main (the exit handler stops the workers then). Each run costs
  // about 0.2 s of CPU for the library's start: more runs make the test
  // outlast its limit on a loaded machine.
  constexpr int kRuns = 104;
  constexpr int kLibraryExits = 96;
  constexpr int kAtOnce = 8;
  for (int first = 0; first < kRuns; first += kAtOnce) {
    std::vector<int> pids;
    for (int i = first; i < first + kAtOnce && i < kRuns; ++i)
      pids.push_back(kvttest::startHelper("api_diag_exit", {port, i < kLibraryExits ? "exit" : "return"}));
    for (size_t i = 0; i < pids.size(); ++i) {
      int code = -1;
      ASSERT_TRUE(plat::waitProcess(pids[i], 60000, &code)) << "run " << first + i;
      ASSERT_EQ(code, 0) << "run " << first + i;
    }
  }
}

}  // namespace
