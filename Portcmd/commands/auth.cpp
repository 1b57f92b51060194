// DH-CHAP authentication commands of a port towards its switch: the
// configuration (show, set one parameter or the defaults, delete, list),
// the local and remote passwords, starting an authentication and the
// state of the connection. The records pass through the management library
// to the driver unchanged. Password arguments may be "-" (read from a
// no-echo prompt or standard input); no password text is ever printed.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/Secrets.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/NumberArgs.h"
#include "plat/clock.h"

namespace portcmd::commands {

namespace {

// The driver's records.
#pragma pack(push, 1)
struct AuthConfigRecord {
  uint8_t localWwpn[8];
  uint8_t remoteWwpn[8];
  uint16_t timeout;
  uint8_t mode;             // 1 disabled, 2 enabled, 3 passive
  uint8_t flags;            // bit 0 bi-directional
  uint8_t passOn[4];        // passed on unchanged
  uint8_t hashPriority[4];  // 1 md5, 2 sha1, ended by 0
  uint8_t dhPriority[8];    // 1 Null, 2 1024, 3 1280, 4 1536, 5 2048, ended by 0
  uint32_t interval;        // re-authentication, minutes; 0 off
};
struct PasswordRecord {
  uint16_t length;
  uint16_t type;  // 1 ASCII, 2 hexadecimal, 3 not yet defined
  uint8_t bytes[128];
};
struct PasswordSetRequest {
  uint8_t localWwpn[8];
  uint8_t remoteWwpn[8];
  PasswordRecord localCurrent, remoteCurrent, localNew, remoteNew;
};
struct AuthStateRecord {
  uint8_t localWwpn[8];
  uint8_t remoteWwpn[8];
  uint8_t state;
  uint8_t failureReason;
  uint8_t unused;
  uint8_t dhGroup;
  uint8_t hash;
  uint8_t direction;  // bit 0 the port authenticated the switch, bit 1 the reverse
  uint8_t reserved[2];
  uint32_t sinceLast;
  uint32_t untilNext;
};
#pragma pack(pop)
static_assert(sizeof(AuthConfigRecord) == 40 && sizeof(PasswordRecord) == 132 &&
              sizeof(PasswordSetRequest) == 544 && sizeof(AuthStateRecord) == 32);

constexpr uint16_t kAttrTargetMode = 0x22A;
constexpr uint16_t kAttrDriverFeatures = 0x226;
constexpr uint64_t kDriverDhchap = 0x4;
constexpr uint32_t kMaxListEntries = 256;
constexpr uint64_t kPasswordRefusalPauseMs = 3000;
constexpr uint32_t kMinPassword = 12, kMaxPassword = 128;

#define KVT_AUTH_WWPNS                                                                        \
  "  WWPN1: Source wwn - Desired HBA adapter WWPN\n  WWPN2: Destination wwn - Must be "   \
  "ff:ff:ff:ff:ff:ff:ff:ff for switch or actual wwn for target\n"
constexpr const char* kGetConfigHelp = "GetAuthConfig <WWPN1> <WWPN2> \n" KVT_AUTH_WWPNS "\n";
constexpr const char* kSetConfigHelp =
    "SetAuthConfig <WWPN1> <WWPN2> <PasswordType> <Password> <Parameter> <Value>\n" KVT_AUTH_WWPNS
    "  PasswordType: {1, 2, 3} - this is local password.\n    1: ASCII\n    2: Hex (Binary)\n"
    "    3: Password not yet defined\n  Password: Current local password value (Enter \"0\" if PasswordType is 3)\n"
    "  Parameter: {mode, timeout, bi-directional, hash-priority, dh-priority,\n"
    "    re-authentication, re-authentication-interval}\n  Value: Parameter-specific value(s) shown below\n"
    "    mode : {disabled, enabled, passive}\n    timeout : Time in seconds\n"
    "    bi-directional : {disabled, enabled}\n    hash-priority : {md5, sha1}\n"
    "      md5:  First md5, then sha1\n      sha1: First sha1, then md5\n"
    "    dh-priority : {1, 2, 3, 4, 5}, any combinations up to five digits\n"
    "    (i.e. 4321 specifies a priority of 1536 : 1280 : 1024 : Null)\n"
    "      1: Null\n      2: 1024\n      3: 1280\n      4: 1536\n      5: 2048\n"
    "    re-authentication : {disabled, enabled}\n    re-authentication-interval : {0, 10 - 3600}\n"
    "      0: Disables re-authentication\n\n";
constexpr const char* kDeleteConfigHelp =
    "DeleteAuthConfig <WWPN1> <WWPN2> <PasswordType> <Password>\n" KVT_AUTH_WWPNS
    "  PasswordType: {1, 2, 3}\n    1:  ASCII\n    2:  Hex (Binary)\n    3:  Password not yet defined\n"
    "  Password: Current local password value (Enter \"0\" if PasswordType is 3)\n\n";
constexpr const char* kConfigListHelp = "AuthConfigList <WWPN> \n  WWPN: Source wwn - Desired HBA adapter WWPN\n\n";
constexpr const char* kSetPasswordHelp =
    "SetPassword <WWPN1> <WWPN2> <Flag> <Cpt> <Cpw> <Npt> <Npw>\n" KVT_AUTH_WWPNS
    "  Flag: {1,2}\n    1: Local (password used when HBA initiates authentication to the switch and when using "
    "bidirectional authentication)\n    2: Remote (password used when switch initiates authentication to the HBA and "
    "when using bidirectional authentication)\n  Cpt: Current password type: {1, 2, 3}\n    1:   ASCII\n"
    "    2:   Hex (Binary)\n    3:   Password not yet defined\n"
    "  Cpw: Current password value (local or remote depending on Flag above) (Enter \"0\" if Cpt is 3)\n"
    "  Npt: New password type: {1, 2}\n    1:   ASCII\n    2:   Hex (Binary)\n  Npw: New password value\n\n";
constexpr const char* kInitiateHelp = "InitiateAuth <WWPN1> <WWPN2>\n" KVT_AUTH_WWPNS "\n";
constexpr const char* kStatusHelp = "GetAuthStatus <WWPN1> <WWPN2> \n" KVT_AUTH_WWPNS "\n";
#undef KVT_AUTH_WWPNS

constexpr const char* kLocalOnlyText =
    "\nThis request is supported for local only HBA's for phase 1 DHCHAP implementation.\n";
constexpr const char* kDriverText =
    "\nThis request is not supported by the korvat device driver installed on the host platform of the HBA "
    "specified.\n";
constexpr const char* kManagerText =
    "\nThis request is not supported by the korvat svmanager version installed on the target host platform.\n";
constexpr const char* kAuthParameterText =
    "\nAuthentication Driver parameter ('EnableAUTH' for windows, 'enable-auth' for solaris and linux) not enabled. "
    "Please go to driver parameter menu and enable this variable.\n";
constexpr const char* kNoConfigurationText = "\nAuthentication configuration does not yet exist for target HBA.\n";

// The texts every command prints for the library's common refusals; false
// for a status it has none for.
bool PrintCommonRefusal(int32_t status, bool withAuthParameter) {
  switch (status) {
    case kStatusLocalOnly: Out("%s", kLocalOnlyText); return true;
    case kStatusDriverRefuses: Out("%s", kDriverText); return true;
    case kStatusNotSupported: Out("%s", kManagerText); return true;
    case kStatusAuthParameterOff:
      if (!withAuthParameter) return false;
      Out("%s", kAuthParameterText);
      return true;
    default: return false;
  }
}

int32_t WrongCount(const char* help) {
  Out("\nERROR: Incorrect number of parameters\n\n");
  Out("%s\n", help);
  return kExitArgumentError;
}

// 0 with *supported, or the failure (9 for a target-mode adapter).
int32_t GetDhchapSupport(const HBA_WWN& port, RM_HostAddr host, bool* supported) {
  AttributeBuffer buffer = AttributeBuffer::Allocate(4096);
  uint32_t size = buffer.capacity();
  const int32_t status = static_cast<int32_t>(RMCALL(RM_GetHBAAttributes)(host, port, buffer.list(), &size));
  if (status != 0) return status;
  const AttributeValue targetMode = ReadAttribute(buffer.list(), kAttrTargetMode);
  if (!targetMode.ok()) return static_cast<int32_t>(targetMode.status);
  if (targetMode.number() == 1) {
    PrintRmError(kStatusTargetMode);
    return kStatusTargetMode;
  }
  const AttributeValue features = ReadAttribute(buffer.list(), kAttrDriverFeatures);
  if (!features.ok()) return kStatusNoDhchap;
  *supported = (features.number64() & kDriverDhchap) != 0;
  return 0;
}

// The checks every command starts with (AuthConfigList without the
// destination's); 0 to go on, else the command's status.
int32_t CommonStart(const CommandArgs& args, HBA_WWN* destination, RM_HostAddr* host, bool checkDestination = true) {
  *host = GetHostHandle();
  uint32_t feature = 1;
  if (RMCALL(RM_GetHBAFeature)(*host, args.port, kFeatureDhchap, &feature) == 0 && feature == 0) {
    Out("\nERROR: Hardware or firmware does not support command.\n");
    return kStatusHardwareOrFirmwareNotSupported;
  }
  bool supported = false;
  if (const int32_t s = GetDhchapSupport(args.port, *host, &supported); s != 0) {
    Out("\nError: unable to retrieve dhchap feature list for this HBA.\n");
    return s;
  }
  if (!supported) {
    Out("\nError: This HBA's device driver does not support DHCHAP.\n");
    return kStatusNoDhchap;
  }
  if (!checkDestination) return 0;
  for (uint8_t b : destination->wwn)
    if (b != 0xFF) {
      Out("\nError: DHCHAP supported for HBA-to-switch only.\n"
          "Destination wwn parameter must be set to ff:ff:ff:ff:ff:ff:ff:ff (indicating switch).\n");
      return kStatusNoDhchap;
    }
  return 0;
}

// The destination argument; false (after its message) when it is no WWN.
bool ParseDestination(const char* text, HBA_WWN* destination) {
  if (ParsePortId(text, destination)) return true;
  Out("\nERROR: Invalid format for (Target) World Wide Port Name\n\n");
  Out("%s", kValidPortFormatsText);
  return false;
}

void FillDefaultAuthConfig(AuthConfigRecord& r) {
  r.mode = 1;
  r.flags = 0;
  r.timeout = 45;
  std::memset(r.passOn, 0, sizeof r.passOn);
  r.passOn[0] = 1;
  std::memset(r.hashPriority, 0, sizeof r.hashPriority);
  r.hashPriority[0] = 1, r.hashPriority[1] = 2;
  std::memset(r.dhPriority, 0, sizeof r.dhPriority);
  const uint8_t dh[] = {5, 4, 3, 2, 1};
  std::memcpy(r.dhPriority, dh, sizeof dh);
  r.interval = 0;
}

// A type or flag argument: its decimal number, or 0 (which no type or flag
// is) for a text with anything after its digits, so that "1x" is refused
// and not taken for 1.
int32_t NumberArgument(const char* text) { return WholeDecimal(text) ? LeadingSigned32(text) : 0; }

// The password record of a type and its text, which is taken (a "-" is read
// without echo) and wiped; false (after its messages and the pause every
// refused password costs) when it is not acceptable.
bool BuildPasswordRecord(PasswordRecord& record, int32_t type, char* argument) {
  std::string text = TakePasswordValue(argument);
  const auto refuse = [&] {
    WipeText(text);
    plat::sleepMs(kPasswordRefusalPauseMs);
    return false;
  };
  record.length = 0;
  record.type = static_cast<uint16_t>(type);
  if (type == 3) {
    WipeText(text);
    return true;
  }
  if (type != 1 && type != 2) {
    Out("\nERROR: Invalid password type = %d; valid values are 1 (ascii); 2 (binary); or 3 (not defined).\n", type);
    return refuse();
  }
  const uint32_t length = static_cast<uint32_t>(type == 1 ? text.size() : text.size() / 2);
  if (length < kMinPassword || length > kMaxPassword) {
    Out("\nERROR: Invalid password length = %d; min and max values are %d and %d respectively.\n",
        static_cast<int>(length), kMinPassword, kMaxPassword);
    return refuse();
  }
  if (type == 1) {
    for (char c : text)
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) > 0x7E) {
        Out("\nERROR: ascii password contains disallowed 'special characters' (examples include 'space', 'tab', "
            "'line feed').\n");
        Out("\nportcmd set_password: password not set.\n");
        return refuse();
      }
    std::memcpy(record.bytes, text.data(), length);
  } else {
    for (size_t i = 0; i < text.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
        Out("\nERROR: hex password contains non-hex character (%c) at position %d.\n", text[i], static_cast<int>(i));
        return refuse();
      }
    for (uint32_t i = 0; i < length; ++i) {
      const char pair[3] = {text[2 * i], text[2 * i + 1], 0};
      record.bytes[i] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
    }
  }
  record.length = static_cast<uint16_t>(length);
  WipeText(text);
  return true;
}

