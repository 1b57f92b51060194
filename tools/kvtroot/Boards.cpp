// The simulated host of a root: set up from a lab file (or the built-in
// lab), and shown through the stand-ins the product uses: the SCSI device
// map in the registry, the driver information on each SCSI port device, and
// the HBA API library loaded by name.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hbaapi/hbaapi.h"
#include "kvtroot/Root.h"
#include "plat/device.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace kvtroot {

namespace {

std::string wwnText(const uint8_t* w) {
  return plat::format("%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

const char* portStateText(uint32_t s) {
  static const char* const kTexts[] = {"Unknown", "Unknown", "Online", "Offline", "Bypassed",
                                       "Diagnostics", "Link down", "Error", "Loopback"};
  return s < sizeof kTexts / sizeof kTexts[0] ? kTexts[s] : "Unknown";
}

std::string speedText(uint32_t bits) {
  struct Row {
    uint32_t bit;
    const char* text;
  };
  static const Row kRows[] = {{HBA_PORTSPEED_1GBIT, "1"},   {HBA_PORTSPEED_2GBIT, "2"},   {HBA_PORTSPEED_4GBIT, "4"},
                              {HBA_PORTSPEED_8GBIT, "8"},   {HBA_PORTSPEED_10GBIT, "10"}, {HBA_PORTSPEED_16GBIT, "16"},
                              {HBA_PORTSPEED_32GBIT, "32"}};
  for (const auto& r : kRows)
    if (bits == r.bit) return std::string(r.text) + " Gbit/s";
  return "not negotiated";
}

void showDeviceMap(std::vector<uint32_t>& ports) {
  std::printf("\nSCSI device map (HKLM\\HARDWARE\\DEVICEMAP\\Scsi):\n");
  for (const std::string& sub : plat::reg::subkeyNames(plat::reg::Hive::LocalMachine, "HARDWARE\\DEVICEMAP\\Scsi")) {
    auto driver = plat::reg::getString(plat::reg::Hive::LocalMachine, "HARDWARE\\DEVICEMAP\\Scsi\\" + sub, "Driver");
    std::printf("  %-14s Driver %s\n", sub.c_str(), driver ? driver->c_str() : "(none)");
    if (plat::istartsWith(sub, "Scsi Port ")) ports.push_back(static_cast<uint32_t>(std::stoul(sub.substr(10))));
  }
}

// The lab's iSCSI function on a SCSI port, if that is what the port is.
const simhw::Function* iscsiFunctionOn(const simhw::Lab& lab, uint32_t scsiPort, const simhw::Adapter** adapter,
                                       const simhw::Port** port) {
  for (const simhw::Adapter& a : lab.adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.kind == simhw::FunctionKind::Iscsi && f.scsiPort == static_cast<int>(scsiPort)) {
          *adapter = &a;
          *port = &p;
          return &f;
        }
  return nullptr;
}

void showDriverInfo(const simhw::Lab& lab, const std::vector<uint32_t>& ports) {
  std::printf("\nDriver information (IOCTL_ZKX900_GETDRV_INFO on each SCSI port):\n");
  for (uint32_t port : ports) {
    const std::string device = "\\\\.\\Scsi" + std::to_string(port) + ":";
    // An iSCSI function's driver answers the converged controller's
    // mailbox envelope, not the Fibre Channel driver's record.
    const simhw::Adapter* adapter = nullptr;
    const simhw::Port* labPort = nullptr;
    if (const simhw::Function* f = iscsiFunctionOn(lab, port, &adapter, &labPort)) {
      std::printf("  %-11s iSCSI function of %s port %u: driver %-8s %-10s MAC %s\n", device.c_str(), adapter->id.c_str(),
                  labPort->number, f->driver.c_str(), f->driverVersion.c_str(), simhw::macText(f->mac).c_str());
      continue;
    }
    std::vector<uint8_t> buf(188, 0);
    plat::dev::initSrbHeader(buf.data(), 188, "ZK7300", 0x80000135);
    buf[28] = 5;
    auto h = plat::dev::open(device, plat::dev::kGenericRead | plat::dev::kGenericWrite,
                             plat::dev::kShareRead | plat::dev::kShareWrite);
    uint32_t returned = 0;
    if (h == plat::dev::kInvalidHandle ||
        !plat::dev::ioControl(h, plat::dev::IOCTL_SCSI_MINIPORT, buf.data(), 188, buf.data(), 188, &returned)) {
      std::printf("  %-11s not a board of the driver (error %u)\n", device.c_str(), plat::lastError());
      if (h != plat::dev::kInvalidHandle) plat::dev::close(h);
      continue;
    }
    plat::dev::close(h);
    auto field = [&](size_t at, size_t n) {
      return std::string(reinterpret_cast<char*>(buf.data() + at), strnlen(reinterpret_cast<char*>(buf.data() + at), n));
    };
    uint32_t did, sli, iface;
    uint64_t features;
    std::memcpy(&did, buf.data() + 108, 4);
    std::memcpy(&sli, buf.data() + 164, 4);
    std::memcpy(&features, buf.data() + 168, 8);
    std::memcpy(&iface, buf.data() + 176, 4);
    std::printf("  %-11s driver %-8s %-10s WWPN %s  D_ID %06X  SLI %u  features 0x%llx  iftype %u\n", device.c_str(),
                field(52, 8).c_str(), field(36, 16).c_str(), wwnText(buf.data() + 112).c_str(), did, sli,
                static_cast<unsigned long long>(features), iface >> 12 & 0xF);
  }
}

void showHbaApi() {
  std::printf("\nHBA API (libHBAAPI.so):\n");
  void* lib = dlopen((stageDir() / "Common" / "libHBAAPI.so").c_str(), RTLD_NOW);
  if (!lib) {
    std::printf("  cannot load the library: %s\n", dlerror());
    return;
  }
#define HBA_FN(name) auto name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name))
  HBA_FN(HBA_LoadLibrary);
  HBA_FN(HBA_FreeLibrary);
  HBA_FN(HBA_GetNumberOfAdapters);
  HBA_FN(HBA_GetAdapterName);
  HBA_FN(HBA_OpenAdapter);
  HBA_FN(HBA_CloseAdapter);
  HBA_FN(HBA_GetAdapterAttributes);
  HBA_FN(HBA_GetAdapterPortAttributes);
#undef HBA_FN
  if (!HBA_LoadLibrary || HBA_LoadLibrary() != HBA_STATUS_OK) {
    std::printf("  HBA_LoadLibrary failed\n");
    dlclose(lib);
    return;
  }
  const uint32_t n = HBA_GetNumberOfAdapters();
  std::printf("  %u adapters\n", n);
  for (uint32_t i = 0; i < n; ++i) {
    char name[256] = {};
    HBA_GetAdapterName(i, name);
    HBA_HANDLE h = HBA_OpenAdapter(name);
    HBA_ADAPTERATTRIBUTES a{};
    HBA_PORTATTRIBUTES p{};
    HBA_STATUS sa = h ? HBA_GetAdapterAttributes(h, &a) : static_cast<HBA_STATUS>(HBA_STATUS_ERROR);
    HBA_STATUS sp = h ? HBA_GetAdapterPortAttributes(h, 0, &p) : static_cast<HBA_STATUS>(HBA_STATUS_ERROR);
    if (h) HBA_CloseAdapter(h);
    std::printf("  %u %s\n", i, name);
    if (sa != HBA_STATUS_OK || sp != HBA_STATUS_OK) {
      std::printf("      attributes not available (status %u, %u)\n", sa, sp);
      continue;
    }
    std::printf("      Model %s (%s)\n      Serial %s  Firmware %s  Driver %s %s\n", a.Model, a.ModelDescription,
                a.SerialNumber, a.FirmwareVersion, a.DriverName, a.DriverVersion);
    std::printf("      Node WWN %s  Port WWN %s  Port state %s  Speed %s  Device %s\n", wwnText(a.NodeWWN.wwn).c_str(),
                wwnText(p.PortWWN.wwn).c_str(), portStateText(p.PortState), speedText(p.PortSpeed).c_str(),
                p.OSDeviceName);
  }
  HBA_FreeLibrary();
  dlclose(lib);
}

}  // namespace

int checkNamedLab(const SetupOptions& options, std::optional<simhw::Lab>* lab) {
  try {
    if (!options.generated.empty()) {
      simhw::GeneratedLab spec;
      if (!simhw::parseGeneratedLab(options.generated, spec)) {
        std::fprintf(stderr, "kvtroot: --generated %s: expected ADAPTERS:PORTS:fc|cna:TARGETS:LUNS\n",
                     options.generated.c_str());
        return 2;
      }
      // Its names follow the computer name; any name tells whether it can be made.
      simhw::generatedLab(spec, "KVTHOST");
    } else if (!options.labFile.empty()) {
      *lab = simhw::loadLabFile(plat::hostPath(options.labFile).string());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvtroot: %s\n", e.what());
    return 1;
  }
}

int setupLab(const std::optional<simhw::Lab>& fileLab, const std::string& generated) {
  try {
    simhw::Lab lab;
    // A generated lab and the built-in one take their names from the
    // computer name, which set-up has written by now.
    if (!generated.empty()) {
      simhw::GeneratedLab spec;
      simhw::parseGeneratedLab(generated, spec);
      lab = simhw::generatedLab(spec);
    } else if (fileLab) {
      lab = *fileLab;
    } else {
      lab = simhw::defaultLab();
    }
    simhw::prepareRoot(lab);
    std::printf("Lab \"%s\" laid out: %zu adapters\n", lab.name.c_str(), lab.adapters.size());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvtroot: %s\n", e.what());
    return 1;
  }
}

void showBoards() {
  simhw::Lab lab = simhw::currentLab();
  // A damaged lab file is said first: the host shows no adapters then.
  if (const std::string problem = simhw::labProblem(); !problem.empty())
    std::printf("\nLab: %s\n     The host shows no adapters until it is set up again (kvtroot setup).\n",
                problem.c_str());
  std::printf("\nLab: %zu adapters\n", lab.adapters.size());
  for (const auto& a : lab.adapters)
    std::printf("  %-6s %-10s %s, %zu ports\n", a.id.c_str(), a.model.c_str(), a.modelDescription.c_str(),
                a.ports.size());
  std::vector<uint32_t> ports;
  showDeviceMap(ports);
  showDriverInfo(lab, ports);
  showHbaApi();
}

}  // namespace kvtroot
