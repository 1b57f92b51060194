// What a run of the staged kvtroot program left: the tests of kvtroot share it.
#pragma once
#include <string>

namespace kvtroottest {

struct KvtrootRun {
  int code = -1;
  std::string out;  // standard output and error
};

}  // namespace kvtroottest
