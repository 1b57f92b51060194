#include "access/HiddenCommands.h"

#include "access/AccessStatus.h"
#include "base/FileNames.h"
#include "base/Settings.h"
#include "plat/host.h"

namespace kvtaccess {
namespace {

thread_local bool tServingRemote = false;

std::optional<std::string> InFolder(const char* folder, const char* name) {
  if (name == nullptr || !core::IsPlainFileName(name)) return std::nullopt;
  const auto install = core::InstallFolderSetting();
  if (!install) return std::nullopt;
  return *install + folder + name;
}

}  // namespace

ScopedRemoteRequest::ScopedRemoteRequest() : previous_(tServingRemote) { tServingRemote = true; }
ScopedRemoteRequest::~ScopedRemoteRequest() { tServingRemote = previous_; }
bool ServingRemoteRequest() { return tServingRemote; }

bool SecureManagementOn() {
  const core::SettingValue<uint32_t> value = core::ReadDword(core::Setting::SecureManagement);
  return !value.unreadable && value.value == 1;
}

int CheckHiddenCommandAccess() {
  if (!plat::isAdministrator()) return kRmNotSupported;
  if (ServingRemoteRequest() && !SecureManagementOn()) return kRmNotSupported;
  return kRmOk;
}

std::optional<std::string> RepositoryFilePath(const char* name) { return InFolder("Korvat Repository\\", name); }
std::optional<std::string> DumpFolderFilePath(const char* name) { return InFolder("Dump\\", name); }

}  // namespace kvtaccess
