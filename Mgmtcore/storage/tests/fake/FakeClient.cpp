// Stand-in of the disk-encryption client library: every KvtSec_ entry of
// the bridge's table over an in-memory state (E-adapters, E-LUNs with their
// ranges, server keys, key-manager clients, policies, migration), read at
// initialisation from "KvtSecState.json" beside the library when that file
// exists. Test controls (not entries of the real library): the answers of
// initialise and close, one entry's forced failure, call counts and whether
// the last call of an entry carried an identifier record.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

constexpr int32_t kMoreEntries = -10017;
constexpr int32_t kNotFound = -10001;

struct Range {
  uint64_t offset, size;
  std::string physical;
};
struct ELun {
  std::string id;
  std::string path;
  std::vector<Range> ranges;
};
struct Migration {
  std::string physical;
  uint32_t state, status;
  uint64_t total, done;
};
struct EAdapter {
  std::string id;
  uint32_t port;
  std::string path;
  bool software = false;
};
struct State {
  std::vector<EAdapter> adapters;
  std::vector<ELun> eluns;
  std::vector<std::string> keys;
  std::vector<std::string> clients;
  std::string selected;
  uint32_t cryptoCode = 0;
  std::vector<uint32_t> supported;
  std::vector<Migration> migrations;
  std::map<std::string, std::vector<std::string>> files;  // path -> what wrote it
};

std::recursive_mutex g_mu;
State g_state;
int32_t g_initAnswer = 0, g_closeAnswer = 0;
int g_initCalls = 0, g_closeCalls = 0;
std::map<std::string, int32_t> g_fail;
std::map<std::string, int> g_calls;
std::map<std::string, std::string> g_lastId;  // "" when none was given
std::string g_lastText;
uint32_t g_claimedCount = 0;  // a list answers -10017 with it while the capacity is smaller

std::filesystem::path OwnFolder() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&OwnFolder), &info);
  return std::filesystem::path(info.dli_fname ? info.dli_fname : "").parent_path();
}

void ParseState(const nlohmann::json& j) {
  g_state = State{};
  if (j.is_discarded() || !j.is_object()) return;
  for (const auto& a : j.value("eadapters", nlohmann::json::array()))
    g_state.adapters.push_back({a.value("id", ""), a.value("port", 0u), a.value("path", "")});
  for (const auto& l : j.value("eluns", nlohmann::json::array())) {
    ELun e{l.value("id", ""), l.value("path", ""), {}};
    for (const auto& r : l.value("ranges", nlohmann::json::array()))
      e.ranges.push_back({r.value("offset", 0ull), r.value("size", 0ull), r.value("physical", "")});
    g_state.eluns.push_back(e);
  }
  for (const auto& k : j.value("keys", nlohmann::json::array())) g_state.keys.push_back(k.get<std::string>());
  for (const auto& c : j.value("clients", nlohmann::json::array())) g_state.clients.push_back(c.get<std::string>());
  g_state.selected = j.value("selected", "");
  g_state.cryptoCode = j.value("crypto", 0u);
  for (const auto& c : j.value("supported", nlohmann::json::array())) g_state.supported.push_back(c.get<uint32_t>());
  for (const auto& m : j.value("migrations", nlohmann::json::array()))
    g_state.migrations.push_back({m.value("physical", ""), m.value("state", 0u), m.value("status", 0u),
                                  m.value("total", 0ull), m.value("done", 0ull)});
}

// The state file beside the library, when there is one and it changed
// since it was read (the state lives on across starts of the library).
void LoadState() {
  static std::filesystem::file_time_type loaded{};
  const std::filesystem::path file = OwnFolder() / "KvtSecState.json";
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  if (ec || written == loaded) return;
  std::ifstream in(file);
  if (!in) return;
  loaded = written;
  ParseState(nlohmann::json::parse(in, nullptr, false));
}

// Counts the call; the forced failure of the entry, or 0.
int32_t Enter(const char* entry) {
  ++g_calls[entry];
  auto it = g_fail.find(entry);
  return it == g_fail.end() ? 0 : it->second;
}

std::string IdOf(const void* record) {
  if (record == nullptr) return "";
  uint32_t n;
  std::memcpy(&n, record, 4);
  return std::string(static_cast<const char*>(record) + 4, std::min<uint32_t>(n, 128));
}