// Overwrites the password bytes a record held once it has been sent.
template <class Record>
void Wipe(Record& record) {
  volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) p[i] = 0;
}

const char* DhName(uint8_t v) {
  constexpr const char* kNames[] = {" Null", " 1024", " 1280", " 1536", " 2048"};
  return v >= 1 && v <= 5 ? kNames[v - 1] : "";
}

void PrintAuthConfig(const AuthConfigRecord& r) {
  Out("\nAuthentication configuration:\n\n");
  Out(r.mode == 2 ? "     mode :              enabled\n"
                  : r.mode == 3 ? "     mode :              passive\n" : "     mode :              disabled\n");
  Out("     timeout :           %d seconds\n", r.timeout);
  Out((r.flags & 1) ? "     bi-directional :    enabled\n" : "     bi-directional :    disabled\n");
  Out(r.hashPriority[0] == 2 ? "     hash-priority :     sha1 : md5\n" : "     hash-priority :     md5 : sha1\n");
  Out("     dh-priority :      ");
  for (size_t i = 0; i < sizeof r.dhPriority && r.dhPriority[i] != 0; ++i) Out("%s%s", i ? " :" : "", DhName(r.dhPriority[i]));
  Out("\n");
  if (r.interval != 0) {
    Out("     re-authentication : enabled\n");
    Out("     re-authentication-interval : %d minutes.\n", static_cast<int>(r.interval));
  } else {
    Out("     re-authentication : disabled\n");
  }
  Out("\n");
}

