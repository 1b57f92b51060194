// A process that loads the staged driver interface library by name from a
// folder, as the product's programs do, and reports its board count.
//   zdl_load_helper <folder> [<marker>]   with a marker: create it and stay until killed
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string library = std::string(argv[1]) + "/libzdl.so";
  void* zdl = dlopen(library.c_str(), RTLD_NOW);
  if (!zdl) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  using InitDiagEnv = uint32_t (*)(uint32_t*, uint32_t);
  auto init = reinterpret_cast<InitDiagEnv>(dlsym(zdl, "ZDL_InitDiagEnv"));
  if (!init) return 4;
  std::printf("boards=%u\n", init(nullptr, 256));
  std::fflush(stdout);
  if (argc >= 3) {
    std::ofstream(argv[2]) << "ready\n";
    for (;;) pause();
  }
  return 0;
}
