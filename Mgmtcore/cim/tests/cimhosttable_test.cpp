#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cim/CimHostTable.h"
#include "remote/address/AddressTable.h"

namespace {

CIMCredentials Host(const char* address, const char* password = "pw") {
  CIMCredentials c{};
  std::strncpy(c.IpAddress, address, sizeof c.IpAddress - 1);
  c.PortNumber = 5988;
  std::strncpy(c.Password, password, sizeof c.Password - 1);
  return c;
}

std::vector<std::string> Walk(uint32_t count) {
  std::vector<CIMCredentials> records(count);
  std::vector<CIMCredentials*> slots;
  for (auto& r : records) {
    std::memset(&r, 0x55, sizeof r);
    slots.push_back(&r);
  }
  EXPECT_EQ(GetCimEntries(count, slots.data()), 0u);
  std::vector<std::string> texts;
  for (auto& r : records) texts.emplace_back(r.IpAddress[0] == 0x55 ? "?" : r.IpAddress);
  return texts;
}

class CimHostTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitCimLookupTable(), 0u); }
  void TearDown() override { DeleteCimLookupTable(); }
};

TEST_F(CimHostTableTest, AddRemoveReplaceFollowTheirAnswers) {
  CIMCredentials first = Host("10.0.0.1", "old");
  EXPECT_EQ(HandleCimHostEntry(&first, RM_CIM_ENTRY_ADD), 0u);
  CIMCredentials changed = Host("10.0.0.1", "new");
  EXPECT_EQ(HandleCimHostEntry(&changed, RM_CIM_ENTRY_ADD), 1u) << "an add never overwrites";
  CIMCredentials out{};
  ASSERT_EQ(GetCimHostEntry("10.0.0.1", &out), 0u);
  EXPECT_STREQ(out.Password, "old");

  EXPECT_EQ(HandleCimHostEntry(&changed, RM_CIM_ENTRY_REPLACE), 0u);
  ASSERT_EQ(GetCimHostEntry("10.0.0.1", &out), 0u);
  EXPECT_STREQ(out.Password, "new");

  CIMCredentials absent = Host("10.0.0.9");
  EXPECT_EQ(HandleCimHostEntry(&absent, RM_CIM_ENTRY_REMOVE), 1u);
  EXPECT_EQ(HandleCimHostEntry(&absent, RM_CIM_ENTRY_REPLACE), 0u) << "replace of an absent host adds it";
  EXPECT_EQ(HandleCimHostEntry(&absent, 3), 1u);
  EXPECT_EQ(HandleCimHostEntry(nullptr, RM_CIM_ENTRY_ADD), 1u);
  uint32_t count = 0;
  ASSERT_EQ(GetCimCount(&count), 0u);
  EXPECT_EQ(count, 2u);
}

TEST_F(CimHostTableTest, KeysComparePrefixFirstCaseSensitiveOver63Bytes) {
  for (const char* h : {"10.0.0.10", "hosta", "10.0.0.1", "HostA"}) {
    CIMCredentials c = Host(h);
    ASSERT_EQ(HandleCimHostEntry(&c, RM_CIM_ENTRY_ADD), 0u) << h;
  }
  EXPECT_EQ(Walk(6), (std::vector<std::string>{"10.0.0.1", "10.0.0.10", "HostA", "hosta", "", ""}));
  EXPECT_EQ(Walk(2), (std::vector<std::string>{"10.0.0.1", "10.0.0.10"}));

  const std::string longName(63, 'n');
  CIMCredentials c = Host(longName.c_str());
  ASSERT_EQ(HandleCimHostEntry(&c, RM_CIM_ENTRY_ADD), 0u);
  CIMCredentials out{};
  EXPECT_EQ(GetCimHostEntry((longName + "tail").c_str(), &out), 0u);
  EXPECT_EQ(std::string(out.IpAddress), longName);
}