// The command's record, zeroed, on the heap; null after the command's
// line when memory runs out.
template <class Record>
std::unique_ptr<Record> NewRecord(const char* failureLine) {
  try {
    return std::make_unique<Record>();
  } catch (const std::bad_alloc&) {
    Out("%s", failureLine);
    return nullptr;
  }
}
constexpr const char* kNoConfigurationMemory = "\nError: Unable to allocate memory for configuration data.\n";

// ---- the commands ---------------------------------------------------------------

int32_t PORTCMD_GetAuthConfig(CommandArgs& args) {
  if (args.count != 2) return WrongCount(kGetConfigHelp);
  HBA_WWN destination{};
  if (!ParseDestination(args.args[1], &destination)) return kExitArgumentError;
  RM_HostAddr host{};
  if (const int32_t s = CommonStart(args, &destination, &host); s != 0) return s;
  const std::unique_ptr<AuthConfigRecord> owned = NewRecord<AuthConfigRecord>(kNoConfigurationMemory);
  if (!owned) return 1;
  AuthConfigRecord& record = *owned;
  std::memcpy(record.localWwpn, args.port.wwn, 8);
  std::memcpy(record.remoteWwpn, destination.wwn, 8);
  const int32_t status = static_cast<int32_t>(RMCALL(RM_GetAuthenticationConfig)(host, args.port, &record));
  if (status == kStatusNoConfiguration) {
    Out("\nDHCHAP Authentication configuration does not exist for specified HBA.\n");
    Out("\nDefault configuration applies and is displayed here:\n\n");
    FillDefaultAuthConfig(record);
  } else if (status != 0) {
    if (!PrintCommonRefusal(status, true))
      Out("\nERROR: unable to retrieve authentication configuration; status = %x.\n", status);
    return status;
  }
  PrintAuthConfig(record);
  return status;
}