void PutCounted(uint8_t* at, const std::string& text, size_t room) {
  const uint32_t n = static_cast<uint32_t>(std::min(text.size(), room));
  std::memcpy(at, &n, 4);
  std::memcpy(at + 4, text.data(), n);
}

void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void Put64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }

// The list pattern: -10017 with the count when the capacity is short.
template <class T, class Fill>
int32_t List(uint32_t* count, void* array, const std::vector<T>& items, size_t size, Fill&& fill) {
  if (*count < g_claimedCount) {
    *count = g_claimedCount;
    return kMoreEntries;
  }
  if (*count < items.size()) {
    *count = static_cast<uint32_t>(items.size());
    return kMoreEntries;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    uint8_t* at = static_cast<uint8_t*>(array) + i * size;
    std::memset(at, 0, size);
    fill(at, items[i]);
  }
  *count = static_cast<uint32_t>(items.size());
  return 0;
}

ELun* FindELun(const std::string& id) {
  for (ELun& e : g_state.eluns)
    if (e.id == id) return &e;
  return nullptr;
}

int32_t OnELun(const char* entry, const void* id) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter(entry)) return f;
  g_lastId[entry] = IdOf(id);
  return FindELun(IdOf(id)) ? 0 : kNotFound;
}

int32_t OnFile(const char* entry, const char* path) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter(entry)) return f;
  g_lastText = path;
  g_state.files[path].push_back(entry);
  return 0;
}

}  // namespace

#define KVTSEC extern "C" __attribute__((visibility("default")))

KVTSEC int32_t KvtSec_LibraryInitialize() {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  ++g_initCalls;
  // Counts and identifiers tell about the calls since this start.
  g_calls.clear();
  g_lastId.clear();
  LoadState();
  return g_initAnswer;
}
KVTSEC int32_t KvtSec_LibraryClose() {
  ++g_closeCalls;
  return g_closeAnswer;
}
KVTSEC const char* KvtSec_GetErrorString(int32_t status) {
  switch (status) {
    case 0: return "Success";
    case kMoreEntries: return "More entries";
    case kNotFound: return "Not found";
    default: return "Library error";
  }
}