// The front ends key an IPv6 host's entry by the text its user wrote
// (capitals, leading zeros, zero groups written out), while a handle names
// the address: the address decides which entry is the host's.
TEST_F(CimHostTableTest, IPv6HandleFindsItsHostHoweverTheEntryWritesTheAddress) {
  struct Row {
    const char* entry;
    uint32_t status;
  };
  const Row rows[] = {
      {"fe80::1", 0}, {"FE80::1", 0}, {"fe80:0:0:0:0:0:0:0001", 0}, {"Fe80::0:1", 0},
      {"fe80::2", 1},  // another host
  };
  RM_HostAddrV2 record{};
  ASSERT_EQ(inet_pton(AF_INET6, "fe80::1", record.address), 1);
  record.port = 5988;
  record.flags = RM_HOSTADDRV2_IPV6 | RM_HOSTADDRV2_CIM;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    ASSERT_EQ(InitCimLookupTable(), 0u);
    CIMCredentials c = Host(r.entry);
    ASSERT_EQ(HandleCimHostEntry(&c, RM_CIM_ENTRY_ADD), 0u);
    CIMCredentials out{};
    EXPECT_EQ(GetCimHostEntryByIpAddr(&record, &out), r.status);
    EXPECT_STREQ(out.IpAddress, r.status == 0 ? r.entry : "");
  }
}

// A replace is one change of the table: a reader never finds the host
// missing meanwhile, and two replaces at once both succeed.
TEST_F(CimHostTableTest, AReplacedHostIsNeverMissing) {
  CIMCredentials first = Host("10.0.0.1", "one");
  ASSERT_EQ(HandleCimHostEntry(&first, RM_CIM_ENTRY_ADD), 0u);
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0}, refused{0};
  std::thread reader([&] {
    CIMCredentials out{};
    while (!stop)
      if (GetCimHostEntry("10.0.0.1", &out) != 0) ++missing;
  });
  auto replacer = [&](const char* password) {
    for (int i = 0; i < 20000; ++i) {
      CIMCredentials next = Host("10.0.0.1", password);
      if (HandleCimHostEntry(&next, RM_CIM_ENTRY_REPLACE) != 0) ++refused;
    }
  };
  std::thread second(replacer, "two");
  replacer("three");
  second.join();
  stop = true;
  reader.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(refused.load(), 0);
}

TEST_F(CimHostTableTest, HandlesResolveByProxyAddressOrAddressTable) {
  CIMCredentials c = Host("192.168.1.20");
  ASSERT_EQ(HandleCimHostEntry(&c, RM_CIM_ENTRY_ADD), 0u);
  CIMCredentials out{};

  RM_HostAddr direct{0xFE, 0, 5988, {192, 168, 1, 20}};
  EXPECT_EQ(GetCimHostEntryByHandle(direct, &out), 0u);
  EXPECT_STREQ(out.IpAddress, "192.168.1.20");
  direct.kind = 0xFF;
  EXPECT_EQ(GetCimHostEntryByHandle(direct, &out), 1u);

  RM_HostAddrV2 record{{192, 168, 1, 20}, 5988, RM_HOSTADDRV2_CIM};
  RM_HostAddr handle{};
  ASSERT_EQ(AddOOBAddressToTable(&handle, record), 0u);
  EXPECT_EQ(GetCimHostEntryByHandle(handle, &out), 0u);

  RM_HostAddrV2 plain{{192, 168, 1, 21}, 5988, 0};
  RM_HostAddr plainHandle{};
  ASSERT_EQ(AddOOBAddressToTable(&plainHandle, plain), 0u);
  EXPECT_EQ(GetCimHostEntryByHandle(plainHandle, &out), 1u) << "record without the CIM flag";

  RM_HostAddr unknown{0xFE, RM_HOSTADDR_TABLE_FORM, 0, {}};
  RM_SetHostAddrKey(unknown, 999999);
  EXPECT_EQ(GetCimHostEntryByHandle(unknown, &out), 301u);
}

