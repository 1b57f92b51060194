// DH-CHAP authentication: one miniport request per operation on the board's
// SCSI port device, and the registry store the drivers read at start
// (Services\kvtstor\Parameters\AUTH\<board WWPN>\<local WWPN>\<remote WWPN>).
// The store keeps passwords as the drivers expect them, so its AUTH key is
// made for administrators only; no password byte ever reaches a trace.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Boards.h"
#include "PortSettings.h"
#include "Request.h"
#include "Trace.h"
#include "plat/clock.h"
#include "plat/export.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/types.h"
#include "zdl/zdl.h"

namespace zdl {

namespace {

namespace reg = plat::reg;

// Results of this family.
constexpr uint32_t kDone = 0;
constexpr uint32_t kFailed = 1;
constexpr uint32_t kMoreEntries = 7;
constexpr uint32_t kAlreadyEnabled = 10;
constexpr uint32_t kNotConfigured = 32769;
constexpr uint32_t kPasswordMismatch = 32772;
constexpr uint32_t kEntityNotFound = 32773;
constexpr uint32_t kPasswordTooLong = 32774;
constexpr uint32_t kInvalidEntity = 32775;
constexpr uint32_t kEntityNotActive = 32776;
constexpr uint32_t kInvalidOperation = 32777;
constexpr uint32_t kOutOfResources = 32778;
constexpr uint32_t kAuthenticationGoingOn = 32779;
constexpr uint32_t kBadBoard = 32780;
constexpr uint32_t kRequestFailed = 32781;
constexpr uint32_t kNoServiceKey = 32782;
constexpr uint32_t kNoParametersKey = 32783;
constexpr uint32_t kNoAuthKey = 32784;
constexpr uint32_t kSamePasswords = 32785;
constexpr uint32_t kNoWwpnKey = 32800;
constexpr uint32_t kPortDriverBoard = 32816;
constexpr uint32_t kStateDefault = 32818;
constexpr uint32_t kLinkDown = 32819;
constexpr uint32_t kNotPrivileged = 32832;

constexpr uint32_t kMismatchPauseMs = 3000;

// The request (576 bytes) and where its fields lie.
namespace rq {
constexpr uint32_t kSize = 576;
constexpr uint32_t kTimeoutSeconds = 20;
constexpr uint32_t kWwnPair = 28;  // local, then remote
constexpr uint32_t kOperation = 44;
constexpr uint32_t kCurrent = 48;   // first password pair; currPswd in configuration requests
constexpr uint32_t kPasswordBytes = 4;
constexpr uint32_t kConfig = 180;
constexpr uint32_t kNew = 312;
constexpr uint32_t kEntry = sizeof(ZDL_AuthPasswordEntry);
constexpr uint32_t kEnableFlag = 28;
constexpr uint32_t kState = 44;
constexpr uint32_t kStateFlags = 49;
constexpr uint32_t kState52 = 52;
constexpr uint32_t kState56 = 56;
}  // namespace rq

enum Command : uint32_t {
  kReadConfig = 1,
  kWriteConfig = 2,
  kDeleteConfig = 3,
  kReadPasswords = 4,
  kWritePasswords = 5,
  kStartAuthentication = 6,
};
constexpr uint32_t AUTH_CONFIG = 0x80000330;
constexpr uint32_t AUTH_PASSWD = 0x80000331;
constexpr uint32_t AUTH_INIT = 0x80000332;
constexpr uint32_t AUTH_ENABLE = 0x80000333;
constexpr uint32_t AUTH_STATUS = 0x80000334;
constexpr uint32_t kEnable = 2;
constexpr uint32_t kDisable = 1;

constexpr char kStoreService[] = "kvtstor";
constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";

struct DriverStatusRow {
  uint32_t status;
  const char* trace;  // "%x" is the command
  uint32_t result;
};
// The driver's status of an authentication request, as this family
// reports it. Status 0 is handled by the caller.
constexpr DriverStatusRow kDriverStatuses[] = {
    {1, "executeAuthCmd: Cmd=%x INVALID_ENTITY\n", kInvalidEntity},
    {2, "executeAuthCmd: Cmd=%x INVALID_ENTITY\n", kInvalidEntity},
    {3, "executeAuthCmd: Cmd=%x ENTITY_NOT_FOUND\n", kEntityNotFound},
    {4, "executeAuthCmd: Cmd=%x INVALID_OPERATION\n", kInvalidOperation},
    {5, "executeAuthCmd: Cmd=%x OUT_OF_RESOURCES\n", kOutOfResources},
    {6, "executeAuthCmd: Cmd=%x ENTITY_NOT_ACTIVE\n", kEntityNotActive},
    {7, "executeAuthCmd: Cmd=%x AUTHENTICATION_GOINGON\n", kAuthenticationGoingOn},
    {8, "executeAuthCmd: Cmd=%x NOT_CONFIGURED\n", kNotConfigured},
    {9, "executeAuthCmd: Cmd=%x PassWord MisMatch, delay 3 seconds to return\n", kPasswordMismatch},
    {10, "executeAuthCmd: Already Enabled - Cmd=%x\n", kAlreadyEnabled},
    {11, "executeAuthCmd: Already Disabled - Cmd=%x\n", kRequestFailed},
    {12, "executeAuthCmd: Link Down - Cmd=%x\n", kLinkDown},
    {14, "executeAuthCmd: Local & Remote Password are the same - Cmd=%x\n", kSamePasswords},
    {15, "executeAuthCmd: Password less than minimum Cmd=%x\n", kInvalidEntity},
};

uint32_t mapDriverStatus(uint32_t status, uint32_t command) {
  for (const DriverStatusRow& row : kDriverStatuses) {
    if (row.status != status) continue;
    ZdlTrace(row.trace, command);
    if (status == 9) plat::sleepMs(kMismatchPauseMs);
    if (status == 3 && command == kReadConfig) return kNotConfigured;
    return row.result;
  }
  ZdlTrace("executeAuthCmd: Unknown Cmd=%x\n", command);
  return kRequestFailed;
}

bool isPrivilegedUser() { return plat::isAdministrator(); }

// The common entry of the guarded exports: 0 to go on, else the result.
// 'refusal' is the export's trace of a caller without the right.
uint32_t guardedEntry(uint32_t board, const char* refusal) {
  if (!validBoard(board)) return kFailed;
  if (!isPrivilegedUser()) {
    ZdlTrace("%s", refusal);
    return kNotPrivileged;
  }
  return kDone;
}

// 'format' is the caller's configuration trace, taking the fields in order.
void traceConfig(const char* format, const ZDL_AuthCfg& c) {
  ZdlTrace(format, c.authTimeOut, c.authMode, c.flags & 1, c.authPrior[0], c.authPrior[1], c.authPrior[2],
           c.authPrior[3], c.hashPrior[0], c.hashPrior[1], c.hashPrior[2], c.hashPrior[3], c.grpPrior[0],
           c.grpPrior[1], c.grpPrior[2], c.grpPrior[3], c.grpPrior[4], c.grpPrior[5], c.rauthTimer);
}

// The record of a command: a configuration record for 1-3, a password
// record for 4-5, and for 6 any record that starts with the WWN pair.
uint32_t executeAuthCmd(uint32_t board, uint32_t command, void* record, const ZDL_AuthPasswordEntry* currPswd) {
  if (!validBoard(board)) return kBadBoard;
  if (isPortDriverBoard(board)) return kPortDriverBoard;
  const uint32_t code = command <= kDeleteConfig ? AUTH_CONFIG : command <= kWritePasswords ? AUTH_PASSWD : AUTH_INIT;
  Request r(rq::kSize, code);
  if (!r.ok()) {
    ZdlTrace("executeAuthCmd: Out of resources\n");
    return kOutOfResources;
  }
  r.setTimeout(rq::kTimeoutSeconds);
  uint8_t* b = r.data();
  std::memcpy(b + rq::kWwnPair, record, 16);
  auto* config = static_cast<ZDL_AuthConfig*>(record);
  auto* password = static_cast<ZDL_AuthPassword*>(record);
  uint16_t operation = 0;
  if (command == kWriteConfig || command == kDeleteConfig) {
    const ZDL_AuthPasswordEntry none{};
    const ZDL_AuthPasswordEntry& current = currPswd ? *currPswd : none;
    if (current.length > ZDL_AUTH_PASSWORD_ROOM) {
      ZdlTrace("SetAuthConfig: pPwdInfo->length=%d too large %d,  expecting < %d \n", current.length,
               current.length, ZDL_AUTH_PASSWORD_ROOM);
      return kPasswordTooLong;
    }
    plat::StoreU16(b, rq::kCurrent, current.length);
    plat::StoreU16(b, rq::kCurrent + 2, current.type);
    std::memcpy(b + rq::kCurrent + rq::kPasswordBytes, current.password, current.length);
    operation = command == kWriteConfig ? 1 : 2;
  }
  if (command == kWriteConfig) {
    traceConfig(
        "SetAuthConfig: timeOut=%x authMode=%x bidirect=%x authPrior=%x %x %x %x hashPrior=%x %x %x %x grpPrior=%x %x "
        "%x %x %x %x rauthTimer=%x\n",
        config->cfg);
    std::memcpy(b + rq::kConfig, &config->cfg, sizeof config->cfg);
  }
  if (command == kWritePasswords) {
    // An entry longer than its room would have the driver read past the
    // request and the store keep another password than the driver.
    for (const ZDL_AuthPasswords* pair : {&password->current, &password->newPasswords})
      for (const ZDL_AuthPasswordEntry* e : {&pair->local, &pair->remote})
        if (e->length > ZDL_AUTH_PASSWORD_ROOM) {
          ZdlTrace("SetAuthPasswd: length=%d too large, expecting <= %d\n", e->length, ZDL_AUTH_PASSWORD_ROOM);
          return kPasswordTooLong;
        }
    operation = 1;
    std::memcpy(b + rq::kCurrent, &password->current, sizeof password->current + sizeof password->newPasswords);
    ZdlTrace("SetAuthPasswd: local length=%d type=%d remote length=%d type=%d\n", password->newPasswords.local.length,
             password->newPasswords.local.type, password->newPasswords.remote.length,
             password->newPasswords.remote.type);
  }
  plat::StoreU16(b, rq::kOperation, operation);
  ZdlTrace("executeAuthCmd: Execute IO Control, iocmd=%xh\n", code);
  const bool sent = r.send(boardEntry(board).scsiHandle);
  // The request held passwords: wipe it before it is freed.
  auto wipe = [&] { std::memset(b + rq::kCurrent, 0, rq::kSize - rq::kCurrent); };
  if (!sent) {
    ZdlTrace("IOCTL_ZKX900_AUTH_PASSWD Failed Error=0x%x\n", plat::lastError());
    wipe();
    return kRequestFailed;
  }
  uint32_t result = kDone;
  if (const uint32_t status = r.returnCode(); status != 0) {
    result = mapDriverStatus(status, command);
  } else if (command == kReadConfig) {
    std::memcpy(&config->cfg, b + rq::kConfig, sizeof config->cfg);
    traceConfig(
        "GetAuthConfig OK: timeOut=%x authMode=%x bidirect=%x authPrior=%x %x %x %x hashPrior=%x %x %x %x grpPrior=%x "
        "%x %x %x %x %x rauthTimer=%x\n",
        config->cfg);
  } else if (command == kReadPasswords) {
    ZdlTrace("executeAuthCmd: Execute IO Control : GET_AUTH_PASSWD\n");
    password->current.local.type = plat::LoadU16(b, rq::kCurrent + 2);
    password->current.remote.type = plat::LoadU16(b, rq::kCurrent + rq::kEntry + 2);
    password->newPasswords.local.type = plat::LoadU16(b, rq::kNew + 2);
    password->newPasswords.remote.type = plat::LoadU16(b, rq::kNew + rq::kEntry + 2);
    password->current.local.length = 0;
    password->current.remote.length = 0;
  }
  wipe();
  ZdlTrace("executeAuthCmd: Exit\n");
  return result;
}

std::string authPath(std::string_view service) { return std::string(kServicesKey) + std::string(service); }

bool boardWwpnKeyName(uint32_t board, std::string& name) {
  ZDL_HbaPortAttributes port{};
  if (const int st = GetAdapterPortAttributes(board, 0, reinterpret_cast<uint8_t*>(&port)); st != 0) {
    ZdlTrace("createRegistryKey: GetAdapterPortAttributes error %x\n", st);
    return false;
  }
  name = wwnKeyName(port.PortWWN);
  return true;
}

// What the walk to a key of the store traces when a step fails: one text
// a step, each given the key's name and the status.
struct KeyTraces {
  const char* service;
  const char* parameters;
  const char* auth;
};
constexpr KeyTraces kCreateTraces = {"createRegistryKey: Create %s key. status = %xh\n",
                                     "createRegistryKey: Create %s parameter key. status = %xh\n",
                                     "createRegistryKey: Create %s auth key. status = %xh\n"};
constexpr KeyTraces kEnableTraces = {"ZDL_EnableAuthentication: %s Key doesn't exist\n",
                                     "ZDL_EnableAuthentication: %s ParmKey doesn't exist\n",
                                     "ZDL_EnableAuthentication: %s AuthKey doesn't exist\n"};
constexpr KeyTraces kDeleteTraces = {"deleteAuthRegistryKey: Open %s key. status = %xh\n",
                                     "deleteAuthRegistryKey: Open %s parameter key. status = %xh\n",
                                     "deleteAuthRegistryKey: Open %s auth key. status = %xh\n"};

// Service, "Parameters" and "AUTH" keys of the store; 0 or the family's
// status for the first one missing. With 'create' they are made, and AUTH
// is restricted to administrators.
uint32_t openAuthKey(std::string_view service, bool create, reg::Key& auth, const KeyTraces& traces) {
  struct Step {
    const char* name;
    uint32_t missing;
    const char* trace;
  };
  const Step steps[] = {
      {nullptr, kNoServiceKey, traces.service},
      {"Parameters", kNoParametersKey, traces.parameters},
      {"AUTH", kNoAuthKey, traces.auth},
  };
  reg::Key key;
  for (const Step& step : steps) {
    reg::Key next;
    plat::Status st = 0;
    if (step.name == nullptr)
      st = create ? reg::createKey(reg::Hive::LocalMachine, authPath(service), reg::kAllAccess, next)
                  : reg::openKey(reg::Hive::LocalMachine, authPath(service), reg::kAllAccess, next);
    else
      st = create ? reg::createKey(key, step.name, reg::kAllAccess, next) : reg::openKey(key, step.name, reg::kAllAccess, next);
    if (st != 0) {
      ZdlTrace(step.trace, step.name ? step.name : std::string(service).c_str(), st);
      return step.missing;
    }
    key = next;
  }
  if (create && reg::restrictToAdministrators(key) != 0) {
    ZdlTrace("createRegistryKey: AUTH key not restricted to administrators\n");
    return kNoAuthKey;
  }
  auth = key;
  return kDone;
}

// The remote key of a pair under AUTH: the board's, the local and the
// remote WWPN key in turn.
uint32_t pairKey(const reg::Key& auth, const std::string& boardName, const uint8_t* pair, bool create, reg::Key& out) {
  const struct {
    std::string name;
    const char* trace;
  } steps[] = {{boardName, "createRegistryKey: Create %s HBA wwpn key. status = %xh\n"},
               {wwnKeyName(pair), "createRegistryKey: Create %s port wwpn key. status = %xh\n"},
               {wwnKeyName(pair + 8), "createRegistryKey: Create %s remote wwpn key. status = %xh\n"}};
  reg::Key key = auth;
  for (const auto& step : steps) {
    reg::Key next;
    const plat::Status st = create ? reg::createKey(key, step.name, reg::kAllAccess, next)
                                   : reg::openKey(key, step.name, reg::kAllAccess, next);
    if (st != 0) {
      ZdlTrace(step.trace, step.name.c_str(), st);
      return kNoWwpnKey;
    }
    key = next;
  }
  out = key;
  return kDone;
}

// One value of a pair; 'failed' is its trace when the registry refuses it.
bool setValue(const reg::Key& key, const char* name, const char* failed, uint32_t type, const void* data,
              uint32_t size) {
  if (const plat::Status st = reg::setValue(key, name, type, data, size); st != 0) {
    ZdlTrace(failed, st);
    return false;
  }
  return true;
}

// The pair's values for the drivers' restart. Every value is written even
// after one failed; kFailed then, so that the caller does not take a store
// the restart lacks for a stored one.
uint32_t setRegistryParam(const reg::Key& key, uint32_t command, const void* record) {
  bool written = true;
  auto put = [&](const char* name, const char* failed, uint32_t type, const void* data, uint32_t size) {
    written = setValue(key, name, failed, type, data, size) && written;
  };
  if (command == kWriteConfig) {
    const ZDL_AuthCfg& c = static_cast<const ZDL_AuthConfig*>(record)->cfg;
    const uint32_t flag = ((c.flags & 1) ? 0x01000000u : 0) | static_cast<uint32_t>(c.authMode) << 16 | c.authTimeOut;
    put("AuthFlag", "setRegistryParam: SetValue AuthFlag failed %x\n", reg::kDword, &flag, 4);
    put("AuthTypePriority", "setRegistryParam: SetValue AuthTypePriority failed %x\n", reg::kBinary, c.authPrior, 4);
    put("DHGrpPriority", "setRegistryParam: SetValue DHGrpPriority failed %x\n", reg::kBinary, c.grpPrior, 8);
    put("HashPriority", "setRegistryParam: SetValue HashPriority failed %x\n", reg::kBinary, c.hashPrior, 4);
    put("ReauthTimer", "setRegistryParam: SetValue ReauthTimer failed %x\n", reg::kDword, &c.rauthTimer, 4);
    return written ? kDone : kFailed;
  }
  const ZDL_AuthPasswords& p = static_cast<const ZDL_AuthPassword*>(record)->newPasswords;
  const struct {
    const ZDL_AuthPasswordEntry& entry;
    const char* value;
    const char* valueFailed;
    const char* typeValue;
    const char* typeFailed;
  } sides[] = {{p.local, "LocalPswd", "setRegistryParam: SetValue LocalPswd failed %x\n", "LocalPswdType",
                "setRegistryParam: SetValue LocalPswdType failed %x\n"},
               {p.remote, "RemotePswd", "setRegistryParam: SetValue RemotePswd failed %x\n", "RemotePswdType",
                "setRegistryParam: SetValue RemotePswdType failed %x\n"}};
  for (const auto& side : sides) {
    if (side.entry.type == ZDL_AUTH_PASSWORD_UNCHANGED) continue;
    const uint32_t length = std::min<uint32_t>(side.entry.length, ZDL_AUTH_PASSWORD_ROOM);
    const uint32_t type = side.entry.type;
    put(side.value, side.valueFailed, reg::kBinary, side.entry.password, length);
    put(side.typeValue, side.typeFailed, reg::kDword, &type, 4);
  }
  return written ? kDone : kFailed;
}

uint32_t createRegistryKey(uint32_t board, uint32_t command, const void* record) {
  std::string boardName;
  if (!boardWwpnKeyName(board, boardName)) return kFailed;
  reg::Key auth, remote;
  if (const uint32_t st = openAuthKey(kStoreService, true, auth, kCreateTraces)) return st;
  if (const uint32_t st = pairKey(auth, boardName, static_cast<const uint8_t*>(record), true, remote)) return st;
  return setRegistryParam(remote, command, record);
}

uint32_t writeWithStore(uint32_t boardArg, uint32_t command, void* record, const ZDL_AuthPasswordEntry* currPswd) {
  const uint32_t board = boardArg & ZDL_AUTH_BOARD_MASK;
  uint32_t st = executeAuthCmd(board, command, record, currPswd);
  if (st == kDone && (boardArg & ZDL_AUTH_DRIVER_ONLY) == 0) st = createRegistryKey(board, command, record);
  return st;
}

// Sends the enable request: the driver's status, or kRequestFailed when the
// request cannot be sent.
uint32_t issueAuthEnable(uint32_t board, uint32_t flag, uint32_t* driverStatus) {
  Request r(rq::kSize, AUTH_ENABLE);
  if (!r.ok()) return kOutOfResources;
  r.setTimeout(rq::kTimeoutSeconds);
  r.setU32(rq::kEnableFlag, flag);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_AUTH_ENABLE flag=%x Failed Error=0x%x\n", flag, plat::lastError());
    return kRequestFailed;
  }
  *driverStatus = r.returnCode();
  return kDone;
}

// Two hexadecimal digits per byte, in order; false for a name that is not
// 16 of them.
bool parseWwnKeyName(const std::string& name, uint8_t* wwn) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (name.size() != 16) return false;
  for (size_t i = 0; i < 8; ++i) {
    const int hi = digit(name[2 * i]), lo = digit(name[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    wwn[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::vector<std::string> subkeys(const reg::Key& key) {
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; reg::enumKey(key, i, name) == 0; ++i) names.push_back(name);
  return names;
}

template <size_t N>
bool readBytes(const reg::Key& key, const char* name, uint8_t (&out)[N], uint32_t* length = nullptr) {
  uint32_t size = N;
  if (reg::queryValue(key, name, nullptr, out, &size) != 0) return false;
  if (length) *length = size;
  return true;
}

bool readDword(const reg::Key& key, const char* name, uint32_t& out) {
  uint32_t size = 4;
  return reg::queryValue(key, name, nullptr, &out, &size) == 0;
}

// Replays one stored pair into the driver: its configuration, then its
// passwords. The last non-zero status of the two, else 0.
uint32_t replayPair(uint32_t board, const reg::Key& remote, const uint8_t* local, const uint8_t* remoteWwpn) {
  ZDL_AuthConfig config{};
  ZDL_AuthPassword password{};
  // Cleared per pair: a pair without a local password sends none.
  ZDL_AuthPasswordEntry currPswd{};
  std::memcpy(config.localWwpn, local, 8);
  std::memcpy(config.remoteWwpn, remoteWwpn, 8);
  std::memcpy(password.localWwpn, local, 8);
  std::memcpy(password.remoteWwpn, remoteWwpn, 8);

  bool configFound = false;
  uint32_t flag = 0;
  if (readDword(remote, "AuthFlag", flag)) {
    configFound = true;
    config.cfg.flags = (flag & 0x01000000u) ? 1 : 0;
    config.cfg.authMode = static_cast<uint8_t>(flag >> 16);
    config.cfg.authTimeOut = static_cast<uint16_t>(flag);
  }
  configFound |= readBytes(remote, "AuthTypePriority", config.cfg.authPrior);
  configFound |= readBytes(remote, "DHGrpPriority", config.cfg.grpPrior);
  configFound |= readBytes(remote, "HashPriority", config.cfg.hashPrior);
  configFound |= readDword(remote, "ReauthTimer", config.cfg.rauthTimer);

  bool passwordsFound = false;
  uint32_t type = 0, length = 0;
  ZDL_AuthPasswordEntry& localNew = password.newPasswords.local;
  ZDL_AuthPasswordEntry& remoteNew = password.newPasswords.remote;
  if (readDword(remote, "LocalPswdType", type)) passwordsFound = true, localNew.type = static_cast<uint16_t>(type);
  if (readBytes(remote, "LocalPswd", localNew.password, &length))
    passwordsFound = true, localNew.length = static_cast<uint16_t>(length);
  if (readDword(remote, "RemotePswdType", type)) passwordsFound = true, remoteNew.type = static_cast<uint16_t>(type);
  if (readBytes(remote, "RemotePswd", remoteNew.password, &length))
    passwordsFound = true, remoteNew.length = static_cast<uint16_t>(length);
  currPswd = localNew;

  uint32_t last = kDone;
  if (configFound) last = ZDL_SetAuthConfig(board | ZDL_AUTH_DRIVER_ONLY, &config, &currPswd);
  if (passwordsFound) last = ZDL_SetAuthPassword(board | ZDL_AUTH_DRIVER_ONLY, &password);
  std::memset(&password, 0, sizeof password);
  std::memset(&currPswd, 0, sizeof currPswd);
  return last;
}

// Every stored pair of the board, from the key the library writes.
uint32_t replayStoredPairs(uint32_t board, const reg::Key& auth) {
  std::string boardName;
  if (!boardWwpnKeyName(board, boardName)) return kFailed;
  uint32_t last = kDone;
  for (const std::string& boardKeyName : subkeys(auth)) {
    if (boardKeyName != boardName) continue;
    reg::Key boardKey;
    if (reg::openKey(auth, boardKeyName, reg::kAllAccess, boardKey) != 0) {
      ZdlTrace("ZDL_EnableAUTH: failed to open board wwpn key\n");
      continue;
    }
    for (const std::string& localName : subkeys(boardKey)) {
      reg::Key localKey;
      uint8_t local[8];
      if (!parseWwnKeyName(localName, local) || reg::openKey(boardKey, localName, reg::kAllAccess, localKey) != 0) {
        ZdlTrace("ZDL_EnableAUTH: failed to open port wwpn key\n");
        continue;
      }
      for (const std::string& remoteName : subkeys(localKey)) {
        reg::Key remoteKey;
        uint8_t remote[8];
        if (!parseWwnKeyName(remoteName, remote) || reg::openKey(localKey, remoteName, reg::kAllAccess, remoteKey) != 0) {
          ZdlTrace("ZDL_EnableAUTH: failed to open remote wwpn key\n");
          continue;
        }
        last = replayPair(board, remoteKey, local, remote);
      }
    }
  }
  return last;
}

uint32_t getConfigAuthFromRegistry(const uint8_t* wwpn, ZDL_AuthConfigList* list) {
  reg::Key auth, port, authPort;
  const std::string path = authPath(kStoreService) + "\\Parameters\\AUTH";
  if (const plat::Status st = reg::openKey(reg::Hive::LocalMachine, path, reg::kAllAccess, auth)) {
    ZdlTrace("  getConfigAuthFromRegistry: %s Auth Key error.  status = %xh\n", path.c_str(), st);
    return kStateDefault;
  }
  const std::string name = wwnKeyName(wwpn);
  if (const plat::Status st = reg::openKey(auth, name, reg::kAllAccess, port)) {
    ZdlTrace("  getConfigAuthFromRegistry: %s WWPN error.  status = %xh\n", name.c_str(), st);
    return kEntityNotFound;
  }
  if (const plat::Status st = reg::openKey(port, name, reg::kAllAccess, authPort)) {
    ZdlTrace("  getConfigAuthFromRegistry: %s authWWPN error. status = %xh\n", name.c_str(), st);
    return kEntityNotFound;
  }
  const uint32_t capacity = list->count;
  uint32_t count = 0;
  uint32_t result = kDone;
  for (const std::string& remoteName : subkeys(authPort)) {
    uint8_t remote[8] = {};
    if (remoteName.size() > 32 || !parseWwnKeyName(remoteName, remote)) continue;
    // The first eight digits of the name, as the name reads them.
    ZdlTrace("getConfigAuthFromRegistry: remoteWWPN=%x\n", wwnWord(remote, 0));
    if (count < capacity)
      std::memcpy(list->remoteWwpn[count], remote, 8);
    else
      result = kMoreEntries;
    ++count;
  }
  list->count = count;
  return result;
}

}  // namespace

}  // namespace zdl

using namespace zdl;

KVT_EXPORT uint32_t ZDL_GetAuthConfig(uint32_t board, ZDL_AuthConfig* config) {
  ZdlTrace("ZDL_GetAuthConfig: board=%x\n", board);
  if (const uint32_t st = guardedEntry(board, "ZDL_GetAuthConfig: Not privilege user\n")) return st;
  if (config == nullptr) return kFailed;
  return executeAuthCmd(board, kReadConfig, config, nullptr);
}

KVT_EXPORT uint32_t ZDL_SetAuthConfig(uint32_t board, ZDL_AuthConfig* config, ZDL_AuthPasswordEntry* currentPassword) {
  ZdlTrace("ZDL_SetAuthConfig: board=%x\n", board);
  if (const uint32_t st = guardedEntry(board & ZDL_AUTH_BOARD_MASK, "ZDL_SetAuthConfig: Not privilege user\n")) return st;
  if (config == nullptr) return kFailed;
  return writeWithStore(board, kWriteConfig, config, currentPassword);
}

KVT_EXPORT uint32_t ZDL_DeleteAuthConfig(uint32_t board, ZDL_Wwn localWwpn, ZDL_Wwn remoteWwpn,
                                         ZDL_AuthPasswordEntry* currentPassword) {
  ZdlTrace("ZDL_DeleteAuthConfig: board=%x\n", board);
  if (const uint32_t st = guardedEntry(board, "ZDL_DeleteAuthConfig: Not privilege user\n")) return st;
  ZDL_AuthConfig pair{};
  std::memcpy(pair.localWwpn, localWwpn.wwn, 8);
  std::memcpy(pair.remoteWwpn, remoteWwpn.wwn, 8);
  uint32_t st = executeAuthCmd(board, kDeleteConfig, &pair, currentPassword);
  if (st == kDone) {
    std::string boardName;
    reg::Key auth, remote;
    if (!boardWwpnKeyName(board, boardName))
      st = kFailed;
    else if ((st = openAuthKey(kStoreService, false, auth, kDeleteTraces)) == kDone &&
             (st = pairKey(auth, boardName, pair.localWwpn, false, remote)) == kDone)
      st = reg::deleteTree(auth, boardName + "\\" + wwnKeyName(pair.localWwpn) + "\\" + wwnKeyName(pair.remoteWwpn));
  }
  ZdlTrace("ZDL_DeleteAuthConfig: status=%x\n", st);
  return st;
}

KVT_EXPORT uint32_t ZDL_GetAuthPassword(uint32_t board, ZDL_AuthPassword* password) {
  ZdlTrace("ZDL_GetAuthPassword: board=%x\n", board);
  if (const uint32_t st = guardedEntry(board, "ZDL_GetAuthPasswd: Not privilege user\n")) return st;
  if (password == nullptr) return kFailed;
  return executeAuthCmd(board, kReadPasswords, password, nullptr);
}

KVT_EXPORT uint32_t ZDL_SetAuthPassword(uint32_t board, ZDL_AuthPassword* password) {
  ZdlTrace("ZDL_SetAuthPassword: board=%x\n", board);
  if (const uint32_t st = guardedEntry(board & ZDL_AUTH_BOARD_MASK, "ZDL_SetAuthPasswd: Not privilege user\n")) return st;
  if (password == nullptr) return kFailed;
  return writeWithStore(board, kWritePasswords, password, nullptr);
}

KVT_EXPORT uint32_t ZDL_InitiateAuthentication(uint32_t board, ZDL_Wwn localWwpn, ZDL_Wwn remoteWwpn) {
  ZdlTrace("ZDL_InitiateAuthentication: board=%x\n", board);
  if (const uint32_t st = guardedEntry(board, "ZDL_InitAuthentication: Not privilege user\n")) return st;
  ZDL_AuthConfig pair{};
  std::memcpy(pair.localWwpn, localWwpn.wwn, 8);
  std::memcpy(pair.remoteWwpn, remoteWwpn.wwn, 8);
  return executeAuthCmd(board, kStartAuthentication, &pair, nullptr);
}

KVT_EXPORT uint32_t ZDL_EnableAuthentication(uint32_t board) {
  if (const uint32_t st = guardedEntry(board, "ZDL_EnableAuthentication: Not privilege user\n")) return st;
  ZdlTrace("ZDL_EnableAuthentication: board=%x\n", board);
  reg::Key auth;
  const bool haveStore = openAuthKey(kStoreService, false, auth, kEnableTraces) == kDone;
  uint32_t driverStatus = 0;
  if (issueAuthEnable(board, kEnable, &driverStatus) != kDone) return kRequestFailed;
  if (!haveStore) return kDone;
  return replayStoredPairs(board, auth) == kDone ? kDone : kRequestFailed;
}

KVT_EXPORT uint32_t ZDL_DisableAuthentication(uint32_t board) {
  if (const uint32_t st = guardedEntry(board, "ZDL_DisableAuthentication: Not privilege user\n")) return st;
  ZdlTrace("ZDL_DisableAuthentication: board=%x\n", board);
  uint32_t driverStatus = 0;
  if (const uint32_t st = issueAuthEnable(board, kDisable, &driverStatus)) return st;
  return driverStatus == 0 ? kDone : mapDriverStatus(driverStatus, 0);
}

KVT_EXPORT uint32_t ZDL_GetAuthStatus(uint32_t board, ZDL_AuthStatus* status) {
  ZdlTrace("ZDL_GetAuthStatus: board=%x\n", board);
  if (!validBoard(board)) {
    ZdlTrace("ZDL_GetAuthStatus: Invalid Board No\n");
    return kBadBoard;
  }
  if (status == nullptr) return kFailed;
  ZdlTrace("ZDL_GetAuthStatus: wwpn=%s\n", wwnKeyName(status->localWwpn).c_str());
  Request r(rq::kSize, AUTH_STATUS);
  if (!r.ok()) return kFailed;
  r.setTimeout(rq::kTimeoutSeconds);
  std::memcpy(r.data() + rq::kWwnPair, status->localWwpn, 16);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_ AUTH_STATUS Failed Error=0x%x\n", plat::lastError());
    return kFailed;
  }
  switch (r.returnCode()) {
    case 0: {
      const uint8_t* b = r.data();
      std::memcpy(status->state, b + rq::kState, sizeof status->state);
      status->flags = static_cast<uint8_t>((status->flags & ~3u) | (b[rq::kStateFlags] & 3u));
      status->value24 = plat::LoadU32(b, rq::kState52);
      status->value28 = plat::LoadU32(b, rq::kState56);
      return kDone;
    }
    case 1: ZdlTrace("ZDL_GetAuthStatus: Invalid Local Entity\n"); return kEntityNotFound;
    case 2: ZdlTrace("ZDL_GetAuthStatus: Invalid Remote Entity\n"); return kEntityNotFound;
    case 3: ZdlTrace("ZDL_GetAuthStatus: Entity Not Found\n"); return kEntityNotFound;
    case 11: ZdlTrace("ZDL_GetAuthStatus: Auth Already Disabled\n"); return kRequestFailed;
    case 12: ZdlTrace("ZDL_GetAuthStatus: Link Down\n"); return kLinkDown;
    default: ZdlTrace("ZDL_GetAuthStatus: Default Error=%x\n", r.returnCode()); return kStateDefault;
  }
}

KVT_EXPORT uint32_t ZDL_GetAuthConfigList(uint32_t board, ZDL_Wwn portWwpn, ZDL_AuthConfigList* list) {
  ZdlTrace("ZDL_GetAuthConfigList: board=%x\n", board);
  if (!validBoard(board)) {
    ZdlTrace("ZDL_GetAuthConfigList: Invalid Board No\n");
    return kBadBoard;
  }
  if (list == nullptr) return kFailed;
  return getConfigAuthFromRegistry(portWwpn.wwn, list);
}
