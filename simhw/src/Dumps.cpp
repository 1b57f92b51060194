#include "simhw/Dumps.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "plat/paths.h"
#include "simhw/Cna.h"

namespace simhw::dumps {

void setControllerDumps(const std::string& adapterId, const ControllerDumps& dumps) {
  cna::updateControllerState(adapterId, [&](nlohmann::json& s) {
    s["extFatSnapshot"]["total"] = dumps.ramEntries;
    s["extFatSnapshot"]["flash"] = dumps.flashEntries;
    s["fatSize"] = dumps.fatBytes;
    s["coreDump"]["chipState"] = dumps.chipStopped ? 1 : 0;
  });
}

std::string dumpFolderPath() {
  const std::filesystem::path folder = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "Dump");
  std::filesystem::create_directories(folder);
  return folder.string();
}

void writeDumpFile(const std::string& name, const std::vector<char>& bytes) {
  const std::filesystem::path path = std::filesystem::path(dumpFolderPath()) / name;
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write dump file " + path.string());
}

std::vector<std::string> writeDumpFiles(const std::string& prefix, uint32_t count,
                                        const std::vector<std::string>& extensions, size_t size) {
  std::vector<std::string> names;
  const std::vector<char> bytes(size, 'x');
  for (uint32_t i = 0; i < count; ++i) {
    names.push_back(prefix + std::to_string(1000 + i) + extensions[i % extensions.size()]);
    writeDumpFile(names.back(), bytes);
  }
  return names;
}

}  // namespace simhw::dumps
