// The disk-encryption commands: thin layers over the library's encryption
// operations (this host only), which reach the outside client library.
// Every failure prints the command's message name, the operation and the
// library's error text, and exits with the status.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Files.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "plat/bytes.h"

namespace portcmd::commands {
namespace {

constexpr HBA_WWN kNoPort{};
constexpr RM_HostAddr kLocalHost{};
constexpr int32_t kBadArgument = 21;
constexpr int32_t kMoreData = 7;
constexpr int32_t kNoMemory = 8;

// Record sizes of the encryption operations.
constexpr size_t kEAdapter = 1284;
constexpr size_t kELunId = 128;
constexpr size_t kServerKey = 1028;
constexpr size_t kKeyAttribute = 520;
constexpr size_t kMigration = 176;
constexpr size_t kELunInfoHeader = 296;
constexpr size_t kELunRange = 144;

constexpr const char* kCryptoNames[] = {"No Encryption",
                                        "AES Keywrap 128-bit",
                                        "AES Keywrap 256-bit",
                                        "AES Keywrap 128-bit hybrid",
                                        "AES Keywrap 256-bit hybrid",
                                        "AES CBC 128-bit",
                                        "AES CBC 256-bit",
                                        "AES XTS 128-bit",
                                        "AES XTS 256-bit",
                                        "AES CBC 128-bit (no increment)",
                                        "AES CBC 256-bit (no increment)",
                                        "AES XTS 128-bit (no increment)",
                                        "AES XTS 256-bit (no increment)"};
constexpr int32_t kCryptoTypes = 13;

const char* CryptoName(uint32_t type) { return type < kCryptoTypes ? kCryptoNames[type] : "Unknown"; }

const char* ELunStateName(uint32_t state) {
  switch (state) {
    case 0: return "NEW: No eLUN data store";
    case 1: return "CREATED: eLUN data store OK";
    case 2: return "PRESENT: Physical connections OK";
    case 3: return "INITIALIZING: Obtaining encryption data";
    case 4: return "AVAILABLE: Ready for use";
    case 5: return "AVAILABLE_NO_KEY: Present, not associated";
    case 20: return "BEGIN_MIGRATION: Starting migration";
    case 21: return "MIGRATING: Performing migration";
    case 22: return "END_MIGRATION: Finishing migration";
    case 254: return "OFFLINE: Insufficient physical connections";
    default: return "Unknown State";
  }
}

const char* MigrationStateName(uint32_t state) {
  static constexpr const char* kNames[] = {"Pending",
                                           "Initializing",
                                           "Active",
                                           "Paused due to management command",
                                           "Paused due to an unforseen error",
                                           "Paused, no LUN",
                                           "Paused, Sys Error",
                                           "Complete",
                                           "Failed",
                                           "Exiting"};
  return state >= 1 && state <= 10 ? kNames[state - 1] : "Unknown";
}

// A text field of 'room' bytes at 'offset' of a record the library filled
// (from this host's or another host's encryption service): shown escaped,
// never past the field or the record.
std::string Text(const std::vector<uint8_t>& b, size_t offset, size_t room) {
  if (offset >= b.size()) return {};
  return ShownField(reinterpret_cast<const char*>(b.data() + offset), std::min(room, b.size() - offset));
}

// The common failure report.
int32_t Failed(const char* message, const char* operation, int32_t status, RM_HostAddr host = kLocalHost) {
  Out("\nERROR: PORTCMD_%s: ", message);
  Out("%s() Failed.\n", operation);
  const char* text = RMCALL(RM_GetKvtSecErrorString)(host, kNoPort);
  Out("%s", text ? text : "");
  return status;
}

// The list pattern: one entry first, then as many as the library asks for.
template <class Call>
int32_t ListTwice(size_t entrySize, std::vector<uint8_t>* buffer, int32_t* count, Call&& call) {
  *count = 1;
  buffer->assign(entrySize, 0);
  int32_t status = call(count, buffer->data());
  if (status == kMoreData && *count > 0) {
    if (!MakeZeroedRoom(*buffer, 0, static_cast<size_t>(*count), entrySize)) return kNoMemory;
    status = call(count, buffer->data());
  }
  return status;
}

int32_t PORTCMD_ListEAdapters(CommandArgs&) {
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  int32_t count = 0;
  const int32_t s = ListTwice(kEAdapter, &list, &count, [&](int32_t* n, void* b) {
    return RMCALL(RM_ListEAdapters)(host, kNoPort, n, b);
  });
  if (s != 0) return Failed("ListEAdapters", "RM_ListEAdapters", s, host);
  Out("\nEncryption Adapters List: \n\n");
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(i) * kEAdapter;
    Out("eAdapter ID:  %s\n", Text(list, at, 1024).c_str());
    Out("OS Path:      %s\n", Text(list, at + 1028, kEAdapter - 1028).c_str());
    Out("Port Number:  %d\n", static_cast<int32_t>(plat::LoadU32(list.data(), at + 1024)));
    Out("\n");
  }
  Out("\n");
  return 0;
}

int32_t PORTCMD_SetSoftwareEncryption(CommandArgs& args) {
  const char option = args.args[1][0];
  if (option != '0' && option != '1') {
    Out("\nportcmd: Invalid command line argument '%s' specified\n\n", args.args[1]);
    Out("SetSoftwareEncryption <eAdapterId> <Option>\n  eAdapterId: AdapterId returned by ListEAdapters\n  Option: "
        "{0, 1}\n    0: Disable Software Encryption\n    1: Enable  Software Encryption\n\n");
    return kBadArgument;  // a refused change must not read as done
  }
  const int32_t s = RMCALL(RM_SetSoftwareEncryption)(kLocalHost, kNoPort, args.args[0], option == '1' ? 1 : 0);
  return s != 0 ? Failed("SetSoftwareEncryption", "RM_SetSoftwareEncryption", s) : 0;
}

int32_t PORTCMD_AssociateELun(CommandArgs& args) {
  std::string path;
  if (int32_t s = GetExistingFileFullName(args.args[args.count - 1], &path); s != 0) {
    PrintRmError(s);
    return s;
  }
  const char* lun = args.count > 1 ? args.args[0] : nullptr;
  const int32_t s = RMCALL(RM_AssociateELun)(kLocalHost, kNoPort, lun, path.data());
  return s != 0 ? Failed("AssociateELun", "RM_AssociateELun", s) : 0;
}

int32_t PORTCMD_ExportELunAssociation(CommandArgs& args) {
  std::string name = args.args[1];
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".xml") != 0) name += ".xml";
  std::string path;
  int32_t s = GetFullFileName(name, &path);
  if (s == 0) s = RMCALL(RM_ExportELunAssociation)(kLocalHost, kNoPort, args.args[0], path.data());
  return s != 0 ? Failed("ExportELunAssociation", "RM_ExportELunAssociation", s) : 0;
}

