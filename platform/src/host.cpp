#include "plat/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

#include "plat/clock.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/text.h"
#include "plat/types.h"

namespace plat {

namespace {
using reg::Hive;

std::optional<uint32_t> fact(const char* name) { return reg::getDword(Hive::LocalMachine, kHostFactsKey, name); }
std::optional<std::string> factText(const char* name) { return reg::getString(Hive::LocalMachine, kHostFactsKey, name); }
}  // namespace

bool computerName(std::string& out) {
  if (fact("FailComputerName").value_or(0) == 1) {
    setLastError(err::kGenFailure);
    return false;
  }
  out = factText("ComputerName").value_or("KVTHOST");
  return true;
}

bool computerNameW(std::u16string& out) {
  std::string narrow;
  if (!computerName(narrow)) return false;
  out = toUtf16(narrow);
  return true;
}

OsVersion osVersion() {
  OsVersion v;
  v.major = fact("OsMajor").value_or(v.major);
  v.minor = fact("OsMinor").value_or(v.minor);
  v.build = fact("OsBuild").value_or(v.build);
  v.servicePackMajor = static_cast<uint16_t>(fact("OsServicePackMajor").value_or(0));
  v.servicePackMinor = static_cast<uint16_t>(fact("OsServicePackMinor").value_or(0));
  v.productType = static_cast<uint8_t>(fact("OsProductType").value_or(kServer));
  v.suiteMask = static_cast<uint16_t>(fact("OsSuiteMask").value_or(0));
  v.csdVersion = factText("OsCsdVersion").value_or(v.servicePackMajor ? "Service Pack " + std::to_string(v.servicePackMajor) : "");
  v.productName = factText("OsProductName").value_or("Windows Server 2019 Standard");
  v.releaseId = factText("OsReleaseId").value_or("1809");
  return v;
}

std::string windowsFolder() { return factText("WindowsFolder").value_or("C:\\Windows"); }

uint32_t logicalDriveMask() { return fact("LogicalDriveMask").value_or(1u << 2); }

SystemInfo systemInfo() {
  SystemInfo info;
  info.processorArchitecture = static_cast<uint16_t>(fact("ProcessorArchitecture").value_or(info.processorArchitecture));
  info.processorRevision = static_cast<uint16_t>(fact("ProcessorRevision").value_or(info.processorRevision));
  info.numberOfProcessors = fact("NumberOfProcessors").value_or(info.numberOfProcessors);
  if (auto mb = fact("PhysicalMemoryMB")) info.totalPhysicalMemoryBytes = uint64_t{*mb} << 20;
  return info;
}

namespace {
// The account that owns the system root folder (made by kvtroot setup), as
// looked at once per root.
std::optional<uid_t> rootOwner() {
  static std::mutex mu;
  static uint64_t generation = 0;
  static std::optional<uid_t> owner;
  std::lock_guard<std::mutex> lock(mu);
  const uint64_t now = systemRootGeneration();
  if (generation != now || !owner) {
    struct stat st {};
    owner = ::stat(systemRoot().c_str(), &st) == 0 ? std::optional<uid_t>(st.st_uid) : std::nullopt;
    generation = now;
  }
  return owner;
}
}  // namespace

bool isAdministrator() {
  if (const char* na = std::getenv("KVT_NOT_ADMIN"); na && std::string(na) == "1") return false;
  if (auto v = fact("IsAdministrator")) return *v != 0;
  // The simulated host's administrator is the account that set up its
  // system root; the machine's own administrator is one everywhere.
  const uid_t account = geteuid();
  return account == 0 || rootOwner() == account;
}

SystemTime toSystemTime(int64_t utcMicros, int32_t biasMinutes) {
  int64_t local = utcMicros - static_cast<int64_t>(biasMinutes) * 60'000'000LL;
  time_t secs = static_cast<time_t>(local / 1'000'000);
  int64_t micros = local % 1'000'000;
  if (micros < 0) {
    micros += 1'000'000;
    secs -= 1;
  }
  struct tm tm {};
  gmtime_r(&secs, &tm);
  SystemTime st{};
  st.year = static_cast<uint16_t>(tm.tm_year + 1900);
  st.month = static_cast<uint16_t>(tm.tm_mon + 1);
  st.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  st.day = static_cast<uint16_t>(tm.tm_mday);
  st.hour = static_cast<uint16_t>(tm.tm_hour);
  st.minute = static_cast<uint16_t>(tm.tm_min);
  st.second = static_cast<uint16_t>(tm.tm_sec);
  st.milliseconds = static_cast<uint16_t>(micros / 1000);
  return st;
}

int32_t timeZoneBiasMinutes() { return static_cast<int32_t>(fact("TimeZoneBias").value_or(0)); }

SystemTime utcTime() { return toSystemTime(clock().utcMicros(), 0); }
SystemTime localTime() { return toSystemTime(clock().utcMicros(), timeZoneBiasMinutes()); }

bool isReservedInvalidName(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  constexpr std::string_view kDomain = "invalid";
  if (name.size() < kDomain.size() || !iequals(name.substr(name.size() - kDomain.size()), kDomain)) return false;
  return name.size() == kDomain.size() || name[name.size() - kDomain.size() - 1] == '.';
}

}  // namespace plat
