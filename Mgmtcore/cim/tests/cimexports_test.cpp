// The CIM host table's unprefixed exports of the staged libMgmtcore:
// each resolves by name and answers as its RM_ form, one scenario run once
// through each set against the library's own table.
#include <dlfcn.h>

#include <cstring>

#include "CimSessionTest.h"

using namespace cimtest;

namespace {

struct TableCalls {
  RM_STATUS (*init)(void);
  RM_STATUS (*clear)(void);
  RM_STATUS (*handle)(CIMCredentials*, int32_t);
  RM_STATUS (*get)(CIMCredentials*, CIMCredentials*);  // the RM_ form takes a record
  RM_STATUS (*count)(uint32_t*);
  RM_STATUS (*entries)(uint32_t, CIMCredentials**);
  RM_STATUS (*hostName)(RM_HostAddr, char*);
  RM_STATUS (*remove)(void);  // DeleteCimLookupTable, as a status
};

CIMCredentials record(const char* host, const char* password) {
  CIMCredentials r{};
  std::strncpy(r.IpAddress, host, sizeof r.IpAddress - 1);
  r.PortNumber = 5989;
  std::strncpy(r.UserName, kUser, sizeof r.UserName - 1);
  std::strncpy(r.Password, password, sizeof r.Password - 1);
  std::strncpy(r.NameSpace, kNs, sizeof r.NameSpace - 1);
  return r;
}

// Every answer of the scenario, in order, with the records it read.
std::vector<uint32_t> scenario(const TableCalls& t, std::vector<CIMCredentials>& seen) {
  std::vector<uint32_t> answers;
  CIMCredentials a = record("127.0.0.1", "pw-a"), b = record("10.0.0.1", "pw-b"), b2 = record("10.0.0.1", "pw-b2");
  static const uint16_t refusing = kvttest::freeTcpPort();  // plain HTTP nobody answers, both scenarios alike
  a.PortNumber = refusing;
  uint32_t n = 77;
  answers.push_back(t.count(&n));  // no table yet
  answers.push_back(t.init());
  answers.push_back(t.handle(&a, RM_CIM_ENTRY_ADD));
  answers.push_back(t.handle(&b, RM_CIM_ENTRY_ADD));
  answers.push_back(t.handle(&b2, RM_CIM_ENTRY_ADD));      // a duplicate
  answers.push_back(t.handle(&b2, RM_CIM_ENTRY_REPLACE));
  answers.push_back(t.handle(&b, 7));                      // no such operation
  answers.push_back(t.count(&n));
  answers.push_back(n);
  CIMCredentials out{};
  answers.push_back(t.get(&b, &out));
  seen.push_back(out);
  CIMCredentials slots[3];
  CIMCredentials* pointers[3] = {&slots[0], &slots[1], &slots[2]};
  std::memset(slots, 0xAB, sizeof slots);
  answers.push_back(t.entries(3, pointers));
  for (const CIMCredentials& s : slots) seen.push_back(s);
  char name[128] = "unchanged";
  const RM_HostAddr direct = {0xFE, 0, 0, {127, 0, 0, 1}};
  answers.push_back(t.hostName(direct, nullptr));
  answers.push_back(t.hostName(direct, name));  // resolved; the host refuses the connection
  answers.push_back(t.handle(&a, RM_CIM_ENTRY_REMOVE));
  answers.push_back(t.handle(&a, RM_CIM_ENTRY_REMOVE));
  answers.push_back(t.clear());
  answers.push_back(t.count(&n));
  answers.push_back(n);
  answers.push_back(t.remove());
  answers.push_back(t.remove());
  answers.push_back(t.clear());
  answers.push_back(std::strcmp(name, "Unknown") == 0);  // the method's first write, before it connects
  return answers;
}

TEST(CimExports, UnprefixedNamesAnswerAsTheirRmForms) {
  const std::string path = (kvttest::stageDir() / "Common" / "libMgmtcore.so").string();
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto sym = [&](const char* name) {
    void* p = dlsym(lib, name);
    EXPECT_NE(p, nullptr) << name;
    return p;
  };
  for (const char* name : {"InitCimLookupTable", "DeleteCimLookupTable", "ClearCimLookupTable", "HandleCimHostEntry",
                           "GetCimHostEntry", "GetCimHostEntryByProxyAddr", "GetCimHostEntryByIpAddr", "GetCimCount",
                           "GetCimEntries", "GetRemoteCimServerHostName"})
    sym(name);

  // The same eight operations under both names, in TableCalls order.
  static void* plain[8];
  static void* prefixed[8];
  const char* names[8] = {"InitCimLookupTable", "ClearCimLookupTable", "HandleCimHostEntry", "GetCimHostEntry",
                          "GetCimCount",        "GetCimEntries",       "GetRemoteCimServerHostName",
                          "DeleteCimLookupTable"};
  for (int k = 0; k < 8; ++k) {
    plain[k] = sym(names[k]);
    prefixed[k] = sym(("RM_" + std::string(names[k])).c_str());
  }
  using Get = RM_STATUS (*)(const char*, CIMCredentials*);
  const TableCalls unprefixed = {
      reinterpret_cast<RM_STATUS (*)(void)>(plain[0]),
      reinterpret_cast<RM_STATUS (*)(void)>(plain[1]),
      reinterpret_cast<RM_STATUS (*)(CIMCredentials*, int32_t)>(plain[2]),
      +[](CIMCredentials* host, CIMCredentials* out) { return reinterpret_cast<Get>(plain[3])(host->IpAddress, out); },
      reinterpret_cast<RM_STATUS (*)(uint32_t*)>(plain[4]),
      reinterpret_cast<RM_STATUS (*)(uint32_t, CIMCredentials**)>(plain[5]),
      reinterpret_cast<RM_STATUS (*)(RM_HostAddr, char*)>(plain[6]),
      reinterpret_cast<RM_STATUS (*)(void)>(plain[7]),
  };
  const TableCalls rm = {
      reinterpret_cast<RM_STATUS (*)(void)>(prefixed[0]),
      reinterpret_cast<RM_STATUS (*)(void)>(prefixed[1]),
      +[](CIMCredentials* r, int32_t op) {
        return reinterpret_cast<RM_STATUS (*)(CIMCredentials*, uint32_t)>(prefixed[2])(r, static_cast<uint32_t>(op));
      },
      reinterpret_cast<RM_STATUS (*)(CIMCredentials*, CIMCredentials*)>(prefixed[3]),
      reinterpret_cast<RM_STATUS (*)(uint32_t*)>(prefixed[4]),
      reinterpret_cast<RM_STATUS (*)(uint32_t, CIMCredentials**)>(prefixed[5]),
      reinterpret_cast<RM_STATUS (*)(RM_HostAddr, char*)>(prefixed[6]),
      +[]() -> RM_STATUS {
        reinterpret_cast<void (*)(void)>(prefixed[7])();
        return 0;
      },
  };
  std::vector<CIMCredentials> seenPlain, seenRm;
  const std::vector<uint32_t> a = scenario(unprefixed, seenPlain);
  const std::vector<uint32_t> b = scenario(rm, seenRm);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, (std::vector<uint32_t>{1, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 405, 0, 1, 0, 0, 0, 0, 0, 1, 1}));
  ASSERT_EQ(seenPlain.size(), seenRm.size());
  for (size_t i = 0; i < seenPlain.size(); ++i)
    EXPECT_EQ(std::memcmp(&seenPlain[i], &seenRm[i], sizeof(CIMCredentials)), 0) << i;
  EXPECT_STREQ(seenPlain[0].Password, "pw-b2") << "replaced";
  EXPECT_STREQ(seenPlain[1].IpAddress, "10.0.0.1") << "key order";
  EXPECT_STREQ(seenPlain[2].IpAddress, "127.0.0.1");
  EXPECT_EQ(seenPlain[3].IpAddress[0], 0) << "a slot without an entry is zeroed";

