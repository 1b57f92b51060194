// A launcher process of the tests: svmanager_vm <archive> <program file>
// <command line>; prints "result <n>" (Linux cuts the exit code to 8 bits).
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/Archives.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const struct {
    const char* name;
    const svm::Archive* archive;
  } kArchives[] = {{"product", &svm::kProductArchive}, {"record", &svm::kRecordArchive},
                   {"noclass", &svm::kNoClassArchive}, {"throws", &svm::kThrowsArchive}, {"none", nullptr}};
  const svm::Archive* archive = nullptr;
  for (const auto& row : kArchives)
    if (std::strcmp(argv[1], row.name) == 0) archive = row.archive;
  const int rc = svm::RunLauncher(argv[3], {argv[2], archive});
  std::printf("result %d\n", rc);
  std::fflush(stdout);
  return 0;
}
