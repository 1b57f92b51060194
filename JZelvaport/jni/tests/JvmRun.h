// One VM run of Java cases (Cases.java): -Xcheck:jni, the bridge from the
// staged tree, the fake management library first on LD_LIBRARY_PATH or the
// real one. The run fails on a failed case and on any warning of the
// checks; the whole output is shown then.
#pragma once
#include <string>
#include <vector>

namespace jnitest {

enum class Library { Fake, Real };
enum class ClassPath { Fixtures, ClassSetup };

struct Run {
  int status = -1;
  std::string output;
};

// 'properties': -D settings the cases read (name=value).
Run RunCases(Library library, ClassPath classPath, const std::vector<std::string>& caseClasses,
             const std::vector<std::string>& properties = {});

// GoogleTest assertions on a run: status 0, no warning, every case ok.
void ExpectClean(const Run& run);

}  // namespace jnitest