  // The two unprefixed lookups by handle and address.
  using ByProxy = RM_STATUS (*)(RM_HostAddr, CIMCredentials*);
  using ByIp = RM_STATUS (*)(const RM_HostAddrV2*, CIMCredentials*);
  auto byProxy = reinterpret_cast<ByProxy>(sym("GetCimHostEntryByProxyAddr"));
  auto byIp = reinterpret_cast<ByIp>(sym("GetCimHostEntryByIpAddr"));
  ASSERT_EQ(unprefixed.init(), 0u);
  CIMCredentials host = record("192.168.1.20", "pw");
  ASSERT_EQ(unprefixed.handle(&host, RM_CIM_ENTRY_ADD), 0u);
  CIMCredentials out{};
  EXPECT_EQ(byProxy(RM_HostAddr{0xFE, 0, 0, {192, 168, 1, 20}}, &out), 0u);
  EXPECT_STREQ(out.IpAddress, "192.168.1.20");
  EXPECT_EQ(byProxy(RM_HostAddr{0xFF, 0, 0, {192, 168, 1, 20}}, &out), 1u);
  RM_HostAddrV2 v2{};
  const uint8_t ip[4] = {192, 168, 1, 20};
  std::memcpy(v2.address, ip, sizeof ip);
  v2.flags = RM_HOSTADDRV2_CIM;
  EXPECT_EQ(byIp(&v2, &out), 0u);
  v2.flags = 0;
  EXPECT_EQ(byIp(&v2, &out), 1u);
  unprefixed.remove();
  dlclose(lib);
}

}  // namespace
