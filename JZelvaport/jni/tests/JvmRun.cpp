#include "JvmRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "JvmPaths.h"

namespace jnitest {

namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

Run RunCases(Library library, ClassPath classPath, const std::vector<std::string>& caseClasses,
             const std::vector<std::string>& properties) {
  std::string command;
  if (library == Library::Fake) command += "LD_LIBRARY_PATH=" + Quote(kFakeDir) + " ";
  command += Quote(kJava) + " -Xcheck:jni -Xshare:auto -XX:TieredStopAtLevel=1";
  command += " -Djava.library.path=" + Quote(std::string(kStageCommon) + ":" + kHarnessDir);
  for (const std::string& p : properties) command += " " + Quote("-D" + p);
  command += " -cp " + Quote(classPath == ClassPath::Fixtures ? kFixturesJar : kClassSetupJar) + " Cases";
  for (const std::string& c : caseClasses) command += " " + c;
  command += " 2>&1";
  Run run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

void ExpectClean(const Run& run) {
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("FATAL"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("FAIL "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("failed: 0"), std::string::npos) << run.output;
}

}  // namespace jnitest
