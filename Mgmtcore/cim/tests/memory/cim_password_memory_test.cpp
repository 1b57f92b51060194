// A CIM host's password leaves no copy behind in the memory the host table
// gives back: not when its entry is removed, replaced, cleared or refused
// as a duplicate, nor when the table goes. This binary replaces the global
// operator delete with one that searches each block handed back for the
// password under test (kvt_freed_blocks), so it runs apart from the other
// CIM tests.
#include <gtest/gtest.h>

#include <cstring>

#include "cim/CimHostTable.h"
#include "testsupport/FreedBlocks.h"

namespace {

constexpr const char* kPassword = "Cim-Secret-4711";

CIMCredentials Host(const char* address, const char* password) {
  CIMCredentials c{};
  std::strncpy(c.IpAddress, address, sizeof c.IpAddress - 1);
  std::strncpy(c.UserName, "admin", sizeof c.UserName - 1);
  std::strncpy(c.Password, password, sizeof c.Password - 1);
  c.PortNumber = 5988;
  return c;
}

struct DropCase {
  const char* name;
  void (*drop)();
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class CimPasswordMemory : public ::testing::TestWithParam<DropCase> {};

TEST_P(CimPasswordMemory, TheDroppedPasswordIsNotInFreedMemory) {
  ASSERT_EQ(InitCimLookupTable(), 0u);
  CIMCredentials stored = Host("10.0.0.1", kPassword);
  ASSERT_EQ(HandleCimHostEntry(&stored, RM_CIM_ENTRY_ADD), 0u);

  kvttest::freed::Arm(kPassword);
  GetParam().drop();
  EXPECT_FALSE(kvttest::freed::Disarm());
  DeleteCimLookupTable();
}

INSTANTIATE_TEST_SUITE_P(
    Drops, CimPasswordMemory,
    ::testing::Values(DropCase{"removed",
                               [] {
                                 CIMCredentials c = Host("10.0.0.1", "");
                                 EXPECT_EQ(HandleCimHostEntry(&c, RM_CIM_ENTRY_REMOVE), 0u);
                               }},
                      DropCase{"replaced",
                               [] {
                                 CIMCredentials c = Host("10.0.0.1", "Other-Secret-1");
                                 EXPECT_EQ(HandleCimHostEntry(&c, RM_CIM_ENTRY_REPLACE), 0u);
                               }},
                      DropCase{"added_again",
                               [] {
                                 CIMCredentials c = Host("10.0.0.1", kPassword);
                                 EXPECT_EQ(HandleCimHostEntry(&c, RM_CIM_ENTRY_ADD), 1u);
                               }},
                      DropCase{"cleared", [] { EXPECT_EQ(ClearCimLookupTable(), 0u); }},
                      DropCase{"table_deleted", [] { DeleteCimLookupTable(); }},
                      DropCase{"table_made_anew", [] { EXPECT_EQ(InitCimLookupTable(), 0u); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