KVTSEC int32_t KvtSec_ListEAdapters(uint32_t* count, void* array) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("ListEAdapters")) return f;
  return List(count, array, g_state.adapters, 1548, [](uint8_t* at, const EAdapter& a) {
    Put32(at + 4, static_cast<uint32_t>(a.id.size()));
    std::memcpy(at + 8, a.id.data(), std::min<size_t>(a.id.size(), 1024));
    Put32(at + 1032, a.port);
    std::memcpy(at + 1036, a.path.data(), std::min<size_t>(a.path.size(), 511));
  });
}
KVTSEC int32_t KvtSec_SetSoftwareEncryption(const void* identity, uint32_t on) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("SetSoftwareEncryption")) return f;
  uint32_t n;
  std::memcpy(&n, static_cast<const uint8_t*>(identity) + 4, 4);
  const std::string id(static_cast<const char*>(identity) + 8, std::min<uint32_t>(n, 1024));
  g_lastId["SetSoftwareEncryption"] = id;
  for (EAdapter& a : g_state.adapters)
    if (a.id == id) {
      a.software = on != 0;
      return 0;
    }
  return kNotFound;
}
KVTSEC int32_t KvtSec_AssociateELun(const char* file, const void* id) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("AssociateELun")) return f;
  g_lastId["AssociateELun"] = id ? "id:" + IdOf(id) : "";
  g_lastText = file;
  return 0;
}
KVTSEC int32_t KvtSec_ExportELunAssociation(const void* id, const char* file) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("ExportELunAssociation")) return f;
  g_lastText = file;
  if (!FindELun(IdOf(id))) return kNotFound;
  std::ofstream(file) << "<association lun=\"" << IdOf(id) << "\"/>\n";
  return 0;
}
KVTSEC int32_t KvtSec_GetELunInformation(const void* id, void* record) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("GetELunInformation")) return f;
  const ELun* e = FindELun(IdOf(id));
  if (!e) return kNotFound;
  uint8_t* at = static_cast<uint8_t*>(record);
  uint32_t capacity;
  std::memcpy(&capacity, at + 292, 4);
  if (capacity < g_claimedCount) {
    Put32(at + 292, g_claimedCount);
    return kMoreEntries;
  }
  Put32(at + 292, static_cast<uint32_t>(e->ranges.size()));
  if (capacity < e->ranges.size()) return kMoreEntries;
  std::memcpy(at + 4, e->path.data(), std::min<size_t>(e->path.size(), 255));
  for (uint32_t i = 0; i < 8; ++i) Put32(at + 260 + 4 * i, i + 1);
  for (size_t i = 0; i < e->ranges.size(); ++i) {
    uint8_t* r = at + 296 + i * 152;
    Put64(r, e->ranges[i].offset);
    Put64(r + 8, e->ranges[i].size);
    std::memcpy(r + 20, e->ranges[i].physical.data(), std::min<size_t>(e->ranges[i].physical.size(), 127));
  }
  return 0;
}
KVTSEC int32_t KvtSec_ListAvailableELuns(uint32_t* count, void* array) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("ListAvailableELuns")) return f;
  return List(count, array, g_state.eluns, 132, [](uint8_t* at, const ELun& e) { PutCounted(at, e.id, 128); });
}
KVTSEC int32_t KvtSec_ProvisionELun(const void* id) { return OnELun("ProvisionELun", id); }
KVTSEC int32_t KvtSec_ShredELun(const void* id) { return OnELun("ShredELun", id); }
KVTSEC int32_t KvtSec_UnprovisionELun(const void* id) { return OnELun("UnprovisionELun", id); }
KVTSEC int32_t KvtSec_PauseELunMigration(const void* id) { return OnELun("PauseELunMigration", id); }
KVTSEC int32_t KvtSec_ResumeELunMigration(const void* id) { return OnELun("ResumeELunMigration", id); }
KVTSEC int32_t KvtSec_StartELunMigration(const void* id) { return OnELun("StartELunMigration", id); }
KVTSEC int32_t KvtSec_StopELunMigration(const void* id) { return OnELun("StopELunMigration", id); }
KVTSEC int32_t KvtSec_GetCurrentCryptoParameters(uint32_t* code) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("GetCurrentCryptoParameters")) return f;
  *code = g_state.cryptoCode;
  return 0;
}
KVTSEC int32_t KvtSec_SetCryptoParameters(uint32_t code) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("SetCryptoParameters")) return f;
  g_state.cryptoCode = code;
  return 0;
}
KVTSEC int32_t KvtSec_ListSupportedCryptoParameters(uint32_t* count, void* array) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("ListSupportedCryptoParameters")) return f;
  return List(count, array, g_state.supported, 4, [](uint8_t* at, uint32_t code) { Put32(at, code); });
}
KVTSEC int32_t KvtSec_ConfigureKeyManagerClient(const char* path) { return OnFile("ConfigureKeyManagerClient", path); }
KVTSEC int32_t KvtSec_GetKeyManagerClientParameters(const char* path) {
  return OnFile("GetKeyManagerClientParameters", path);
}
KVTSEC int32_t KvtSec_ApplyPolicies(const char* path) { return OnFile("ApplyPolicies", path); }
KVTSEC int32_t KvtSec_ListCurrentPolicies(const char* path) { return OnFile("ListCurrentPolicies", path); }
KVTSEC int32_t KvtSec_InstallKey(const char* path) { return OnFile("InstallKey", path); }
KVTSEC int32_t KvtSec_GetKeyManagerVersion(void* record) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("GetKeyManagerVersion")) return f;
  PutCounted(static_cast<uint8_t*>(record), "KM 2.1", 100);
  return 0;
}
KVTSEC int32_t KvtSec_GetSelectedKeyManagerClient(char* name) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("GetSelectedKeyManagerClient")) return f;
  std::strncpy(name, g_state.selected.c_str(), 79);
  return 0;
}
KVTSEC int32_t KvtSec_InitializeKeyManagerClient() {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  return Enter("InitializeKeyManagerClient");
}
KVTSEC int32_t KvtSec_ListKeyManagerClients(uint32_t* count, void* array) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("ListKeyManagerClients")) return f;
  return List(count, array, g_state.clients, 80,
              [](uint8_t* at, const std::string& c) { std::memcpy(at, c.data(), std::min<size_t>(c.size(), 79)); });
}
KVTSEC int32_t KvtSec_ChooseKeyManagerClient(const char* name) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("ChooseKeyManagerClient")) return f;
  g_state.selected = std::string(name, strnlen(name, 80));
  return 0;
}
KVTSEC int32_t KvtSec_GetInfo(void* record) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("GetInfo")) return f;
  uint8_t* at = static_cast<uint8_t*>(record);
  std::strcpy(reinterpret_cast<char*>(at), "Lab encryption client");
  Put32(at + 256, 3);
  Put32(at + 260, 1);
  Put32(at + 264, 2);
  return 0;
}
KVTSEC int32_t KvtSec_CreateKey(void* record, uint32_t size) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("CreateKey")) return f;
  const std::string key = "key-" + std::to_string(size) + "-" + std::to_string(g_state.keys.size() + 1);
  g_state.keys.push_back(key);
  PutCounted(static_cast<uint8_t*>(record), key, 128);
  return 0;
}
KVTSEC int32_t KvtSec_ListKeys(uint32_t* count, void* array) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("ListKeys")) return f;
  return List(count, array, g_state.keys, 1028, [](uint8_t* at, const std::string& k) { PutCounted(at, k, 1024); });
}
KVTSEC int32_t KvtSec_ListKeyAttributes(const void* id, uint32_t* count, void* array) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("ListKeyAttributes")) return f;
  const std::vector<std::pair<std::string, std::string>> attributes = {{"Id", IdOf(id)}, {"State", "Active"}};
  return List(count, array, attributes, 520, [](uint8_t* at, const std::pair<std::string, std::string>& a) {
    PutCounted(at, a.first, 64);
    PutCounted(at + 68, a.second, 448);
  });
}
KVTSEC int32_t KvtSec_ListELunMigrationStatus(const void* id, uint32_t* count, void* array) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (int32_t f = Enter("ListELunMigrationStatus")) return f;
  g_lastId["ListELunMigrationStatus"] = id ? "id:" + IdOf(id) : "";
  return List(count, array, g_state.migrations, 184, [](uint8_t* at, const Migration& m) {
    PutCounted(at, m.physical, 128);
    Put32(at + 132, m.state);
    Put32(at + 136, m.status);
    Put64(at + 144, m.total);
    Put64(at + 152, m.done);
  });
}

