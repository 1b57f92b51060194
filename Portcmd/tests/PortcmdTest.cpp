#include "PortcmdTest.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "cli/MgmtLib.h"
#include "cli/RunState.h"
#include "cli/Start.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {

namespace fs = std::filesystem;
using plat::reg::Hive;

ListBuilder& ListBuilder::u32(uint16_t id, uint32_t value) {
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  entries_.push_back({id, bytes});
  return *this;
}
ListBuilder& ListBuilder::u64(uint16_t id, uint64_t value) {
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), &value, 8);
  entries_.push_back({id, bytes});
  return *this;
}
ListBuilder& ListBuilder::text(uint16_t id, const std::string& value) {
  std::vector<uint8_t> bytes(value.begin(), value.end());
  bytes.resize((value.size() + 1 + 3) / 4 * 4, 0);
  entries_.push_back({id, bytes});
  return *this;
}
ListBuilder& ListBuilder::wide(uint16_t id, const std::u16string& value) {
  std::vector<uint8_t> bytes((value.size() * 2 + 2 + 3) / 4 * 4, 0);
  for (size_t i = 0; i < value.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(value[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(value[i] >> 8);
  }
  entries_.push_back({id, bytes});
  return *this;
}
ListBuilder& ListBuilder::bytes(uint16_t id, std::initializer_list<uint8_t> value) {
  entries_.push_back({id, std::vector<uint8_t>(value)});
  return *this;
}
std::vector<uint8_t> ListBuilder::build() const {
  std::vector<uint8_t> list(4);
  uint32_t count = static_cast<uint32_t>(entries_.size());
  std::memcpy(list.data(), &count, 4);
  for (const Entry& entry : entries_) {
    uint16_t head[2] = {entry.id, static_cast<uint16_t>(entry.value.size())};
    const auto* raw = reinterpret_cast<const uint8_t*>(head);
    list.insert(list.end(), raw, raw + 4);
    list.insert(list.end(), entry.value.begin(), entry.value.end());
  }
  return list;
}

HBA_WWN Wwn(std::initializer_list<uint8_t> bytes) {
  HBA_WWN wwn{};
  std::copy(bytes.begin(), bytes.end(), wwn.wwn);
  return wwn;
}

std::string LabelRow(int width, const char* label, const std::string& value) {
  char head[64];
  std::snprintf(head, sizeof head, "%-*s: ", width, label);
  return head + value + "\n";
}

void PortcmdTest::SetUp() {
  portcmd::ResetRunState();
  install_ = plat::kDefaultInstallFolder;
  ASSERT_EQ(plat::reg::setString(Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, install_), 0u);
  setSetting("LocalModeOnly", 0);
  setSetting("Appro", 0);
  setAdministrator(true);
  fs::path common = plat::hostPath(install_) / "Common";
  fs::create_directories(common);
  // The files of the install folder a test may have written (one process
  // may run several tests in one root).
  std::error_code ec;
  for (const char* file : {"kvtucim.dll", "kvthbacimhosts.dll", "hbahosts.lst"}) {
    fs::remove(plat::hostPath(install_) / file, ec);
  }
  fs::path library = common / portcmd::mgmt::kLibraryFile;
  fs::remove(library, ec);
  fs::create_symlink(kvttest::testBinDir() / "portcmd_double" / portcmd::mgmt::kLibraryFile, library);
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto state = reinterpret_cast<rmdouble::State* (*)()>(dlsym(handle, "RmDoubleState"));
  ASSERT_NE(state, nullptr);
  state_ = state();
  *state_ = rmdouble::State{};
  state_->statusTexts = {{2, "Not Supported"},
                         {4, "Invalid Argument"},
                         {165, "Authentication credentials bad"},
                         {181, "Authentication: Insufficient credentials"},
                         {251, "Hardware or firmware does not support command."},
                         {301, "Host not found or unreachable."}};
}

void PortcmdTest::TearDown() {
  portcmd::Con() = portcmd::Console{};
  // The next test resolves the library again (some tests load another one).
  portcmd::mgmt::Unload();
}

RunResult PortcmdTest::run(std::vector<std::string> args, const std::string& input) {
  return RunCli(std::move(args), input);
}

void PortcmdTest::setSetting(const char* name, uint32_t value) {
  ASSERT_EQ(plat::reg::setDword(Hive::LocalMachine, plat::kProductKey, name, value), 0u);
}

void PortcmdTest::removeSetting(const char* name) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::openKey(Hive::LocalMachine, plat::kProductKey, plat::reg::kAllAccess, key), 0u);
  plat::reg::deleteValue(key, name);
}

void PortcmdTest::setAdministrator(bool admin) {
  ASSERT_EQ(plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", admin ? 1 : 0), 0u);
}

std::string PortcmdTest::installFile(const std::string& name) const {
  return (plat::hostPath(install_) / name).string();
}

rmdouble::Port& PortcmdTest::addPort(HBA_WWN wwn, const std::string& host) {
  rmdouble::Port port;
  port.wwn = wwn;
  port.host = host;
  lib().ports.push_back(port);
  return lib().ports.back();
}

bool PortcmdTest::called(const std::string& prefix) const {
  for (const std::string& call : state_->calls) {
    if (call.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace portcmdtest
