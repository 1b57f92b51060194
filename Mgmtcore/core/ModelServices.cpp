#include "core/ModelServices.h"

#include <cstring>
#include <mutex>

#include "core/MaintServices.h"

namespace core {
namespace {

ModelServices Defaults() {
  ModelServices s;
  s.getSecureMgmtMode = [] { return 0; };
  s.getDiagLevel = [](const uint8_t*, uint32_t*) -> uint32_t { return 190; };
  s.getCnaVpd = [](const uint8_t*, uint8_t* buffer, uint32_t* length) -> uint32_t {
    if (buffer != nullptr && length != nullptr) std::memset(buffer, 0, *length);
    return 106;
  };
  s.zdlResetAdapter = [](uint32_t, uint32_t) { return 1; };
  return s;
}

// Installed at start, before other threads of the library run; read without
// a lock afterwards. The mutex only orders installs against each other.
ModelServices& Services() {
  static ModelServices services = Defaults();
  return services;
}
std::mutex& InstallMutex() {
  static std::mutex mu;
  return mu;
}

template <typename F>
void Take(F& target, const F& source) {
  if (source) target = source;
}

}  // namespace

void InstallModelServices(const ModelServices& s) {
  std::lock_guard<std::mutex> lock(InstallMutex());
  ModelServices& t = Services();
  Take(t.getSecureMgmtMode, s.getSecureMgmtMode);
  Take(t.getDiagLevel, s.getDiagLevel);
  Take(t.getCnaVpd, s.getCnaVpd);
  Take(t.zdlResetAdapter, s.zdlResetAdapter);
}

void ResetModelServices() {
  std::lock_guard<std::mutex> lock(InstallMutex());
  Services() = Defaults();
}

int GetSecureMgmtMode() { return Services().getSecureMgmtMode(); }

uint32_t CRM_GetCNAVPD(const uint8_t* wwn, uint8_t* buffer, uint32_t* length) {
  return Services().getCnaVpd(wwn, buffer, length);
}

int ZdlResetAdapter(uint32_t board, uint32_t type) { return Services().zdlResetAdapter(board, type); }

uint32_t _IntGetDiagState(const uint8_t* wwn, uint32_t* level) { return Services().getDiagLevel(wwn, level); }

}  // namespace core
