// What the NVMe commands share: their argument forms (target names,
// namespace and controller ids, optional name=value arguments), the
// subsystem lists and the controller-id lookup.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandTable.h"
#include "mgmtcore/rm_api.h"

namespace portcmd::commands::nvme {

inline constexpr int32_t kBadIdentifier = 21;
inline constexpr int32_t kNoBufferRoom = 35;
inline constexpr int32_t kNoMemory = 193;
inline constexpr int32_t kSubsystemNotFound = 821;
inline constexpr int32_t kNoSubsystemEntries = 823;
inline constexpr int32_t kTargetNotFound = 824;
inline constexpr size_t kIdentifyBytes = 4096;
inline constexpr size_t kNqnChars = 255;

inline constexpr uint8_t kConfigured = 1;
inline constexpr uint8_t kDiscovered = 2;

inline constexpr const char* kIncorrectCount = "\nERROR: Incorrect number of parameters\n\n";
inline constexpr const char* kNoBuffer = "\nERROR: Unable to allocate buffer\n\n";
inline constexpr const char* kBadParameterName = "\nERROR: Bad Parameter Name\n\n";

// The message, the command's usage text, and 'status'.
int32_t Refuse(const CommandArgs& args, const char* message, int32_t status);

// A target WWPN or WWNN argument; nullopt after the invalid-format message
// and the usage text.
std::optional<HBA_WWN> ReadTargetName(const CommandArgs& args, const char* text);

// The NQN argument, cut to 255 characters.
std::string ReadNqn(const char* text);

// A "0x" namespace id; nullopt after its message and the status line of 21.
std::optional<uint32_t> ReadNamespaceId(const char* text);
// A "0x" controller id; nullopt after "Invalid controller identifier" and
// the status line of the parse's status (*status).
std::optional<uint16_t> ReadControllerId(std::string_view text, int32_t* status);

// An optional argument's name compared with 'expected' over its length.
bool NameIs(const std::string& name, std::string_view expected);
// The argument lower-cased in place.
void LowerInPlace(char* text);
// "raw" in its first three characters.
bool IsRawArgument(const char* text);

// A number as typed: decimal (digits only) or hexadecimal ("0x" optional)
// read without cutting (a value past 64 bits reads as the largest).
uint64_t ReadWideNumber(std::string_view text, bool hexadecimal);

// An NVMe list (u32 version 1, u32 count: room in, entries out or needed
// with 7, u32 reserved, then 'entry'-byte entries) read with room for
// 'first' entries, grown once to the count it reports with 7. nullopt when
// that room cannot be had; 'grown' (when given) tells that the answer is
// the second call's.
std::optional<int32_t> ReadNvmeList(std::vector<uint8_t>& list, size_t entry, uint32_t first,
                                    const std::function<int32_t(uint8_t*)>& ask, bool* grown = nullptr);
// The entries such a list holds (never past its room).
uint32_t NvmeListCount(const std::vector<uint8_t>& list, size_t entry);

// The subsystem list of an initiator port: RM_GetNvmeSubsystemList with
// room for 'first' entries, grown once on 7. nullopt when the room for the
// reported count cannot be had; 'grown' (when given) tells that the answer
// is the second call's.
struct SubsystemList {
  std::vector<uint8_t> bytes;
  uint32_t count() const;
  const uint8_t* entry(uint32_t i) const;  // NvmeSubsystemEntry, 284 bytes
};
inline constexpr size_t kSubsystemEntryBytes = 284;
inline constexpr size_t kNvmeListHeader = 12;
std::optional<int32_t> ReadSubsystems(RM_HostAddr host, const HBA_WWN& port, const HBA_WWN& target, uint8_t kind,
                                      uint8_t merge, uint32_t first, SubsystemList& list, bool* grown = nullptr);

// The entry's fields.
std::string EntryNqn(const uint8_t* entry);
inline const uint8_t* EntryTarget(const uint8_t* entry) { return entry + 256; }
inline const uint8_t* EntryTargetNode(const uint8_t* entry) { return entry + 264; }
uint16_t EntryControllerId(const uint8_t* entry);

// The controller id of the subsystem 'nqn' behind 'target': the first
// discovered, then configured, entry whose whole NQN and target WWPN are
// the given ones. 0 and the id, 821 when none is, a list's failure status,
// or 193.
int32_t LookupNvmeControllerId(RM_HostAddr host, const HBA_WWN& port, const HBA_WWN& target, const std::string& nqn,
                               uint16_t* controllerId);

// A line whose format holds eight "%02x" conversions, with the bytes of
// the WWN.
void PrintLowerWwn(const char* format, const uint8_t* wwn);

}  // namespace portcmd::commands::nvme