int32_t PORTCMD_GetCryptoParams(CommandArgs&) {
  const RM_HostAddr host = GetHostHandle();
  int32_t type = 0;
  const int32_t s = RMCALL(RM_GetCryptoParams)(host, kNoPort, &type);
  if (s != 0) return Failed("GettCryptoParams", "RM_GetCryptoParams", s, host);
  Out("\nCurrent Encryption Setting: %s\n\n", CryptoName(static_cast<uint32_t>(type)));
  return 0;
}

int32_t PORTCMD_SetCryptoParams(CommandArgs& args) {
  if (!IsDecimalText(args.args[0])) {
    PrintRmError(kBadArgument);
    return kBadArgument;
  }
  const long type = std::strtol(args.args[0], nullptr, 10);
  if (type >= kCryptoTypes) {
    Out("\nportcmd: Invalid command line argument '%s' specified\n", args.args[0]);
    Out("SetCryptoParams <type>\n  type: type value returned by ListCryptoParams\n\n");
    return kBadArgument;  // a refused change must not read as done
  }
  const int32_t s = RMCALL(RM_SetCryptoParams)(kLocalHost, kNoPort, static_cast<int32_t>(type));
  return s != 0 ? Failed("SetCryptoParams", "RM_SetCryptoParams", s) : 0;
}