bool IsLocalPasswordSet(const HBA_WWN& port, RM_HostAddr host) {
  PasswordSetRequest request{};
  std::memcpy(request.localWwpn, port.wwn, 8);
  std::memset(request.remoteWwpn, 0xFF, 8);
  const bool set = RMCALL(RM_GetAuthenticationPassWord)(host, port, &request) == 0 && request.localCurrent.type != 3;
  Wipe(request);
  return set;
}

// One parameter of SetAuthConfig into the record: 0, or 1 after its message.
int32_t ChangeParameter(AuthConfigRecord& r, const std::string& name, const char* value, const HBA_WWN& port,
                        RM_HostAddr host) {
  const std::string v = value;
  if (name == "timeout") {
    // Read wide: a number past 32 bits must not wrap into the range. A
    // text that is no number is shown as typed ("30x" is no 0).
    const std::optional<int64_t> t = WholeDecimal(value);
    if (!t) {
      Out("\nERROR: value passed in for timeout must be between %d and %d; value = %s.\n", 20, 999, value);
      return 1;
    }
    if (*t < 20 || *t > 999) {
      Out("\nERROR: value passed in for timeout must be between %d and %d; value = %lld.\n", 20, 999,
          static_cast<long long>(*t));
      return 1;
    }
    r.timeout = static_cast<uint16_t>(*t);
  } else if (name == "mode") {
    const uint8_t mode = v == "disabled" ? 1 : v == "enabled" ? 2 : v == "passive" ? 3 : 0;
    if (mode == 0) {
      Out("\nERROR: invalid mode value passed in = %s.\n", value);
      return 1;
    }
    if (mode != 1 && !IsLocalPasswordSet(port, host)) {
      Out("\nERROR: Local password must be set before changing mode to enabled or passive; mode change request "
          "rejected.\n");
      Out("\nPlease set local password before activating authentication.\n");
      return 1;
    }
    r.mode = mode;
  } else if (name == "bi-directional") {
    if (v != "disabled" && v != "enabled") {
      Out("\nERROR: invalid bi-directional value passed in = %s; only 'enabled' and 'disabled' accepted.\n", value);
      return 1;
    }
    r.flags = static_cast<uint8_t>(v == "enabled" ? (r.flags | 1) : (r.flags & ~1));
  } else if (name == "hash-priority") {
    if (v != "sha1" && v != "md5") {
      Out("\nERROR: invalid hash value passed in = %s; only 'md5' and 'sha1' accepted.\n", value);
      return 1;
    }
    r.hashPriority[0] = v == "sha1" ? 2 : 1;
    r.hashPriority[1] = v == "sha1" ? 1 : 2;
    r.hashPriority[2] = 0;
  } else if (name == "dh-priority") {
    if (v.empty() || v.size() > 5) {
      Out("\nERROR: value passed in for DH Group priority must be between 1 and 5 digits; %d digits entered.\n",
          static_cast<int>(v.size()));
      return 1;
    }
    uint8_t list[8] = {};
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] < '1' || v[i] > '5') {
        Out("\nERROR: invalid parameter passed in for DH group priority setting. Valid entries are ascii digits between "
            "1 and 5 only.\n");
        return 1;
      }
      list[i] = static_cast<uint8_t>(v[i] - '0');
    }
    std::memcpy(r.dhPriority, list, sizeof list);
  } else if (name == "re-authentication") {
    if (v != "disabled" && v != "enabled") {
      Out("\nERROR: invalid re-authentication value passed in = %s; only 'enabled' and 'disabled' accepted.\n", value);
      return 1;
    }
    r.interval = v == "enabled" ? 300 : 0;
  } else if (name == "re-authentication-interval") {
    const bool disable = v.rfind('0', 0) == 0;
    const std::optional<int64_t> read = disable ? std::optional<int64_t>(0) : WholeDecimal(value);
    if (!read) {
      Out("\nERROR: value passed in for re-authentication interval must be between %d and %d minutes or '0' to "
          "disable; value = %s.\n",
          10, 3600, value);
      return 1;
    }
    const long long minutes = *read;
    if (!disable && (minutes < 10 || minutes > 3600)) {
      Out("\nERROR: value passed in for re-authentication interval must be between %d and %d minutes or '0' to "
          "disable; value = %lld.\n",
          10, 3600, minutes);
      return 1;
    }
    r.interval = static_cast<uint32_t>(minutes);
  } else {
    Out("\nERROR: invalid authentication parameter passed in = %s.\n", name.c_str());
    return 1;
  }
  return 0;
}

