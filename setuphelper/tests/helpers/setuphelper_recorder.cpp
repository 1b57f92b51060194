// A program the installer actions run in the tests: it appends its words
// (after its name) and its current folder, one line each run, to the file
// KVT_RECORDER_LOG names.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  const char* log = std::getenv("KVT_RECORDER_LOG");
  if (!log) return 3;
  std::ofstream out(log, std::ios::app);
  for (int i = 1; i < argc; ++i) out << (i > 1 ? " " : "") << argv[i];
  out << " | " << std::filesystem::current_path().string() << "\n";
  return 7;  // an exit code no action looks at
}
