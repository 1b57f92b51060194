// A second process on the test's root: changes or checks the simulated host.
//   simhw_helper set-symbolic <scsiPort> <name>
//   simhw_helper expect-symbolic <scsiPort> <name>   (exit 0 when the port shows it)
//   simhw_helper remove-adapter <adapterId>
//   simhw_helper adapters any           (exit code: the number of adapters the host shows)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat/device.h"
#include "simhw/Host.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string cmd = argv[1];
  if (cmd == "set-symbolic" && argc == 4) {
    return simhw::updateBoardState(std::stoul(argv[2]), [&](nlohmann::json& s) { s["portSymbolicName"] = argv[3]; })
               ? 0
               : 1;
  }
  if (cmd == "expect-symbolic" && argc == 4) {
    std::vector<uint8_t> buf(664, 0);
    plat::dev::initSrbHeader(buf.data(), 664, "HBAAPI", 0x80000204);
    auto h = plat::dev::open("\\\\.\\Scsi" + std::string(argv[2]) + ":", plat::dev::kGenericRead | plat::dev::kGenericWrite,
                             plat::dev::kShareRead | plat::dev::kShareWrite);
    uint32_t returned = 0;
    if (!plat::dev::ioControl(h, plat::dev::IOCTL_SCSI_MINIPORT, buf.data(), 664, buf.data(), 664, &returned)) return 3;
    plat::dev::close(h);
    const char* name = reinterpret_cast<const char*>(buf.data() + 32 + 96);
    return std::strcmp(name, argv[3]) == 0 ? 0 : 1;
  }
  if (cmd == "adapters") return static_cast<int>(simhw::currentLab().adapters.size());
  if (cmd == "remove-adapter") {
    simhw::Lab lab = simhw::currentLab();
    std::erase_if(lab.adapters, [&](const simhw::Adapter& a) { return a.id == argv[2]; });
    simhw::changeLab(lab);
    return 0;
  }
  return 2;
}