int32_t PORTCMD_SetAuthConfig(CommandArgs& args) {
  if (args.count != 5 && args.count != 6) return WrongCount(kSetConfigHelp);
  HBA_WWN destination{};
  if (!ParseDestination(args.args[1], &destination)) return kExitArgumentError;
  Out("\nSet authentication configuration for %s and %s\n", args.args[0], args.args[1]);
  RM_HostAddr host{};
  if (const int32_t s = CommonStart(args, &destination, &host); s != 0) return s;
  const std::unique_ptr<AuthConfigRecord> owned = NewRecord<AuthConfigRecord>(kNoConfigurationMemory);
  if (!owned) return 1;
  AuthConfigRecord& record = *owned;
  std::memcpy(record.localWwpn, args.port.wwn, 8);
  std::memcpy(record.remoteWwpn, destination.wwn, 8);
  PasswordRecord password{};
  if (!BuildPasswordRecord(password, NumberArgument(args.args[2]), args.args[3])) return 1;
  const std::string parameter = args.args[4];
  if (parameter == "default") {
    FillDefaultAuthConfig(record);
  } else {
    if (args.count < 6) {
      // Every parameter but the defaults needs its value.
      Wipe(password);
      return WrongCount(kSetConfigHelp);
    }
    const int32_t read = static_cast<int32_t>(RMCALL(RM_GetAuthenticationConfig)(host, args.port, &record));
    if (read == kStatusNoConfiguration) {
      FillDefaultAuthConfig(record);
    } else if (read != 0) {
      if (!PrintCommonRefusal(read, true))
        Out("\nERROR: unable to retrieve existing authentication configuration; status = %x.\n", read);
      Wipe(password);
      return read;
    }
    if (ChangeParameter(record, parameter, args.args[5], args.port, host) != 0) {
      Wipe(password);
      return 1;
    }
  }
  const int32_t status = static_cast<int32_t>(RMCALL(RM_SetAuthenticationConfig)(host, args.port, &record, &password));
  Wipe(password);
  if (status == 0)
    Out("\nSuccess setting authentication configuration.\n");
  else if (status == kStatusNoConfiguration)
    Out("%s", kNoConfigurationText);
  else if (status == kStatusPasswordCheckFailed)
    Out("\nERROR: password failed authorization check; request rejected.\n");
  else if (!PrintCommonRefusal(status, true))
    Out("\nERROR: unable to retrieve authentication configuration; status = %x.\n", status);
  return status;
}

