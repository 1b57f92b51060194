// C entry points over the platform layer for NODA's C code.
#include "shim/noda_plat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "plat/filelock.h"
#include "plat/handles.h"
#include "plat/host.h"
#include "plat/netif.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/secret.h"
#include "plat/text.h"
#include "plat/types.h"

namespace {

std::string& moduleFolderOverride() {
  static std::string folder;
  return folder;
}

int copyOut(const std::string& text, char* out, size_t capacity) {
  if (!out || text.size() + 1 > capacity) return 1;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

int64_t asMinutes(const plat::SystemTime& t) {
  // Days from civil (proleptic Gregorian), enough to subtract two dates.
  int64_t y = t.year, m = t.month, d = t.day;
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = era * 146097 + doe - 719468;
  return (days * 24 + t.hour) * 60 + t.minute;
}

}  // namespace

extern "C" {

int noda_plat_module_folder(char* out, size_t capacity) {
  if (!moduleFolderOverride().empty()) return copyOut(moduleFolderOverride(), out, capacity);
  // The data folder beside the library must belong to one host: a staged
  // library shared by several roots stands for this root's installed copy.
  const std::filesystem::path folder =
      plat::hostModuleFolder(plat::modulePath(reinterpret_cast<const void*>(&noda_plat_module_folder)));
  if (folder.empty()) return 1;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return copyOut(folder.string(), out, capacity);
}

void noda_plat_set_module_folder(const char* folder) { moduleFolderOverride() = folder ? folder : ""; }

int noda_plat_host_path(const char* windows_path, char* out, size_t capacity) {
  if (!windows_path || !*windows_path) return 1;
  return copyOut(plat::hostPath(std::string_view(windows_path)).string(), out, capacity);
}

int noda_plat_lock_first_byte(int fd, uint32_t* error) {
  if (plat::lockFileRange(fd, 0, 1, true)) return 0;
  if (error) *error = plat::lastError();
  return 1;
}

int noda_plat_unlock_first_byte(int fd, uint32_t* error) {
  if (plat::unlockFileRange(fd, 0, 1)) return 0;
  if (error) *error = plat::lastError();
  return 1;
}

int noda_plat_computer_name(char* out, size_t capacity) {
  std::string name;
  if (!plat::computerName(name)) return 1;
  if (!out || capacity == 0) return 1;
  plat::copyText(out, capacity, name);
  return 0;
}

void noda_plat_os_version(uint32_t* major, uint32_t* minor, int* workstation) {
  plat::OsVersion v = plat::osVersion();
  if (major) *major = v.major;
  if (minor) *minor = v.minor;
  if (workstation) *workstation = v.productType == plat::kWorkstation;
}

void noda_plat_local_time(noda_plat_time* out) {
  if (!out) return;
  plat::SystemTime t = plat::localTime();
  *out = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
}

int32_t noda_plat_utc_offset_minutes(void) {
  return static_cast<int32_t>(asMinutes(plat::localTime()) - asMinutes(plat::utcTime()));
}

uint64_t noda_plat_tick_ms(void) { return plat::tickCountMs(); }

// A semaphore handle of the platform stands for the C side's opaque type.
static plat::Handle asHandle(noda_plat_semaphore* s) { return reinterpret_cast<plat::Handle>(s); }

noda_plat_semaphore* noda_plat_semaphore_create(const char* name, int32_t initial, int32_t maximum) {
  if (!name) return nullptr;
  return reinterpret_cast<noda_plat_semaphore*>(plat::createSemaphore(name, initial, maximum));
}

int noda_plat_semaphore_wait(noda_plat_semaphore* semaphore, uint32_t timeout_ms) {
  if (!semaphore) return NODA_WAIT_FAILED;
  switch (plat::waitForSingleObject(asHandle(semaphore), timeout_ms)) {
    case plat::kWaitObject0:
    case plat::kWaitAbandoned: return NODA_WAIT_TAKEN;
    case plat::kWaitTimeout: return NODA_WAIT_TIMED_OUT;
    default: return NODA_WAIT_FAILED;
  }
}

int noda_plat_semaphore_release(noda_plat_semaphore* semaphore) {
  return semaphore && plat::releaseSemaphore(asHandle(semaphore), 1) ? 0 : 1;
}

void noda_plat_semaphore_close(noda_plat_semaphore* semaphore) {
  if (semaphore) plat::closeHandle(asHandle(semaphore));
}

int noda_plat_find_netif(const char* mac_text, noda_netif* out) {
  if (!mac_text || !out) return -1;
  uint8_t mac[6];
  unsigned b[6];
  char tail = 0;
  if (std::sscanf(mac_text, "%2x-%2x-%2x-%2x-%2x-%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
    return 0;
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(b[i]);
  plat::net::Interface itf;
  if (!plat::net::interfaceByMac(mac, itf)) return 0;
  plat::copyText(out->name, sizeof out->name, itf.friendlyName);
  out->dhcp_enabled = itf.dhcpEnabled ? 1 : 0;
  for (const plat::net::IpAddress& a : itf.addresses) {
    bool v6 = a.address.find(':') != std::string::npos;
    if (v6 && !out->has_ipv6_index) {
      out->has_ipv6_index = 1;
      plat::copyText(out->ipv6_address, sizeof out->ipv6_address, a.address);
    } else if (!v6 && !out->has_ipv4_index) {
      out->has_ipv4_index = 1;
      plat::copyText(out->ipv4_address, sizeof out->ipv4_address, a.address);
      plat::copyText(out->ipv4_mask, sizeof out->ipv4_mask, a.mask);
    }
  }
  for (const std::string& g : itf.gateways) {
    bool v6 = g.find(':') != std::string::npos;
    char* slot = v6 ? out->ipv6_gateway : out->ipv4_gateway;
    if (!*slot) plat::copyText(slot, NODA_NETIF_TEXT, g);
  }
  return 1;
}

uint32_t noda_plat_run_system_program(const char* program, const char* const* args, int count, uint32_t timeout_ms,
                                      int* exit_code) {
  if (!program || !*program || count < 0 || (count > 0 && !args)) return plat::err::kInvalidParameter;
  // Always the system folder's program, never one found in the current
  // folder or along PATH.
  std::vector<std::string> argv{plat::windowsFolder() + "\\System32\\" + program};
  for (int i = 0; i < count; ++i) argv.emplace_back(args[i] ? args[i] : "");
  const int pid = plat::spawnProcess(argv);
  if (pid <= 0) return plat::lastError() ? plat::lastError() : plat::err::kGenFailure;
  int code = 0;
  if (!plat::waitProcess(pid, timeout_ms, &code)) {
    plat::killProcess(pid, true);
    plat::waitProcess(pid, plat::kInfinite, &code);
    return plat::err::kTimeout;
  }
  if (exit_code) *exit_code = code;
  return 0;
}

}  // extern "C"

int noda_plat_protect_secret(const char* clear, char* out, size_t capacity) {
  if (!clear || !out || !capacity) return 1;
  const auto text = plat::secret::protect(clear);
  if (!text || text->size() >= capacity) return 1;
  std::memcpy(out, text->c_str(), text->size() + 1);
  return 0;
}

int noda_plat_unprotect_secret(const char* text, char* out, size_t capacity) {
  if (!text || !out || !capacity) return 0;
  auto clear = plat::secret::unprotect(text);
  if (!clear) return 0;
  const bool fits = clear->size() < capacity && clear->find('\0') == std::string::npos;
  if (fits) std::memcpy(out, clear->c_str(), clear->size() + 1);
  std::fill(clear->begin(), clear->end(), '\0');
  return fits ? 1 : -1;
}
