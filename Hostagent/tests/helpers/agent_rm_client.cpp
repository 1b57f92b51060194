// A front end of the management library for the agent's end-to-end tests:
// a process of its own (its own system root) that starts libMgmtcore and
// asks one host's agent through the RM_ operations, printing one line per
// answer.
//
//   agent_rm_client attrs HOST PORT WWN          HBA, port, statistics and server attributes
//   agent_rm_client secure HOST PORT WWN USER PW  log on, then a protected command (0x011F)
//
// WWN is 16 hex digits. Lines: "<operation> <status> <value>" (the library's
// own console texts may come in between).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mgmtcore/rm_api.h"

namespace {

bool ParseWwn(const char* text, HBA_WWN* wwn) {
  if (std::strlen(text) != 16) return false;
  for (int i = 0; i < 8; ++i) {
    char byte[3] = {text[2 * i], text[2 * i + 1], 0};
    wwn->wwn[i] = static_cast<uint8_t>(std::strtoul(byte, nullptr, 16));
  }
  return true;
}

std::string Text(RM_AttributeList* list, uint16_t id) {
  uint16_t length = 0;
  uint32_t status = 0;
  const char* value = static_cast<const char*>(RM_GetAttributeValue(list, id, &length, &status));
  return status == 0 && value ? std::string(value, strnlen(value, length)) : "<none>";
}

std::string Hex(RM_AttributeList* list, uint16_t id) {
  uint16_t length = 0;
  uint32_t status = 0;
  const uint8_t* value = static_cast<const uint8_t*>(RM_GetAttributeValue(list, id, &length, &status));
  if (status != 0 || value == nullptr) return "<none>";
  std::string out;
  char byte[3];
  for (uint16_t i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", value[i]);
    out += byte;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string mode = argv[1];
  HBA_WWN wwn{};
  if (!ParseWwn(argv[4], &wwn)) return 2;
  std::printf("\ninit %u\n", RM_InitLib());
  RM_HostAddrV2 address{};
  std::printf("address %u\n", RM_RemoteOOBHostAddrV2(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), &address));
  RM_HostAddr host{};
  std::printf("table %u\n", RM_AddOOBAddressToLookupTable(&host, address));

  alignas(4) static uint8_t buffer[16384];
  RM_AttributeList* list = reinterpret_cast<RM_AttributeList*>(buffer);
  uint32_t size = 0;
  if (mode == "attrs") {
    size = sizeof buffer;
    uint32_t s = RM_GetHBAAttributes(host, wwn, list, &size);
    std::printf("hba %u %s\n", s, s == 0 ? Text(list, 0x201).c_str() : "");
    size = sizeof buffer;
    s = RM_GetPortAttributes(host, wwn, list, &size);
    std::printf("port %u %s\n", s, s == 0 ? Hex(list, 0x302).c_str() : "");
    size = sizeof buffer;
    s = RM_GetPortStatistics(host, wwn, list, &size);
    std::printf("stats %u %u\n", s, s == 0 ? list->NumberOfEntries : 0u);
    size = sizeof buffer;
    s = RM_GetServerAttributes(host, wwn, list, &size);
    std::printf("server %u %s\n", s, s == 0 ? Text(list, 0x101).c_str() : "");
  } else if (mode == "secure" && argc >= 7) {
    uint32_t level = 0;
    std::printf("auth %u %u\n", RM_AuthenticateUser(argv[5], argv[6], &level), level);
    std::printf("clear %u\n", RM_Clear10GBaseTCounter(host, wwn));
  } else {
    return 2;
  }
  RM_ExitLib();
  std::fflush(stdout);
  return 0;
}
