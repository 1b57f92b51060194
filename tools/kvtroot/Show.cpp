// Prints what the stand-ins of a system root hold.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Settings.h"
#include "kvtroot/Root.h"
#include "plat/eventlog.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/service.h"
#include "plat/text.h"

namespace kvtroot {

using plat::reg::Hive;

namespace {

std::string valueText(const plat::reg::Key& key, const std::string& name, uint32_t* typeOut) {
  uint32_t type = 0, size = 0;
  if (plat::reg::queryValue(key, name, &type, nullptr, &size) != 0) return "?";
  std::vector<uint8_t> data(size + 2);
  if (plat::reg::queryValue(key, name, &type, data.data(), &size) != 0) return "?";
  *typeOut = type;
  switch (type) {
    case plat::reg::kSz:
    case plat::reg::kExpandSz:
      return "\"" + std::string(reinterpret_cast<const char*>(data.data())) + "\"";
    case plat::reg::kDword:
      return plat::format("%u (0x%x)", *reinterpret_cast<uint32_t*>(data.data()), *reinterpret_cast<uint32_t*>(data.data()));
    case plat::reg::kQword:
      return plat::format("%llu", static_cast<unsigned long long>(*reinterpret_cast<uint64_t*>(data.data())));
    case plat::reg::kMultiSz: {
      std::string out;
      for (const char* p = reinterpret_cast<const char*>(data.data()); *p; p += std::strlen(p) + 1) out += std::string(out.empty() ? "" : ", ") + "\"" + p + "\"";
      return "[" + out + "]";
    }
    default: {
      std::string out;
      for (uint32_t i = 0; i < size && i < 32; ++i) out += plat::format("%02x ", data[i]);
      return out + (size > 32 ? "..." : "");
    }
  }
}

void printKey(const std::string& typed, int depth) {
  plat::reg::Key key;
  if (plat::reg::openKey(Hive::LocalMachine, typed, plat::reg::kRead, key) != 0) return;
  // The key's own path, not the text typed: "\\SOFTWARE\\Korvat\\SVManager\\CimDefaults\\"
  // opens the same key, and its secrets must be found masked all the same.
  const std::string& path = key.path();
  std::printf("%*s[%s]\n", depth * 2, "", path.c_str());
  std::string name;
  for (uint32_t i = 0; plat::reg::enumValue(key, i, name) == 0; ++i) {
    uint32_t type = 0;
    // A secret setting (the CIM default password) shows masked.
    std::string v = core::SettingDisplayText(core::FindSettingRow(path, name), valueText(key, name, &type));
    std::printf("%*s  %s = %s\n", depth * 2, "", name.empty() ? "@" : name.c_str(), v.c_str());
  }
  for (uint32_t i = 0; plat::reg::enumKey(key, i, name) == 0; ++i) printKey(path + "\\" + name, depth + 1);
}

}  // namespace

int show() {
  reportRegistryDamage();
  std::printf("System root: %s\n", plat::systemRoot().c_str());
  std::string name;
  std::printf("Computer name: %s\n", plat::computerName(name) ? name.c_str() : "(unavailable)");
  plat::OsVersion os = plat::osVersion();
  std::printf("OS version: %u.%u build %u, product type %u%s%s\n", os.major, os.minor, os.build, os.productType,
              os.csdVersion.empty() ? "" : ", ", os.csdVersion.c_str());
  std::printf("Administrator: %s\n", plat::isAdministrator() ? "yes" : "no");
  auto install = core::InstallFolderSetting();
  std::printf("Install folder: %s\n", install ? install->c_str() : "(not set: run kvtroot setup)");
  std::printf("\nProduct settings:\n");
  printKey(plat::kProductKey, 1);
  std::printf("\nServices:\n");
  for (const std::string& s : plat::svc::list()) {
    plat::svc::StatusInfo st;
    plat::svc::queryStatus(s, st);
    std::printf("  %s: state %u\n", s.c_str(), st.state);
  }
  std::printf("\nEvent log: %zu records\n", plat::evt::readLog().size());
  showBoards();
  return 0;
}

int showEvents() {
  for (const auto& r : plat::evt::readLog()) {
    plat::SystemTime t = plat::toSystemTime(r.utcMicros, 0);
    std::printf("%llu %04u-%02u-%02u %02u:%02u:%02u %s type %u id 0x%08X", static_cast<unsigned long long>(r.number), t.year,
                t.month, t.day, t.hour, t.minute, t.second, r.source.c_str(), r.type, r.eventId);
    for (const auto& s : r.strings) std::printf(" \"%s\"", s.c_str());
    std::printf("\n");
  }
  return 0;
}

int showKey(const std::string& key) {
  reportRegistryDamage();
  printKey(key, 0);
  return 0;
}

}  // namespace kvtroot