int32_t PORTCMD_DeleteAuthConfig(CommandArgs& args) {
  if (args.count != 4) return WrongCount(kDeleteConfigHelp);
  HBA_WWN destination{};
  if (!ParseDestination(args.args[1], &destination)) return kExitArgumentError;
  Out("\nDelete authentication configuration for %s and %s\n", args.args[0], args.args[1]);
  RM_HostAddr host{};
  if (const int32_t s = CommonStart(args, &destination, &host); s != 0) return s;
  PasswordRecord password{};
  if (!BuildPasswordRecord(password, NumberArgument(args.args[2]), args.args[3])) return 1;
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_DeleteAuthenticationConfig)(host, args.port, destination, &password));
  Wipe(password);
  if (status == 0)
    Out("\nSuccess deleting authentication configuration.\n");
  else if (status == kStatusNoConfiguration)
    Out("%s", kNoConfigurationText);
  else if (status == kStatusPasswordCheckFailed)
    Out("\nERROR: password failed authorization check, request rejected.\n");
  else if (!PrintCommonRefusal(status, false))
    Out("\nERROR: unable to delete authentication configuration; status = %x.\n", status);
  return status;
}

int32_t PORTCMD_AuthConfigList(CommandArgs& args) {
  if (args.count != 1) return WrongCount(kConfigListHelp);
  RM_HostAddr host{};
  if (const int32_t s = CommonStart(args, nullptr, &host, false); s != 0) return s;
  std::vector<uint8_t> list;
  try {
    list.assign(4 + 8 * kMaxListEntries, 0);
  } catch (const std::bad_alloc&) {
    Out("\nError: Unable to allocate memory for authentication configuration list.\n");
    return 1;
  }
  std::memcpy(list.data(), &kMaxListEntries, 4);
  const int32_t status = static_cast<int32_t>(RMCALL(RM_GetAuthConfigList)(host, args.port, list.data()));
  if (status != 0) {
    if (status == kStatusNoConfiguration)
      Out("%s", kNoConfigurationText);
    else if (!PrintCommonRefusal(status, false))
      Out("\nERROR: unable to retrieve authentication configuration list; status = %x.\n", status);
    return status;
  }
  uint32_t count = 0;
  std::memcpy(&count, list.data(), 4);
  if (count > kMaxListEntries) {
    Out("\nError obtaining authentication configuration list, too many entries = %d.\n", static_cast<int>(count));
  } else if (count == 0) {
    Out("\nCurrently, no authentication configurations exist for this HBA.\n");
  } else {
    Out("\nSuccess obtaining authentication configuration list:\n");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* w = list.data() + 4 + 8 * i;
      Out("\nwwn # %d = %02x %02x %02x %02x %02x %02x %02x %02x", static_cast<int>(i), w[0], w[1], w[2], w[3], w[4],
          w[5], w[6], w[7]);
    }
  }
  return status;
}

