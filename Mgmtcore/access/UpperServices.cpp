#include "access/UpperServices.h"

#include <mutex>

namespace kvtaccess {
namespace {

UpperServices Defaults() {
  UpperServices s;
  s.buildPortAttributes = [](const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t) -> uint8_t { return 1; };
  s.readCnaTransceiverData = [](uint32_t, uint8_t*, uint8_t*) { return 1; };
  s.getOstrelSfpData = [](uint32_t, uint8_t*, uint8_t*) { return 1; };
  s.dumpForceFfsDump = [](uint32_t) { return 2; };
  return s;
}

// Installed at start, before other threads of the library run; read without
// a lock afterwards. The mutex only orders installs against each other.
UpperServices& Services() {
  static UpperServices services = Defaults();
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

void InstallUpperServices(const UpperServices& s) {
  std::lock_guard<std::mutex> lock(InstallMutex());
  UpperServices& t = Services();
  Take(t.buildPortAttributes, s.buildPortAttributes);
  Take(t.readCnaTransceiverData, s.readCnaTransceiverData);
  Take(t.getOstrelSfpData, s.getOstrelSfpData);
  Take(t.dumpForceFfsDump, s.dumpForceFfsDump);
}

void ResetUpperServices() {
  std::lock_guard<std::mutex> lock(InstallMutex());
  Services() = Defaults();
}

uint8_t buildPortAttributes(const uint8_t* wwn, uint8_t* buffer, uint32_t* count, uint16_t* size, uint16_t room) {
  return Services().buildPortAttributes(wwn, buffer, count, size, room);
}
int ReadCnaTransceiverData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2) {
  return Services().readCnaTransceiverData(board, pageA0, pageA2);
}
int GetOstrelSfpData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2) {
  return Services().getOstrelSfpData(board, pageA0, pageA2);
}
int Dump_ForceFFSDump(uint32_t board) { return Services().dumpForceFfsDump(board); }

}  // namespace kvtaccess
