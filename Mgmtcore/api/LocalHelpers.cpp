#include "api/LocalHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "access/PortDriverParams.h"
#include "access/ZdlCalls.h"
#include "adapterid/VendorIds.h"
#include "access/BoardPredicates.h"
#include "access/BootBiosPrograms.h"
#include "access/SliConfig.h"
#include "api/LibraryState.h"
#include "api/LocalOperations.h"
#include "api/Status.h"
#include "core/AdapterFacade.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "base/Trace.h"
#include "download/WakeupParms.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "zdl/zdl.h"

namespace api {

bool IsUserAdministrator() { return plat::isAdministrator(); }

bool HasKorvatOui(const uint8_t* wwn) {
  if (wwn == nullptr) return false;
  const uint32_t oui = (uint32_t{wwn[2]} << 16) | (uint32_t{wwn[3]} << 8) | wwn[4];
  return oui == adapterid::MakerPrincipalOui;
}

// ---- driver type ------------------------------------------------------------

uint32_t GetDriverType(uint32_t board, uint32_t* type) {
  int32_t result = 0;
  if (kvtaccess::GetDriverType(board, &result) != 0) {
    if (result < 0) std::printf("\nGetDriverType: Invalid type = %d", result);
    return kStatusError;
  }
  if (type != nullptr) *type = static_cast<uint32_t>(result);
  return kStatusOk;
}

uint32_t PortDriverTypeOr(const uint8_t* wwn, uint32_t* type, uint32_t notThePortDriversStatus) {
  if (!kvtaccess::IsPortDriverPort(wwn)) return notThePortDriversStatus;
  if (type != nullptr) *type = static_cast<uint32_t>(kvtaccess::kDriverPortSli2);
  return kStatusOk;
}

uint32_t GetDriverTypeByWwn(const uint8_t* wwn, uint32_t* type) {
  const int32_t board = core::GetBoardNumberFromWwn(wwn);
  if (board < 0) return PortDriverTypeOr(wwn, type, kStatusInvalidHandle);
  return GetDriverType(static_cast<uint32_t>(board), type);
}

// ---- boot settings --------------------------------------------------------------

namespace {

constexpr uint8_t kBootBiosProgramType = 3;

// A feature the port lacks: the query worked and answered 0. A failed query
// lets the operation go on (it still checks its own board).
bool Lacks(const uint8_t* wwn, uint32_t tag) {
  uint32_t value = 1;
  return core::_IntGetHBAFeature(wwn, tag, &value) == 0 && value == 0;
}
bool Has(const uint8_t* wwn, uint32_t tag, uint32_t* status) {
  uint32_t value = 0;
  *status = core::_IntGetHBAFeature(wwn, tag, &value);
  return *status == 0 && value == 1;
}

void SemaphoreTrace(const char* text) {
  if (core::LogOn(core::kLogSemaphore)) core::LogLine(core::RmLogFile.load(), text);
}

uint32_t SwitchBootBios(uint32_t board, bool enable) {
  if (kvtaccess::IsFc16Or32GbBoard(static_cast<int32_t>(board)) ||
      kvtaccess::IsFc16GbChipConvergedBoard(static_cast<int32_t>(board))) {
    uint8_t current = 0;
    uint32_t status = kvtaccess::SC_GetBootBiosEnable(board, &current);
    if (status == 0 && current != (enable ? 1 : 0)) {
      status = kvtaccess::SC_SetBootBiosEnable(board, enable ? 1 : 0);
      if (status == 0) status = kvtaccess::SetBootBiosStateSli4(board, enable ? 1 : 0);
      // A boot entry that refuses the state leaves the enable byte as it
      // was: a refused switch must not have switched the boot code.
      if (status != 0) kvtaccess::SC_SetBootBiosEnable(board, current);
    }
    return status;
  }
  if (!enable) return kvtaccess::DisableBootBios(board) == 0 ? kStatusOk : kStatusDisableBootBios;
  uint32_t wakeup[kvtaccess::kWakeupWords] = {};
  if (kvtaccess::ReadWakeupParms(board, wakeup) != 0) return kStatusReadWakeupParms;
  kvtaccess::BootBiosList programs{};
  const int listed = kvtaccess::ListBootBiosPrograms(board, &programs);
  const uint32_t count = programs.activeCount + programs.inactiveCount;
  if (count == 0) return kStatusBootBiosNotPresent;
  if (listed == 1) return kStatusOk;  // already the started program
  for (uint32_t i = 0; i < count && i < kvtaccess::kFlashLoadListRoom; ++i) {
    const kvtaccess::BootBiosEntry& program = programs.entries[i];
    if ((program.programId[0] >> 24) != kBootBiosProgramType || program.active) continue;
    return maint::UpdateWakeupParms(board, program.programId) == 0 ? kStatusOk : kStatusUpdateWakeupParms;
  }
  return kStatusBootBiosNotPresent;
}

}  // namespace

uint32_t SetBootBiosState(const uint8_t* wwn, uint32_t state) {
  const bool enable = (state & 1) != 0;
  uint32_t query = 0;
  if (Has(wwn, kFeatureNicFunction, &query)) return Local().nicSetBootEnabled(wwn, enable ? 1 : 0);
  const int32_t board = core::GetBoardNumberFromWwn(wwn);
  if (board < 0) return kStatusInvalidHandle;
  if (Lacks(wwn, kFeatureBootFromSan) || Lacks(wwn, kFeatureEnableBfs)) return kStatusHardwareOrFirmwareNotSupported;
  if (core::IsBoardInTargetMode(board)) return kStatusTargetMode;
  SemaphoreTrace("SetBootBiosState: calling acquireHbaSemaphore: ");
  if (core::acquireHbaSemaphore(wwn) != 0) {
    SemaphoreTrace("SetBootBiosState: acquireHbaSemaphore failed ");
    return kStatusAdapterBusy;
  }
  const uint32_t status = SwitchBootBios(static_cast<uint32_t>(board), enable);
  SemaphoreTrace("SetBootBiosState: calling releaseHbaSemaphore: ");
  core::releaseHbaSemaphore(wwn);
  return status;
}

uint32_t SetNetbootParams(const uint8_t* wwn, uint32_t value, const char* text) {
  uint32_t status = 0;
  if (Has(wwn, kFeatureNicFunction, &status) || Has(wwn, kFeatureKorsitCna, &status))
    return Local().nicSetNetbootParams(wwn, value, text);
  return status;
}

// ---- local port list ----------------------------------------------------------

uint32_t GetAllLocalNodeAddr(RM_NodeAddrList* list) {
  if (list == nullptr) return kStatusNullBuffer;
  std::vector<int32_t> boards(1);
  uint32_t count = 1;
  int32_t status = core::GetAllLocalBoardNumbers(&count, boards.data());
  if (status == static_cast<int32_t>(kStatusMoreData)) {
    try {
      boards.assign(count, 0);
    } catch (const std::bad_alloc&) {
      return kStatusNoMemory;
    }
    status = core::GetAllLocalBoardNumbers(&count, boards.data());
  }
  if (status != 0) return static_cast<uint32_t>(status);
  if (list->Count < count) {
    list->Count = count;
    return kStatusInsufficientBuffer;
  }
  uint32_t written = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (core::KvtGetWwpn(boards[i], list->Wwn[written].wwn) == 0) ++written;
  list->Count = written;
  return kStatusOk;
}

// ---- statuses -----------------------------------------------------------------

void MapAuthStatus(uint32_t* status) {
  if (status == nullptr) return;
  const uint32_t s = *status;
  uint32_t mapped = kStatusError;
  if (s == 0)
    mapped = 0;
  else if (s == 0x8001)
    mapped = 70;
  else if (s == 0x8002)
    mapped = 87;
  else if (s == 0x8003)
    mapped = 88;
  else if (s >= 0x8004 && s <= 0x8011)
    mapped = 71 + (s - 0x8004);
  else if (s == 0x8030)
    mapped = 85;
  else if (s == 0x8031)
    mapped = 86;
  else if (s == 0x8032)
    mapped = 93;
  else if (s == 0x8033)
    mapped = 95;
  else if (s == 0x8034)
    mapped = 94;
  else if (s == 0x8040)
    mapped = kStatusNotAdministrator;
  *status = mapped;
}

// ---- driver versions ------------------------------------------------------------

void ParseDriverVersion(const char* text, uint32_t* major, uint32_t* minor) {
  uint32_t ma = 0, mi = 0;
  if (text != nullptr) {
    const char* p = text;
    while (std::isdigit(static_cast<unsigned char>(*p))) ma = ma * 10 + static_cast<uint32_t>(*p++ - '0');
    if (p != text && *p == '.') {
      const char* q = ++p;
      while (std::isdigit(static_cast<unsigned char>(*p))) mi = mi * 10 + static_cast<uint32_t>(*p++ - '0');
      if (p == q || !std::isalpha(static_cast<unsigned char>(*p))) ma = mi = 0;
    } else {
      ma = 0;
    }
  }
  if (major != nullptr) *major = ma;
  if (minor != nullptr) *minor = mi;
}

namespace {

char gDriverVersions[kDriverVersionSlots][kDriverVersionTextBytes];

// The drivers whose version texts the mailbox layer can judge, and where
// the version number starts in their version text.
struct DriverVersionRule {
  const char* driver;
  const char* serviceType;  // the text's first word
  int dashesBeforeVersion;
};
constexpr DriverVersionRule kDriverVersionRules[] = {{"kvtstor", "SERVICE_TYPE_STOR_MINI", 1},
                                                     {"gnxnds", "SERVICE_TYPE_SCSI_MINI", 1},
                                                     {"gn6nds35", "SERVICE_TYPE_SCSI_MINI", 1},
                                                     {"kvtsli2", "SERVICE_TYPE_PORT", 2}};

// The text after the n-th "-", or the whole text when it has fewer.
std::string_view AfterDashes(std::string_view text, int n) {
  std::string_view rest = text;
  for (int i = 0; i < n; ++i) {
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return text;
    rest.remove_prefix(dash + 1);
  }
  return rest;
}

// Offsets of the HBA API adapter attributes in the miniport's record.
constexpr size_t kHbaApiRecordBytes = 2192;
constexpr size_t kDriverVersionAt = 1160;
constexpr size_t kDriverNameAt = 1936;

}  // namespace

void BuildBoardDriverVersionTable() {
  std::vector<uint8_t> record(kHbaApiRecordBytes);
  for (uint32_t board = 0; board < kDriverVersionSlots; ++board) {
    gDriverVersions[board][0] = '\0';
    const plat::dev::Handle handle = kvtaccess::MiniportHandle(board);
    if (handle == plat::dev::kInvalidHandle) continue;
    std::fill(record.begin(), record.end(), 0);
    if (kvtaccess::GetMiniportHbaApiData(handle, record.data()) != 0) continue;
    const char* version = reinterpret_cast<const char*>(record.data() + kDriverVersionAt);
    const char* name = reinterpret_cast<const char*>(record.data() + kDriverNameAt);
    const std::string_view versionText(version, strnlen(version, 256));
    if (versionText.empty()) continue;
    const std::string_view nameText(name, strnlen(name, 256));
    // The first word is the driver's service type; an unknown driver gets an
    // empty first word.
    const char* word = "";
    int dashes = 1;
    for (const DriverVersionRule& rule : kDriverVersionRules)
      if (plat::iequals(nameText, rule.driver)) {
        word = rule.serviceType;
        dashes = rule.dashesBeforeVersion;
      }
    const std::string_view number = AfterDashes(versionText, dashes);
    std::snprintf(gDriverVersions[board], kDriverVersionTextBytes, "%s %.*s", word, static_cast<int>(number.size()),
                  number.data());
  }
}

const char* BoardDriverVersionText(uint32_t board) {
  return board < kDriverVersionSlots ? gDriverVersions[board] : "";
}

// ---- repository file names ---------------------------------------------------

namespace {

template <class Char>
std::basic_string<Char> RepositoryName(std::basic_string_view<Char> path) {
  size_t start = 0;
  if (path.size() >= 2 && path[1] == Char(':')) start = 2;
  for (size_t i = start; i < path.size(); ++i)
    if (path[i] == Char('\\') || path[i] == Char('/')) start = i + 1;
  std::basic_string<Char> name(path.substr(start));
  const size_t dot = name.rfind(Char('.'));
  const size_t baseEnd = dot == std::basic_string<Char>::npos ? name.size() : dot;
  for (size_t i = 0; i < baseEnd; ++i)
    if (name[i] == Char(' ')) name[i] = Char('_');
  return name;
}

}  // namespace

uint32_t MakeRepositoryFileName(const char* path, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return kStatusPathLength;
  out[0] = '\0';
  if (path == nullptr) return kStatusInvalidArgument;
  const std::string full = RepositoryFolder() + RepositoryName<char>(path);
  if (full.size() >= plat::kMaxPath || full.size() >= outSize) return kStatusPathLength;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return kStatusOk;
}

uint32_t MakeRepositoryFileNameW(const char16_t* path, char16_t* out, size_t outChars) {
  if (out == nullptr || outChars == 0) return kStatusPathLength;
  out[0] = u'\0';
  if (path == nullptr) return kStatusInvalidArgument;
  const std::u16string full = plat::toUtf16(RepositoryFolder()) + RepositoryName<char16_t>(plat::u16view(path));
  if (full.size() >= plat::kMaxPath || full.size() >= outChars) return kStatusPathLength;
  std::memcpy(out, full.c_str(), (full.size() + 1) * sizeof(char16_t));
  return kStatusOk;
}

uint32_t VirtualMachineOperation() { return kStatusNotSupported; }

uint64_t WwnValue(const HBA_WWN& wwn) {
  uint64_t value = 0;
  std::memcpy(&value, wwn.wwn, sizeof value);
  return value;
}

}  // namespace api
