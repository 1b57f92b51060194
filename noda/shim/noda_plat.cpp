// C entry points over the platform layer for NODA's C code.
#include "shim/noda_plat.h"

#include <cstring>
#include <string>

#include "plat/filelock.h"
#include "plat/host.h"
#include "plat/clock.h"
#include "plat/paths.h"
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
  std::filesystem::path module = plat::modulePath(reinterpret_cast<const void*>(&noda_plat_module_folder));
  if (module.empty()) return 1;
  return copyOut(module.parent_path().string(), out, capacity);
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

int noda_plat_find_netif(const char* mac_text, noda_netif* out) {
  // The host's interfaces come from the simulated lab; until the platform
  // offers them every MAC answers "no such interface".
  (void)mac_text;
  (void)out;
  return 0;
}

}  // extern "C"
