// Who the CIM host is: its name, the system attributes, the hypervisor's
// version text, the driver type and the provider's software identity, on
// the identities host (provider, driver and hypervisor identities) and the
// one without computer system or provider identity.
#include <cstring>

#include "CimMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

// Keeps the order and any duplicates, so comparing the whole list also catches an attribute that
// is extra, missing or misplaced.
std::vector<std::string> attributeNames(const kvtcim::Array<kvtcim::CIMProperty>& a) {
  std::vector<std::string> out;
  for (const kvtcim::CIMProperty& p : a) out.push_back(text(p.getName().getString()));
  return out;
}
// Gives the first match, and "" both for a missing attribute and for an empty one;
// attributeNames() tells these two apart.
std::string attribute(const kvtcim::Array<kvtcim::CIMProperty>& a, const char* name) {
  for (const kvtcim::CIMProperty& p : a)
    if (p.getName().equal(name)) return text(p.getValue().toString());
  return "";
}

TEST(CimHostIdentity, HostNameAndSystemAttributes) {
  MethodHost h(methodHost("identities"));
  CimClientApi s = h.Session();
  char name[256] = {};
  EXPECT_EQ(s.GetRemoteCimServerHostName(name, sizeof name), 0u);
  EXPECT_STREQ(name, "ident-host");
  // Both methods must meet the same expectations, so they share one body.
  for (bool nic : {false, true}) {
    kvtcim::Array<kvtcim::CIMProperty> a;
    // Already in the array before the call: the methods append to what the caller has and must not
    // clear it.
    a.append(kvtcim::CIMProperty("Earlier", kvtcim::CIMValue(str("kept"))));
    EXPECT_EQ(nic ? s.GetNicSystemAttributes(a) : s.GetSystemAttributes(a), 0u);
    EXPECT_EQ(attributeNames(a), (std::vector<std::string>{"Earlier", "SystemName", "VersionString", "OSVersion"}));
    EXPECT_EQ(attribute(a, "SystemName"), "ident-host");
    EXPECT_EQ(attribute(a, "VersionString"), "3.0.0.1") << "the first provider identity";
    EXPECT_EQ(attribute(a, "OSVersion"), "Hypervisor 2.1");
  }
  // Two calls that both need the provider identity caused one enumeration.
  EXPECT_EQ(h.Count("EnumerateInstances", "CIM_SoftwareIdentity"), 1u) << "served by the cache";

  // A 300-character name into the 128 bytes of the older callers: cut.
  json longName = methodHost("identities");
  instancesOf(longName, "OMC_UnitaryComputersystem")[0]->at("properties")["ElementName"] = std::string(300, 'n');
  MethodHost l(longName);
  CimClientApi t = l.Session();
  char small[128];
  // Leaves no zero byte in the buffer, so a length of 127 shows that the method wrote the
  // terminator itself, in the last of the 128 bytes.
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(t.GetRemoteCimServerHostName(small, sizeof small), 0u);
  EXPECT_EQ(std::strlen(small), 127u);
}

TEST(CimHostIdentity, WithoutComputerSystemOrProviderIdentity) {
  MethodHost h(methodHost("noIdentity"));
  CimClientApi s = h.Session();
  // Holds another text first, so "Unknown" must come from the call, which writes it although it
  // returns 301.
  char name[256] = "zz";
  EXPECT_EQ(s.GetRemoteCimServerHostName(name, sizeof name), 301u);
  EXPECT_STREQ(name, "Unknown");
  kvtcim::Array<kvtcim::CIMProperty> a;
  EXPECT_EQ(s.GetSystemAttributes(a), 301u);
  EXPECT_EQ(a.size(), 0u) << "the array unchanged";
  EXPECT_EQ(s.GetNicSystemAttributes(a), 301u);
  EXPECT_EQ(a.size(), 0u);

  // A host name but no provider identity: SystemName alone.
  json named = methodHost("identities");
  removeInstancesOf(named, "REDIVU_SoftwareIdentity");
  removeInstancesOf(named, "VIVOVUZ_SoftwareIdentity");
  MethodHost n(named);
  CimClientApi t = n.Session();
  // The same 301 as without a host name, but now SystemName has already been appended. A caller
  // cannot take the status as proof of an unchanged array.
  EXPECT_EQ(t.GetSystemAttributes(a), 301u);
  EXPECT_EQ(attributeNames(a), std::vector<std::string>{"SystemName"});
}