int32_t PORTCMD_ListCryptoParams(CommandArgs&) {
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  int32_t count = 0;
  const int32_t s = ListTwice(4, &list, &count, [&](int32_t* n, void* b) {
    return RMCALL(RM_ListCryptoParams)(host, kNoPort, n, b);
  });
  if (s != 0) return Failed("ListCryptoParams", "RM_ListCryptoParams", s, host);
  Out("\nEncryption Parameters List: \n\n");
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t type = plat::LoadU32(list.data(), static_cast<size_t>(i) * 4);
    Out("Type: %2d: %s\n\n", static_cast<int32_t>(type), CryptoName(type));
  }
  Out("\n");
  return 0;
}

// The E-LUN information with as many ranges as it has: 0 or the library's
// status; 'noMemory' tells that the room for it could not be had.
int32_t ReadELunInformation(const char* lun, std::vector<uint8_t>* info, bool* noMemory) {
  uint32_t ranges = 1;
  *noMemory = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!MakeZeroedRoom(*info, kELunInfoHeader, ranges, kELunRange)) {
      *noMemory = true;
      return kNoMemory;
    }
    plat::StoreU32(info->data(), 292, ranges);
    const int32_t s = RMCALL(RM_GetELunInformation)(kLocalHost, kNoPort, lun, info->data());
    if (s != kMoreData || attempt == 1) return s;
    ranges = std::max<uint32_t>(plat::LoadU32(info->data(), 292), 1);
  }
  return 0;
}

// GetELunInformation prints the whole record, GetELunStatus its state only.
int32_t ShowELunInformation(CommandArgs& args, bool stateOnly) {
  std::vector<uint8_t> info;
  bool noMemory = false;
  const int32_t s = ReadELunInformation(args.args[0], &info, &noMemory);
  if (noMemory) return s;  // without a report
  if (s != 0) return Failed("GetELunInformation", "RM_GetELunInformation", s);
  if (stateOnly) {
    Out("\nELun Status:    %s\n", ELunStateName(plat::LoadU32(info.data(), 0)));
    Out("\n");
    return 0;
  }
  const uint32_t ranges = plat::LoadU32(info.data(), 292);
  Out("\nInformation for ELun ID %s: \n\n", args.args[0]);
  Out("Device Path:       %s\n", Text(info, 4, 288).c_str());
  Out("# of Ranges:       %d\n", static_cast<int32_t>(ranges));
  Out("ELun Status:       %s\n", ELunStateName(plat::LoadU32(info.data(), 0)));
  Out("\n");
  for (uint32_t i = 0; i < ranges && kELunInfoHeader + (i + 1) * kELunRange <= info.size(); ++i) {
    const size_t at = kELunInfoHeader + i * kELunRange;
    Out("  Physical Lun ID:  %s\n", Text(info, at + 16, kELunRange - 16).c_str());
    Out("  Starting Offset:  %lld\n", static_cast<long long>(plat::LoadU64(info.data(), at)));
    Out("  Size:             ");
    PrintByteSize(plat::LoadU64(info.data(), at + 8));
    Out("\n");
  }
  return 0;
}
int32_t PORTCMD_GetELunInformation(CommandArgs& args) { return ShowELunInformation(args, false); }
int32_t PORTCMD_GetELunStatus(CommandArgs& args) { return ShowELunInformation(args, true); }

int32_t PORTCMD_ListELuns(CommandArgs&) {
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  int32_t count = 0;
  const int32_t s = ListTwice(kELunId, &list, &count, [&](int32_t* n, void* b) {
    return RMCALL(RM_ListELuns)(host, kNoPort, n, b);
  });
  if (s != 0) return Failed("ListELuns", "RM_ListELuns", s, host);
  Out("\nEncrypted LUN List: \n\n");
  for (int32_t i = 0; i < count; ++i)
    Out("eLUN ID:  %s\n", Text(list, static_cast<size_t>(i) * kELunId, kELunId).c_str());
  Out("\n");
  return 0;
}

// The commands of one E-LUN id and nothing to print.
struct ELunStep {
  const char* message;
  const char* operation;
  RM_STATUS (*call)(RM_HostAddr, HBA_WWN, const char*);
};
int32_t RunELunStep(const ELunStep& step, CommandArgs& args) {
  const int32_t s = step.call(kLocalHost, kNoPort, args.args[0]);
  return s != 0 ? Failed(step.message, step.operation, s) : 0;
}
#define KVT_ELUN_STEP(name) \
  int32_t PORTCMD_##name(CommandArgs& args) { return RunELunStep({#name, "RM_" #name, RMCALL(RM_##name)}, args); }
