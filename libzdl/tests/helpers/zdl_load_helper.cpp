// A process that loads the staged driver interface library by name from a
// folder, as the product's programs do, and reports its board count.
//   zdl_load_helper <folder> [<marker>]   with a marker: create it and stay until killed
//   zdl_load_helper <folder> hold <wwpn>  register board 0's RSCNs (the driver event and the
//                                         WMI one of port <wwpn>, 16 hex digits) and end
//                                         without unregistering: the unload releases them
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Wwn {
  uint8_t wwn[8];
};

void onRscn(uint32_t, const uint8_t*, uint32_t) {}
void onSdEvent(uint32_t, Wwn, uint32_t, uint32_t, void*, void*) {}

bool parseWwn(const char* text, Wwn* out) {
  if (std::strlen(text) != 16) return false;
  for (int i = 0; i < 8; ++i) {
    const std::string pair(text + 2 * i, 2);
    out->wwn[i] = static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
  }
  return true;
}

// 0 when both registrations were made.
int holdRscnRegistrations(void* zdl, const char* wwpnText) {
  using RegisterForEvent = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, void (*)(), uint32_t);
  using SdCallback = void (*)(uint32_t, Wwn, uint32_t, uint32_t, void*, void*);
  using SdRegisterForEvent = uint32_t (*)(uint32_t, Wwn, uint32_t, uint32_t, void*, uint32_t*, SdCallback);
  auto driverEvent = reinterpret_cast<RegisterForEvent>(dlsym(zdl, "ZDL_RegisterForEvent"));
  auto sdEvent = reinterpret_cast<SdRegisterForEvent>(dlsym(zdl, "ZDL_SD_RegisterForEvent"));
  Wwn wwpn{};
  if (!driverEvent || !sdEvent || !parseWwn(wwpnText, &wwpn)) return 5;
  constexpr uint32_t kPortRscn = 0x02, kElsCategory = 1, kElsRscn = 32;
  if (driverEvent(0, kPortRscn, 0, 1024, reinterpret_cast<void (*)()>(&onRscn), 0) == 0) return 6;
  static int context;
  uint32_t handle = 0;
  if (sdEvent(0, wwpn, kElsCategory, kElsRscn, &context, &handle, onSdEvent) != 0) return 7;
  std::printf("registered\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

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
  if (argc >= 4 && std::string(argv[2]) == "hold") return holdRscnRegistrations(zdl, argv[3]);
  if (argc >= 3) {
    std::ofstream(argv[2]) << "ready\n";
    for (;;) pause();
  }
  return 0;
}
