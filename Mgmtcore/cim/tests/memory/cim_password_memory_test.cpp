// A CIM host's password leaves no copy behind in the memory the host table
// gives back: not when its entry is removed, replaced, cleared or refused
// as a duplicate, nor when the table goes. This binary replaces the global
// operator delete with one that searches each block handed back for the
// password under test, so it runs apart from the other CIM tests.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "cim/CimHostTable.h"

namespace {

// The text searched for in freed blocks; empty while no search is armed.
char gNeedle[64];
size_t gNeedleLength = 0;
bool gFound = false;

void Inspect(void* block) {
  if (!block || gNeedleLength == 0) return;
  const size_t size = malloc_usable_size(block);
  if (size >= gNeedleLength && memmem(block, size, gNeedle, gNeedleLength)) gFound = true;
}

}  // namespace

void* operator new(size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
// The libraries below allocate with the nothrow forms too: from malloc as
// well, so that every block the replaced delete gets is malloc's.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
// The replaced operator new above takes its blocks from malloc, so free is
// the matching release; the compiler cannot see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  Inspect(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, size_t) noexcept { ::operator delete(p); }
#pragma GCC diagnostic pop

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

  std::strcpy(gNeedle, kPassword);
  gNeedleLength = std::strlen(kPassword);
  gFound = false;
  GetParam().drop();
  gNeedleLength = 0;
  EXPECT_FALSE(gFound);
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