KVT_ELUN_STEP(ProvisionELun)
KVT_ELUN_STEP(UnprovisionELun)
KVT_ELUN_STEP(StartELunMigration)
KVT_ELUN_STEP(StopELunMigration)
KVT_ELUN_STEP(PauseELunMigration)
KVT_ELUN_STEP(ResumeELunMigration)
#undef KVT_ELUN_STEP

int32_t PORTCMD_GetELunMigrationStatus(CommandArgs& args) {
  const char* lun = args.count > 0 ? args.args[0] : nullptr;
  std::vector<uint8_t> list;
  int32_t count = 0;
  const int32_t s = ListTwice(kMigration, &list, &count, [&](int32_t* n, void* b) {
    return RMCALL(RM_GetELunMigrationStatus)(kLocalHost, kNoPort, lun, n, b);
  });
  if (s != 0) return Failed("GetELunMigrationStatus", "RM_GetELunMigrationStatus", s);
  Out("\neLUN Migration Status:\n\n");
  Out("eLUN Migration Count: %d\n\n", count);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = list.data() + static_cast<size_t>(i) * kMigration;
    const uint32_t state = plat::LoadU32(r, 128);
    Out("  Physical Lun ID:  %s\n", Text(list, static_cast<size_t>(i) * kMigration, 128).c_str());
    Out("  Migration State:  %s\n", MigrationStateName(state));
    Out("  Status:           %d\n", static_cast<int32_t>(plat::LoadU32(r, 132)));
    Out("  TotalBlocks:      %lld\n", static_cast<long long>(plat::LoadU64(r, 136)));
    Out("  BlocksCompleted:  %lld\n", static_cast<long long>(plat::LoadU64(r, 144)));
    Out("  SoftErrorCount:   %d\n", static_cast<int32_t>(plat::LoadU32(r, 152)));
    Out("  HardErrorCount:   %d\n", static_cast<int32_t>(plat::LoadU32(r, 156)));
    if (state != 1 && state != 2) Out("  StartTime:        %s\n", FormatPackedTime(plat::LoadU32(r, 160)).c_str());
    if (state == 4 || state == 8 || state == 10)
      Out("  EndTime:          %s\n", FormatPackedTime(plat::LoadU32(r, 168)).c_str());
    Out("\n");
  }
  return 0;
}

// The commands of one file and nothing to print: an input file must exist.
struct FileStep {
  const char* message;
  const char* operation;
  bool mustExist;
  RM_STATUS (*call)(RM_HostAddr, HBA_WWN, const std::string& path);
};
int32_t RunFileStep(const FileStep& step, CommandArgs& args) {
  std::string path;
  int32_t s = step.mustExist ? GetExistingFileFullName(args.args[0], &path) : GetFullFileName(args.args[0], &path);
  if (s != 0 && step.mustExist) {
    PrintRmError(s);
    return s;
  }
  if (s == 0) s = step.call(kLocalHost, kNoPort, path);
  return s != 0 ? Failed(step.message, step.operation, s) : 0;
}
int32_t PORTCMD_ConfigureKeyManagerClient(CommandArgs& args) {
  return RunFileStep({"ConfigureKeyManagerClient", "RM_ConfigureKeyManagerClient", true,
                      [](RM_HostAddr h, HBA_WWN w, const std::string& p) {
                        return RMCALL(RM_ConfigureKeyManagerClient)(h, w, const_cast<char*>(p.c_str()));
                      }},
                     args);
}
int32_t PORTCMD_GetKeyManagerClientParamsFile(CommandArgs& args) {
  return RunFileStep({"GetKeyManagerClientParamsFile", "RM_GetKeyManagerClientParamsFile", false,
                      [](RM_HostAddr h, HBA_WWN w, const std::string& p) {
                        return RMCALL(RM_GetKeyManagerClientParamsFile)(h, w, const_cast<char*>(p.c_str()));
                      }},
                     args);
}
int32_t PORTCMD_ApplyPolicy(CommandArgs& args) {
  return RunFileStep({"ApplyPolicy", "RM_ApplyPolicy", true,
                      [](RM_HostAddr h, HBA_WWN w, const std::string& p) {
                        return RMCALL(RM_ApplyPolicy)(h, w, p.c_str());
                      }},
                     args);
}
int32_t PORTCMD_GetPolicyFile(CommandArgs& args) {
  return RunFileStep({"GetPolicyFile", "RM_GetPolicyFile", false,
                      [](RM_HostAddr h, HBA_WWN w, const std::string& p) {
                        return RMCALL(RM_GetPolicyFile)(h, w, p.c_str());
                      }},
                     args);
}
int32_t PORTCMD_InstallServerKeys(CommandArgs& args) {
  return RunFileStep({"InstallServerKeys", "RM_InstallServerKeys", true,
                      [](RM_HostAddr h, HBA_WWN w, const std::string& p) {
                        return RMCALL(RM_InstallServerKeys)(h, w, p.c_str());
                      }},
                     args);
}

