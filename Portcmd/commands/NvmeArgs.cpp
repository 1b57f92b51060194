#include "commands/NvmeArgs.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/Usage.h"
#include "commands/ArgForms.h"
#include "commands/ListRoom.h"
#include "plat/bytes.h"

namespace portcmd::commands::nvme {

int32_t Refuse(const CommandArgs& args, const char* message, int32_t status) {
  Out("%s", message);
  PrintCommandHelp(0, args.entry->name, nullptr);
  return status;
}

std::optional<HBA_WWN> ReadTargetName(const CommandArgs& args, const char* text) {
  HBA_WWN wwn{};
  if (ParsePortId(text, &wwn)) return wwn;
  Out("\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n");
  PrintCommandHelp(0, args.entry->name, nullptr);
  return std::nullopt;
}

std::string ReadNqn(const char* text) { return std::string(text, strnlen(text, kNqnChars)); }

std::optional<uint32_t> ReadNamespaceId(const char* text) {
  uint32_t id = 0;
  if (ParseHex32(&id, text) != 0) {
    Out("\nERROR: Invalid namespace identifier\n");
  } else if (id == 0) {
    Out("\nERROR: Invalid namespace identifier (cannot be zero)\n");
  } else {
    return id;
  }
  PrintRmError(kBadIdentifier);
  return std::nullopt;
}

std::optional<uint16_t> ReadControllerId(std::string_view text, int32_t* status) {
  uint16_t id = 0;
  *status = ParseHex16(&id, text);
  if (*status == 0) return id;
  Out("\nERROR: Invalid controller identifier\n");
  PrintRmError(*status);
  return std::nullopt;
}

bool NameIs(const std::string& name, std::string_view expected) {
  return name.size() >= expected.size() && name.compare(0, expected.size(), expected) == 0;
}

void LowerInPlace(char* text) {
  for (char* c = text; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
}

bool IsRawArgument(const char* text) { return std::strncmp(text, "raw", 3) == 0; }

uint64_t ReadWideNumber(std::string_view text, bool hexadecimal) {
  if (hexadecimal && text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  const uint64_t base = hexadecimal ? 16 : 10;
  uint64_t value = 0;
  for (char c : text) {
    const int lower = std::tolower(static_cast<unsigned char>(c));
    uint64_t digit;
    if (lower >= '0' && lower <= '9')
      digit = static_cast<uint64_t>(lower - '0');
    else if (hexadecimal && lower >= 'a' && lower <= 'f')
      digit = static_cast<uint64_t>(lower - 'a' + 10);
    else
      break;
    value = value > (UINT64_MAX - digit) / base ? UINT64_MAX : value * base + digit;
  }
  return value;
}

std::optional<int32_t> ReadNvmeList(std::vector<uint8_t>& list, size_t entry, uint32_t first,
                                    const std::function<int32_t(uint8_t*)>& ask, bool* grown) {
  if (grown) *grown = false;
  auto room = [&](uint32_t count) {
    if (!MakeZeroedRoom(list, kNvmeListHeader, count, entry)) return false;
    plat::StoreU32(list.data(), 0, 1);
    plat::StoreU32(list.data(), 4, count);
    return true;
  };
  if (!room(first)) return std::nullopt;
  const int32_t status = ask(list.data());
  if (status != 7) return status;
  if (!room(plat::LoadU32(list.data(), 4))) return std::nullopt;
  if (grown) *grown = true;
  return ask(list.data());
}

uint32_t NvmeListCount(const std::vector<uint8_t>& list, size_t entry) {
  const uint32_t held = static_cast<uint32_t>((list.size() - kNvmeListHeader) / entry);
  return std::min(plat::LoadU32(list.data(), 4), held);
}

uint32_t SubsystemList::count() const { return NvmeListCount(bytes, kSubsystemEntryBytes); }
const uint8_t* SubsystemList::entry(uint32_t i) const {
  return bytes.data() + kNvmeListHeader + i * kSubsystemEntryBytes;
}

std::optional<int32_t> ReadSubsystems(RM_HostAddr host, const HBA_WWN& port, const HBA_WWN& target, uint8_t kind,
                                      uint8_t merge, uint32_t first, SubsystemList& list, bool* grown) {
  return ReadNvmeList(
      list.bytes, kSubsystemEntryBytes, first,
      [&](uint8_t* l) { return static_cast<int32_t>(RMCALL(RM_GetNvmeSubsystemList)(host, port, target, l, kind, merge)); },
      grown);
}

std::string EntryNqn(const uint8_t* entry) {
  const char* text = reinterpret_cast<const char*>(entry);
  return std::string(text, strnlen(text, 256));
}
uint16_t EntryControllerId(const uint8_t* entry) { return plat::LoadU16(entry, 272); }

namespace {

// The controller id of the first entry naming the subsystem.
std::optional<uint16_t> FindController(const SubsystemList& list, const HBA_WWN& target, const std::string& nqn) {
  for (uint32_t i = 0; i < list.count(); ++i) {
    const uint8_t* e = list.entry(i);
    // The whole name: one subsystem's name may begin another's.
    if (EntryNqn(e) == nqn && std::memcmp(EntryTarget(e), target.wwn, 8) == 0) return EntryControllerId(e);
  }
  return std::nullopt;
}

constexpr uint32_t kLookupRoom = 16;

}  // namespace

int32_t LookupNvmeControllerId(RM_HostAddr host, const HBA_WWN& port, const HBA_WWN& target, const std::string& nqn,
                               uint16_t* controllerId) {
  SubsystemList list;
  // Discovered subsystems first: a failure there only skips them.
  bool grown = false;
  std::optional<int32_t> read = ReadSubsystems(host, port, target, kDiscovered, 1, kLookupRoom, list, &grown);
  if (!read) return kNoMemory;
  if (*read == 0) {
    if (const std::optional<uint16_t> found = FindController(list, target, nqn)) {
      *controllerId = *found;
      return 0;
    }
  } else if (grown) {
    return *read;
  }
  read = ReadSubsystems(host, port, target, kConfigured, 1, kLookupRoom, list);
  if (!read) return kNoMemory;
  if (*read != 0) return *read;
  if (const std::optional<uint16_t> found = FindController(list, target, nqn)) {
    *controllerId = *found;
    return 0;
  }
  return kSubsystemNotFound;
}

void PrintLowerWwn(const char* format, const uint8_t* w) {
  Out(format, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

}  // namespace portcmd::commands::nvme