// A caller's record whose text fills its whole field: the address and the
// credentials are refused on add and on replace (the entry before stays),
// the host name is cut at its size; every copy the table hands out ends
// each text within its field.
TEST_F(CimHostTableTest, TextsThatFillTheirFieldAreRefusedOrCut) {
  struct Row {
    const char* field;
    char* (*text)(CIMCredentials&);
    uint32_t status;
  };
  const Row rows[] = {
      {"IpAddress", [](CIMCredentials& c) { return c.IpAddress; }, 1},
      {"UserName", [](CIMCredentials& c) { return c.UserName; }, 1},
      {"Password", [](CIMCredentials& c) { return c.Password; }, 1},
      {"NameSpace", [](CIMCredentials& c) { return c.NameSpace; }, 1},
      {"HostName", [](CIMCredentials& c) { return c.HostName; }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    ASSERT_EQ(InitCimLookupTable(), 0u);
    CIMCredentials before = Host("10.0.0.1", "before");
    ASSERT_EQ(HandleCimHostEntry(&before, RM_CIM_ENTRY_ADD), 0u);
    // The caller's record in a block of its own size, so that the sanitizer
    // build sees any byte read past it.
    auto full = std::make_unique<CIMCredentials>(Host("10.0.0.1", "after"));
    std::memset(row.text(*full), 'f', sizeof full->HostName);
    EXPECT_EQ(HandleCimHostEntry(full.get(), RM_CIM_ENTRY_REPLACE), row.status);
    ASSERT_EQ(HandleCimHostEntry(&before, RM_CIM_ENTRY_REMOVE), 0u);
    EXPECT_EQ(HandleCimHostEntry(full.get(), RM_CIM_ENTRY_ADD), row.status);
    if (row.status != 0) {
      ASSERT_EQ(HandleCimHostEntry(&before, RM_CIM_ENTRY_ADD), 0u);
    }

    std::vector<std::unique_ptr<CIMCredentials>> copies;
    std::vector<CIMCredentials*> slots;
    for (int i = 0; i < 2; ++i) slots.push_back(copies.emplace_back(std::make_unique<CIMCredentials>()).get());
    ASSERT_EQ(GetCimEntries(2, slots.data()), 0u);
    for (CIMCredentials* copy : slots)
      for (const Row& field : rows) EXPECT_LT(strnlen(field.text(*copy), 64), 64u) << field.field;
    EXPECT_EQ(std::string(slots[0]->IpAddress), "10.0.0.1");
    EXPECT_EQ(std::string(slots[0]->Password), row.status != 0 ? "before" : "after");
    EXPECT_EQ(std::string(slots[0]->HostName), row.status != 0 ? "" : std::string(63, 'f'));
    EXPECT_EQ(slots[1]->IpAddress[0], '\0') << "one host only";
  }
}

TEST(CimHostTableLifecycle, EveryOperationWithoutTableAnswersOne) {
  DeleteCimLookupTable();
  CIMCredentials c = Host("10.0.0.1");
  CIMCredentials* slots[1] = {&c};
  uint32_t count = 7;
  EXPECT_EQ(HandleCimHostEntry(&c, RM_CIM_ENTRY_ADD), 1u);
  EXPECT_EQ(GetCimHostEntry("10.0.0.1", &c), 1u);
  EXPECT_EQ(GetCimCount(&count), 1u);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(GetCimEntries(1, slots), 1u);
  EXPECT_EQ(ClearCimLookupTable(), 1u);
  EXPECT_EQ(DeleteCimLookupTable(), 0u);

  ASSERT_EQ(InitCimLookupTable(), 0u);
  EXPECT_EQ(HandleCimHostEntry(&c, RM_CIM_ENTRY_ADD), 0u);
  ASSERT_EQ(InitCimLookupTable(), 0u) << "a second init replaces the table";
  EXPECT_EQ(GetCimCount(&count), 0u);
  EXPECT_EQ(count, 0u);
  DeleteCimLookupTable();
}

}  // namespace