int32_t PORTCMD_GetKeyManagerVersion(CommandArgs&) {
  char version[256] = {};
  const int32_t s = RMCALL(RM_GetKeyManagerVersion)(kLocalHost, kNoPort, version);
  if (s != 0) return Failed("GetKeyManagerVersion", "RM_GetKeyManagerVersion", s);
  Out("\nKey Manager Version: %s\n", ShownField(version).c_str());
  Out("\n");
  return 0;
}

int32_t PORTCMD_InitializeKeyManagerClient(CommandArgs&) {
  const int32_t s = RMCALL(RM_InitializeKeyManagerClient)(kLocalHost, kNoPort);
  return s != 0 ? Failed("InitializeKeyManagerClient", "RM_InitializeKeyManagerClient", s) : 0;
}

int32_t PORTCMD_GetKvtSecInfo(CommandArgs&) {
  const RM_HostAddr host = GetHostHandle();
  char hostId[256] = {};
  uint32_t values[3] = {};
  const int32_t s = RMCALL(RM_GetKvtSecInfo)(host, kNoPort, hostId, values);
  if (s != 0) return Failed("GetKvtSecInfo", "RM_GetKvtSecInfo", s, host);
  Out("\n");
  Out("KvtSec Version: %d.%d\n", static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]));
  Out("kHAPI  Version: 0x%x\n", values[2]);
  Out("Host ID:        %s\n\n", ShownField(hostId).c_str());
  return 0;
}

int32_t PORTCMD_CreateServerKey(CommandArgs& args) {
  uint32_t size = 0;
  if (!ParseKeySize(args.args[0], &size)) {
    Out("\nERROR: PORTCMD_CreateServerKey: ");
    Out("Bad value for Key Strength: should be 128, 256, or 512.\n");
    return 4;
  }
  char key[kELunId] = {};
  const int32_t s = RMCALL(RM_CreateServerKey)(kLocalHost, kNoPort, static_cast<int32_t>(size), key);
  if (s != 0) return Failed("CreateServerKey", "RM_CreateServerKey", s);
  Out("Created New Server Key: \n");
  Out("\n");
  Out("%s", ShownField(key).c_str());
  Out("\n");
  return 0;
}

int32_t PORTCMD_ListServerKeys(CommandArgs&) {
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  int32_t count = 0;
  const int32_t s = ListTwice(kServerKey, &list, &count, [&](int32_t* n, void* b) {
    return RMCALL(RM_ListServerKeys)(host, kNoPort, n, b);
  });
  if (s != 0) return Failed("ListServerKeys", "RM_ListServerKeys", s, host);
  Out("\nServer Key List: \n\n");
  for (int32_t i = 0; i < count; ++i)
    Out("Key Id:  %s\n", Text(list, static_cast<size_t>(i) * kServerKey + 4, kServerKey - 4).c_str());
  Out("\n");
  return 0;
}