int32_t PORTCMD_SetPassword(CommandArgs& args) {
  if (args.count != 7) return WrongCount(kSetPasswordHelp);
  HBA_WWN destination{};
  if (!ParseDestination(args.args[1], &destination)) return kExitArgumentError;
  Out("\nSet authentication password for %s and %s.\n", args.args[0], args.args[1]);
  RM_HostAddr host{};
  if (const int32_t s = CommonStart(args, &destination, &host); s != 0) return s;
  const std::unique_ptr<PasswordSetRequest> owned =
      NewRecord<PasswordSetRequest>("\nError: Unable to allocate memory for password data.\n");
  if (!owned) return kStatusBufferAllocation;
  PasswordSetRequest& request = *owned;
  std::memcpy(request.localWwpn, args.port.wwn, 8);
  std::memcpy(request.remoteWwpn, destination.wwn, 8);
  const int32_t flag = NumberArgument(args.args[2]);
  if (flag != 1 && flag != 2) {
    Out("\nERROR: Flag parameter must = '1' (local) or '2' (remote).\n");
    return 1;
  }
  PasswordRecord& current = flag == 1 ? request.localCurrent : request.remoteCurrent;
  PasswordRecord& fresh = flag == 1 ? request.localNew : request.remoteNew;
  for (PasswordRecord* other : {flag == 1 ? &request.remoteCurrent : &request.localCurrent,
                                flag == 1 ? &request.remoteNew : &request.localNew}) {
    other->length = 3;
    other->type = 3;
  }
  const int32_t newType = NumberArgument(args.args[5]);
  if (newType != 1 && newType != 2) {
    plat::sleepMs(kPasswordRefusalPauseMs);
    Out("\nERROR: new password is invalid type. Valid types are '1' (ascii) and '2' (hex).\n");
    return 1;
  }
  if (!BuildPasswordRecord(current, NumberArgument(args.args[3]), args.args[4]) ||
      !BuildPasswordRecord(fresh, newType, args.args[6])) {
    Wipe(request);
    return 1;
  }
  const int32_t status = static_cast<int32_t>(RMCALL(RM_SetAuthenticationPassWord)(host, args.port, &request));
  Wipe(request);
  switch (status) {
    case 0: Out("\nSuccess setting new password.\n"); break;
    case kStatusNoConfiguration: Out("\nAuthentication password does not yet exist for target HBA.\n"); break;
    case kStatusPasswordCheckFailed: Out("\nERROR: password failed authorization check, request rejected.\n"); break;
    case kStatusWwnNotFound: Out("\nERROR: no switch wwn found, request rejected.\n"); break;
    case kStatusSamePasswords:
      Out("\nERROR: local and remote passwords cannot be the same, request rejected.\n");
      break;
    default:
      if (!PrintCommonRefusal(status, false)) Out("\nError setting new password.\n");
      break;
  }
  return status;
}

int32_t PORTCMD_InitiateAuth(CommandArgs& args) {
  if (args.count != 2) return WrongCount(kInitiateHelp);
  HBA_WWN destination{};
  if (!ParseDestination(args.args[1], &destination)) return kExitArgumentError;
  Out("\nInitiate authentication for %s\n", args.args[0]);
  RM_HostAddr host{};
  if (const int32_t s = CommonStart(args, &destination, &host); s != 0) return s;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_InitiateAuthentication)(host, args.port, destination));
  switch (status) {
    case 0: Out("\nSuccess initiating authentication.\n"); break;
    case kStatusNoConfiguration: Out("%s", kNoConfigurationText); break;
    case kStatusPasswordCheckFailed: Out("\nERROR: password failed authorization check, request rejected.\n"); break;
    case kStatusWwnNotFound: Out("\nERROR: no switch wwn found, request rejected.\n"); break;
    default:
      if (!PrintCommonRefusal(status, false))
        Out("\nERROR: unable to initiate authentication; status = %x.\n", status);
      break;
  }
  return status;
}

// One time of the state record in the largest units that apply, by the
// lines of its kind.
struct DurationLines {
  const char* unavailable;
  const char* days;     // days and hours
  const char* hours;    // hours and minutes
  const char* minutes;  // minutes and seconds
  const char* seconds;
};
constexpr DurationLines kSinceLast = {"   Time since last authentication: not available\n",
                                      "   Time since last authentication: %d days and %d hours\n",
                                      "   Time since last authentication: %d hours and %d minutes\n",
                                      "   Time since last authentication: %d minutes and %d seconds\n",
                                      "   Time since last authentication: %d seconds\n"};
constexpr DurationLines kUntilNext = {"   Time until next authentication: not available\n",
                                      "   Time until next authentication: %d days and %d hours\n",
                                      "   Time until next authentication: %d hours and %d minutes\n",
                                      "   Time until next authentication: %d minutes and %d seconds\n",
                                      "   Time until next authentication: %d seconds\n"};

void PrintDuration(const DurationLines& lines, uint32_t s, bool unavailable) {
  if (unavailable) {
    Out("%s", lines.unavailable);
  } else if (s >= 86400) {
    Out(lines.days, static_cast<int>(s / 3600 / 24), static_cast<int>(s / 3600 % 24));
  } else if (s / 3600 != 0) {
    Out(lines.hours, static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60));
  } else if (s / 60 != 0) {
    Out(lines.minutes, static_cast<int>(s / 60), static_cast<int>(s % 60));
  } else {
    Out(lines.seconds, static_cast<int>(s));
  }
}