TEST(CimHostIdentity, VersionStringOfTheFirstProviderAndOsVersion) {
  // The first provider identity has no VersionString: none is added, even
  // though the second has one. No hypervisor class: "Not Available".
  json fixture = methodHost("identities");
  instanceWith(fixture, "REDIVU_SoftwareIdentity", "VersionString", "3.0.0.1")["properties"].erase("VersionString");
  // Removes the class itself, not just its instances. GetOSVersion then returns 411, while a class
  // without instances gives 1.
  removeClass(fixture, "VMWARE_HypervisorSoftwareIdentity");
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  kvtcim::Array<kvtcim::CIMProperty> a;
  // A missing VersionString is left out without an error, so the status stays 0 and OSVersion is
  // still added.
  EXPECT_EQ(s.GetSystemAttributes(a), 0u);
  EXPECT_EQ(attributeNames(a), (std::vector<std::string>{"SystemName", "OSVersion"}));
  EXPECT_EQ(attribute(a, "OSVersion"), "Not Available");
  // The "Not Available" above is put in by the attribute method. GetOSVersion itself reports the
  // status and leaves the caller's text as it was.
  kvtcim::String os = str("before");
  EXPECT_EQ(s.GetOSVersion(os), 411u);
  EXPECT_EQ(text(os), "before");
}

TEST(CimHostIdentity, OsVersionAbsorbsEveryException) {
  MethodHost h(methodHost("identities"));
  // Not found: thrown on by the enumeration.
  h.host.server.addFault(fault("cimError", "EnumerateInstances", "VMWARE_HypervisorSoftwareIdentity", 6));
  CimClientApi s = h.Session();
  kvtcim::String os = str("before");
  // The exception must not reach the caller: it ends as status 1 with the text unchanged.
  EXPECT_EQ(s.GetOSVersion(os), 1u);
  EXPECT_EQ(text(os), "before");
  // An identity without InstanceID: 0, the text unchanged; none at all: 1.
  json fixture = methodHost("identities");
  instancesOf(fixture, "VMWARE_HypervisorSoftwareIdentity")[0]->at("properties") = json::object();
  MethodHost n(fixture);
  CimClientApi t = n.Session();
  EXPECT_EQ(t.GetOSVersion(os), 0u);
  EXPECT_EQ(text(os), "before");
  // The class remains and its list is empty, which is the case that returns 1.
  removeInstancesOf(fixture, "VMWARE_HypervisorSoftwareIdentity");
  MethodHost e(fixture);
  CimClientApi u = e.Session();
  EXPECT_EQ(u.GetOSVersion(os), 1u);
}