int32_t PORTCMD_ListServerKeyAttributes(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  int32_t count = 0;
  const int32_t s = ListTwice(kKeyAttribute, &list, &count, [&](int32_t* n, void* b) {
    return RMCALL(RM_ListServerKeyAttributes)(host, kNoPort, args.args[0], n, b);
  });
  if (s != 0) return Failed("ListServerKeyAttributes", "RM_ListServerKeyAttributes", s, host);
  Out("\nServer Key Attributes List: \n\n");
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(i) * kKeyAttribute;
    Out("Attribute Name:   %s\n", Text(list, at + 4, 68).c_str());
    Out("Attribute Value:  %s\n", Text(list, at + 72, kKeyAttribute - 72).c_str());
  }
  Out("\n");
  return 0;
}

constexpr uint8_t kLocalChange = kChangesState | kLocalCommand;

constexpr CommandEntry kEncryptionCommands[] = {
    {"applypolicy", 4, 1, 1, kChangesState, PORTCMD_ApplyPolicy, nullptr},
    {"associateelun", 4, 1, 2, kLocalChange, PORTCMD_AssociateELun, nullptr},
    {"configurekeymanagerclient", 3, 1, 1, kLocalChange, PORTCMD_ConfigureKeyManagerClient, nullptr},
    {"createserverkey", 7, 1, 1, kChangesState, PORTCMD_CreateServerKey, nullptr},
    {"exportelunassociation", 7, 2, 2, kLocalChange, PORTCMD_ExportELunAssociation, nullptr},
    {"getcryptoparams", 5, 0, 0, kLocalCommand, PORTCMD_GetCryptoParams, nullptr},
    {"geteluninformation", 8, 1, 1, kLocalCommand, PORTCMD_GetELunInformation, nullptr},
    {"getelunmigrationstatus", 8, 0, 1, kLocalCommand, PORTCMD_GetELunMigrationStatus, nullptr},
    {"getelunstatus", 8, 1, 1, kLocalCommand, PORTCMD_GetELunStatus, nullptr},
    {"getkeymanagerclientparamsfile", 14, 1, 1, kLocalCommand, PORTCMD_GetKeyManagerClientParamsFile, nullptr},
    {"getkeymanagerversion", 14, 0, 0, kLocalCommand, PORTCMD_GetKeyManagerVersion, nullptr},
    {"getkvtsecinfo", 6, 0, 0, kLocalCommand, PORTCMD_GetKvtSecInfo, nullptr},
    {"getpolicyfile", 6, 1, 1, kLocalCommand, PORTCMD_GetPolicyFile, nullptr},
    {"initializekeymanagerclient", 8, 0, 0, kLocalChange, PORTCMD_InitializeKeyManagerClient, nullptr},
    {"installserverkeys", 14, 1, 1, kLocalChange, PORTCMD_InstallServerKeys, nullptr},
    {"listcryptoparams", 5, 0, 0, kLocalCommand, PORTCMD_ListCryptoParams, nullptr},
    {"listeadapters", 6, 0, 0, kLocalCommand, PORTCMD_ListEAdapters, nullptr},
    {"listeluns", 6, 0, 0, kLocalCommand, PORTCMD_ListELuns, nullptr},
    {"listserverkeyattributes", 14, 1, 1, kLocalCommand, PORTCMD_ListServerKeyAttributes, nullptr},
    {"listserverkeys", 14, 0, 0, kLocalCommand, PORTCMD_ListServerKeys, nullptr},
    {"pauseelunmigration", 4, 1, 1, kLocalChange, PORTCMD_PauseELunMigration, nullptr},
    {"provisionelun", 4, 1, 1, kLocalChange, PORTCMD_ProvisionELun, nullptr},
    {"resumeelunmigration", 4, 1, 1, kLocalChange, PORTCMD_ResumeELunMigration, nullptr},
    {"setcryptoparams", 5, 1, 1, kLocalChange, PORTCMD_SetCryptoParams, nullptr},
    {"setsoftwareencryption", 4, 2, 2, kLocalChange, PORTCMD_SetSoftwareEncryption, nullptr},
    {"startelunmigration", 4, 1, 1, kLocalChange, PORTCMD_StartELunMigration, nullptr},
    {"stopelunmigration", 4, 1, 1, kLocalChange, PORTCMD_StopELunMigration, nullptr},
    {"unprovisionelun", 4, 1, 1, kLocalChange, PORTCMD_UnprovisionELun, nullptr},
};

}  // namespace

std::span<const CommandEntry> EncryptionCommands() { return kEncryptionCommands; }

}  // namespace portcmd::commands
