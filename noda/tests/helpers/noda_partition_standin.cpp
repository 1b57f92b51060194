// Stands in for the host's disk-partitioning tool in the disk rescan
// tests: appends its arguments and the content of the script it is given
// ("/s <script>") to the file NODA_STANDIN_RECORD names, and exits with
// NODA_STANDIN_EXIT (default 0). Record: "args:" and the arguments joined
// by blanks, a line feed, then the script's bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("NODA_STANDIN_RECORD");
  const char* code = std::getenv("NODA_STANDIN_EXIT");
  if (!record) return 2;
  std::string args, script;
  for (int i = 1; i < argc; ++i) args += (i > 1 ? " " : "") + std::string(argv[i]);
  if (argc == 3 && std::string(argv[1]) == "/s") {
    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    script = content.str();
  }
  std::ofstream out(record, std::ios::binary | std::ios::app);
  out << "args:" << args << "\n" << script;
  return code ? std::atoi(code) : 0;
}