TEST(CimHostIdentity, DriverType) {
  struct Row {
    const char* what;
    std::function<void(json&)> edit;
    uint32_t type;
  };
  // The json& return type is essential: a deduced type would return a copy, and the edits in the
  // rows would never reach the fixture.
  auto driver = [](json& f) -> json& {
    return instanceWith(f, "REDIVU_SoftwareIdentity", "InstanceID", "REDIVU:HBA: Driver kvtfc")["properties"];
  };
  // The version text is read from InstanceID, so the marker for the hypervisor is set there.
  auto hypervisor = [](json& f, const std::string& version) {
    instancesOf(f, "VMWARE_HypervisorSoftwareIdentity")[0]->at("properties")["InstanceID"] = version;
  };
  // The position of the type key selects the value: key at index 1, value at index 1, here 2. An
  // array of one value has no index 1, hence 0xFFFFFFFF. " +8x" reads as 8, since leading blanks
  // and a sign are accepted and the rest after the digits is ignored. With the hypervisor marker 2
  // becomes 7, but 8 stays 8.
  const std::vector<Row> rows = {
      {"the type key in lower case at index 1", [](json&) {}, 2},
      {"one value only: -1", [&](json& f) { driver(f)["IdentityInfoValue"] = {{"string[]", {"a"}}}; }, 0xFFFFFFFFu},
      {"no type key: 7", [&](json& f) { driver(f)["IdentityInfoType"] = {{"string[]", {"KORVAT:DRIVER_NAME"}}}; }, 7},
      {"no IdentityInfoValue: 7", [&](json& f) { driver(f).erase("IdentityInfoValue"); }, 7},
      {"a signed decimal text", [&](json& f) { driver(f)["IdentityInfoValue"] = {{"string[]", {"a", " +8x"}}}; }, 8},
      {"the hypervisor marker and 2: 7", [&](json& f) { hypervisor(f, "VMware ESXi 8.0.0"); }, 7},
      {"the hypervisor marker and 8: 8",
       [&](json& f) {
         hypervisor(f, "VMware ESXi 8.0.0");
         driver(f)["IdentityInfoValue"] = {{"string[]", {"a", "8"}}};
       },
       8},
      {"no driver identity", [&](json& f) { driver(f)["InstanceID"] = "REDIVU:Firmware"; }, 0xFFFFFFFFu},
      {"no driver identity, the marker: 7",
       [&](json& f) {
         // driver() finds the identity by its InstanceID, so after this change it cannot be found
         // again; further edits to it would have to come first.
         driver(f)["InstanceID"] = "REDIVU:Firmware";
         hypervisor(f, "VMware ESXi 8.0.0");
       },
       7},
      {"the last driver identity decides",
       [&](json& f) {
         // The added identity is a driver without type or value arrays, which alone gives 7.
         // Coming last, it overrides the 2 of the first one.
         f["instances"].push_back({{"class", "VIVOVUZ_SoftwareIdentity"},
                                   {"properties", {{"InstanceID", "VIVOVUZ:FCoE: Driver gnfcoe"}}}});
       },
       7},
  };
  for (const Row& row : rows) {
    json fixture = methodHost("identities");
    row.edit(fixture);
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    // 5 is not an expected result in any row, so a call that leaves the variable alone fails the
    // comparison.
    uint32_t type = 5;
    // The status is 0 even where no type was found; the caller learns that from the value
    // 0xFFFFFFFF.
    EXPECT_EQ(s.GetDriverType(type), 0u) << row.what;
    EXPECT_EQ(type, row.type) << row.what;
  }
  // The identities cannot be listed: their status, 0xFFFFFFFF.
  MethodHost h(methodHost("identities"));
  h.host.server.setRefusing(true);
  CimClientApi s = h.Session();
  uint32_t type = 5;
  // Unlike the rows above, the status reports the failure here, and the type is still overwritten
  // so that no old value survives.
  EXPECT_EQ(s.GetDriverType(type), 405u);
  EXPECT_EQ(type, 0xFFFFFFFFu);
}

TEST(CimHostIdentity, AllVersionsTheConvergedProviderWins) {
  // The second pass swaps the contents of the two identities and with them their order in the
  // list. The converged version must win both times, so the order of enumeration does not decide.
  for (bool reversed : {false, true}) {
    json fixture = methodHost("identities");
    if (reversed)
      std::swap(instanceWith(fixture, "REDIVU_SoftwareIdentity", "VersionString", "3.0.0.1"),
                instanceWith(fixture, "VIVOVUZ_SoftwareIdentity", "VersionString", "11.2.1.7"));
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    kvtcim::CIMInstance identity;
    EXPECT_EQ(s.GetAllVersions(identity), 0u);
    EXPECT_EQ(prop(identity, "VersionString"), "11.2.1.7") << reversed;
  }
  // Only the HBA provider; none at all: 0, the instance untouched.
  json hba = methodHost("identities");
  removeInstancesOf(hba, "VIVOVUZ_SoftwareIdentity");
  MethodHost h(hba);
  CimClientApi s = h.Session();
  kvtcim::CIMInstance identity;
  EXPECT_EQ(s.GetAllVersions(identity), 0u);
  EXPECT_EQ(prop(identity, "VersionString"), "3.0.0.1");
  MethodHost n(methodHost("noIdentity"));
  CimClientApi t = n.Session();
  // Stays uninitialized while the status is 0, so a caller has to test for that before reading
  // properties.
  kvtcim::CIMInstance none;
  EXPECT_EQ(t.GetAllVersions(none), 0u);
  EXPECT_TRUE(none.isUninitialized());
}

}  // namespace