// Test controls. The answers of the next initialise and close calls,
// counted from 0 (an earlier test of the process may have made some).
KVTSEC void FakeKvtSecAnswers(int32_t init, int32_t close) {
  g_initAnswer = init;
  g_closeAnswer = close;
  g_initCalls = 0;
  g_closeCalls = 0;
}
KVTSEC int FakeKvtSecCalls(int close) { return close ? g_closeCalls : g_initCalls; }
// 'entry' without its prefix ("ListEAdapters"); status 0 clears.
KVTSEC void FakeKvtSecFail(const char* entry, int32_t status) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  if (status == 0) {
    g_fail.erase(entry);
  } else {
    g_fail[entry] = status;
  }
}
KVTSEC int FakeKvtSecEntryCalls(const char* entry) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  return g_calls[entry];
}
// The identifier the entry's last call carried ("" for none).
KVTSEC const char* FakeKvtSecLastId(const char* entry) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  return g_lastId[entry].c_str();
}
KVTSEC void FakeKvtSecSetState(const char* json) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  ParseState(nlohmann::json::parse(json, nullptr, false));
  g_fail.clear();
  g_calls.clear();
  g_lastId.clear();
}
KVTSEC uint32_t FakeKvtSecCryptoCode() { return g_state.cryptoCode; }
// Every list (and the ranges of E-LUN information) claims 'count' entries
// to a caller with less room, as a library that misreports its counts; 0
// ends it.
KVTSEC void FakeKvtSecClaimCount(uint32_t count) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  g_claimedCount = count;
}
// 1 or 0 as the E-adapter's software encryption stands, -1 for no such adapter.
KVTSEC int FakeKvtSecSoftwareEncryption(const char* id) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  for (const EAdapter& a : g_state.adapters)
    if (a.id == id) return a.software ? 1 : 0;
  return -1;
}