void PrintAuthState(const AuthStateRecord& r) {
  switch (r.state) {
    case 1: Out("Current status : not authenticated \n\n"); break;
    case 2: Out("Current status : in progress \n\n"); break;
    case 4: {
      Out("Current status : authentication failed \n\n");
      constexpr const char* kReasons[] = {
          "   Failure reason : 'General Failure'. \n",          "   Failure reason : 'ELS command timeout'. \n",
          "   Failure reason : 'ELS transaction timeout'. \n",  "   Failure reason : 'ELS reject'. \n",
          "   Failure reason : 'ELS reject; logical busy'. \n", "   Failure reason : 'Authentication Rejected'. \n"};
      const uint8_t reason = r.failureReason >= 1 && r.failureReason <= 6 ? r.failureReason : 1;
      Out("%s", kReasons[reason - 1]);
      break;
    }
    case 3: {
      Out("Current status : authentication successful and currently active\n\n");
      if (r.hash == 1) Out("   Hash Algorthm: md5\n");
      if (r.hash == 2) Out("   Hash Algorthm: sha1\n");
      constexpr const char* kGroups[] = {"   DH group: NULL\n", "   DH group: 1024\n", "   DH group: 1280\n",
                                         "   DH group: 1536\n", "   DH group: 2048\n"};
      Out("%s", r.dhGroup >= 1 && r.dhGroup <= 5 ? kGroups[r.dhGroup - 1] : "   DH group: unknown\n");
      break;
    }
    default: break;
  }
  PrintDuration(kSinceLast, r.sinceLast, r.sinceLast == 0);
  PrintDuration(kUntilNext, r.untilNext, r.untilNext == 0 || r.untilNext == 0xFFFFFFFFu);
  if ((r.direction & 3) == 3)
    Out("   Bi-directional authentication in place (both switch and HBA adapter port have authenticated each "
        "other).\n");
  else if (r.direction & 2)
    Out("   Direction:  Switch has authenticated the HBA adapter port.\n");
  else if (r.direction & 1)
    Out("   Direction:  HBA adapter port has authenticated the Switch.\n");
}

int32_t PORTCMD_GetAuthStatus(CommandArgs& args) {
  if (args.count != 2) return WrongCount(kStatusHelp);
  HBA_WWN destination{};
  if (!ParseDestination(args.args[1], &destination)) return kExitArgumentError;
  Out("\nGet authentication status for HBA %s and %s\n", args.args[0], args.args[1]);
  RM_HostAddr host{};
  if (const int32_t s = CommonStart(args, &destination, &host); s != 0) return s;
  const std::unique_ptr<AuthStateRecord> owned =
      NewRecord<AuthStateRecord>("\nError: Unable to allocate memory for authentication state data.\n");
  if (!owned) return 1;
  AuthStateRecord& record = *owned;
  std::memcpy(record.localWwpn, args.port.wwn, 8);
  std::memcpy(record.remoteWwpn, destination.wwn, 8);
  const int32_t status = static_cast<int32_t>(RMCALL(RM_GetAuthenticationState)(host, args.port, &record));
  switch (status) {
    case 0: PrintAuthState(record); break;
    case kStatusLocalOnly: Out("\nThis request is supported for local only HBA's.\n"); break;
    case kStatusNoConfiguration: Out("%s", kNoConfigurationText); break;
    case kStatusWwnNotFound: Out("\nERROR: target wwn not found on SAN, request rejected.\n"); break;
    case kStatusUnconnected:
      Out("\nAuthentication state for this adapter authentication connection is 'Unconnected' or 'Link Down'.\n");
      break;
    case kStatusAuthParameterOff:
      Out("\n'Enable Auth' driver parameter not set. Must be set to enable authentication.\n");
      break;
    default:
      if (!PrintCommonRefusal(status, false))
        Out("\nERROR: unable to obtain authentication state; status = %x.\n", status);
      break;
  }
  return status;
}

// Bit n marks the n-th argument after the command word as a password.
constexpr uint8_t kPasswordArg3 = 1u << 3;
constexpr uint8_t kPasswordArgs4And6 = (1u << 4) | (1u << 6);

constexpr CommandEntry kAuthCommands[] = {
    {"authconfiglist", 12, 1, kNoLimit, kPortArg, PORTCMD_AuthConfigList, kConfigListHelp},
    {"deleteauthconfig", 10, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_DeleteAuthConfig, kDeleteConfigHelp,
     kPasswordArg3},
    {"getauthconfig", 10, 1, kNoLimit, kPortArg, PORTCMD_GetAuthConfig, kGetConfigHelp},
    {"getauthstatus", 10, 1, kNoLimit, kPortArg, PORTCMD_GetAuthStatus, kStatusHelp},
    {"initiateauth", 10, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_InitiateAuth, kInitiateHelp},
    {"setauthconfig", 10, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetAuthConfig, kSetConfigHelp, kPasswordArg3},
    {"setpassword", 9, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetPassword, kSetPasswordHelp,
     kPasswordArgs4And6},
};

}  // namespace

std::span<const CommandEntry> AuthCommands() { return kAuthCommands; }

}  // namespace portcmd::commands
