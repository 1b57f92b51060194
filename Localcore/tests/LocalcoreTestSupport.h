// Test support of the local-only library: a prepared host (the test's root
// as an installed system with a lab), the lab's ports, the request log's
// mailboxes, and the dynamic symbols of a staged library file. The tests
// link libLocalcore.so alone: they reach it through its exported C header.
#pragma once
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "testsupport/TempRoot.h"
#include "zdl/zdl.h"

namespace localtest {

namespace fs = std::filesystem;

inline constexpr const char* kHostFacts = "SOFTWARE\\KvtPlatform\\Host";
inline constexpr const char* kRepositoryName = "Korvat Repository\\";

inline void SetAdministrator(bool admin) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, kHostFacts, "IsAdministrator", admin ? 1 : 0);
}

// The install folder setting, and the folder on disk.
inline void SetInstallFolder(const std::string& folder) {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, folder);
  fs::create_directories(plat::hostPath(folder));
}

// A host of the lab, installed, the process an administrator.
inline simhw::Lab PrepareHost(const simhw::Lab& lab = simhw::defaultLab()) {
  simhw::prepareRoot(lab);
  ZDL_FreeDiagEnv();  // the driver library scanned at load, before this root existed
  SetInstallFolder(plat::kDefaultInstallFolder);
  SetAdministrator(true);
  return simhw::currentLab();
}

inline std::string RepositoryFolder() { return std::string(plat::kDefaultInstallFolder) + kRepositoryName; }

// A file of the repository folder, written.
inline std::string RepositoryFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = RepositoryFolder() + name;
  fs::create_directories(plat::hostPath(RepositoryFolder()));
  std::ofstream(plat::hostPath(path), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

struct LabPort {
  HBA_WWN wwn{};
  uint32_t scsiPort = 0;
  std::string device;  // the name its requests are logged under
};

// The first Fibre Channel port of the lab whose adapter has 'deviceId'.
inline LabPort FcPort(const simhw::Lab& lab, uint16_t deviceId) {
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fc && f.ids.deviceId == deviceId) {
          LabPort port;
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), port.wwn.wwn);
          port.scsiPort = static_cast<uint32_t>(f.scsiPort);
          port.device = "\\\\.\\Scsi" + std::to_string(f.scsiPort) + ":";
          return port;
        }
  ADD_FAILURE() << "no port of device " << std::hex << deviceId;
  return {};
}

inline const HBA_WWN kForeignPort{{0x10, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};

// The mailbox commands a device was sent, in order.
inline std::vector<uint32_t> MailboxCommands(const std::string& device) {
  std::vector<uint32_t> commands;
  for (const auto& r : simhw::readRequestLog())
    if (r.device == device && r.fields.contains("command")) commands.push_back(r.fields["command"].get<uint32_t>());
  return commands;
}

// The dynamic symbols of a shared library file: those it defines (global or
// weak) and those it needs from others.
struct DynamicSymbols {
  std::set<std::string> defined;
  std::set<std::string> undefined;
};

inline DynamicSymbols ReadDynamicSymbols(const fs::path& file) {
  DynamicSymbols out;
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto at = [&](size_t offset, size_t size) -> const char* {
    return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
  };
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(at(0, sizeof(Elf64_Ehdr)));
  if (header == nullptr || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << file << " is no 64-bit ELF file";
    return out;
  }
  const auto* sections =
      reinterpret_cast<const Elf64_Shdr*>(at(header->e_shoff, size_t{header->e_shnum} * sizeof(Elf64_Shdr)));
  if (sections == nullptr) return out;
  for (size_t i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= header->e_shnum) continue;
    const Elf64_Shdr& names = sections[sections[i].sh_link];
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(at(sections[i].sh_offset, sections[i].sh_size));
    const char* text = at(names.sh_offset, names.sh_size);
    if (symbols == nullptr || text == nullptr) continue;
    for (size_t s = 1; s < sections[i].sh_size / sizeof(Elf64_Sym); ++s) {
      const Elf64_Sym& sym = symbols[s];
      if (sym.st_name >= names.sh_size) continue;
      const std::string name(text + sym.st_name, strnlen(text + sym.st_name, names.sh_size - sym.st_name));
      const unsigned binding = ELF64_ST_BIND(sym.st_info);
      if (name.empty() || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      (sym.st_shndx == SHN_UNDEF ? out.undefined : out.defined).insert(name);
    }
  }
  return out;
}

inline fs::path StagedLibrary(const std::string& name) { return kvttest::stageDir() / "Common" / name; }

}  // namespace localtest
