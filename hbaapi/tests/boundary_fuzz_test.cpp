// The HBA API exports on bad caller input over the default lab: handles and
// indexes that name nothing, null records, names of any shape, response and
// sense buffers of exactly their stated sizes (and sizes no buffer can
// have), mapping capacities that lie, and calls before the load and after
// the release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HbaApiLib.h"
#include "simhw/Host.h"
#include "testsupport/Blocks.h"

namespace {

using hbaapitest::HbaApi;
using kvttest::ExactBlock;

class HbaApiBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(api.lib, nullptr) << dlerror();
    simhw::prepareRoot(simhw::defaultLab());
    ASSERT_EQ(api.load(), HBA_STATUS_OK);
    adapters_ = api.count();
    ASSERT_GT(adapters_, 0u);
  }
  void TearDown() override {
    if (api.lib) api.freeLib();
  }
  HbaApi api;
  uint32_t adapters_ = 0;
};

const std::vector<HBA_HANDLE> kBogusHandles = {0, 0x7FFFFFFF, 0xFFFFFFFF, 12345};

TEST_F(HbaApiBoundary, HandlesAndIndexesThatNameNothing) {
  for (HBA_HANDLE h : kBogusHandles) {
    ExactBlock a(sizeof(HBA_ADAPTERATTRIBUTES)), p(sizeof(HBA_PORTATTRIBUTES)), s(sizeof(HBA_PORTSTATISTICS));
    EXPECT_EQ(api.attrs(h, a.as<HBA_ADAPTERATTRIBUTES>()), HBA_STATUS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(api.portAttrs(h, 0, p.as<HBA_PORTATTRIBUTES>()), HBA_STATUS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(api.discovered(h, 0, 0, p.as<HBA_PORTATTRIBUTES>()), HBA_STATUS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(api.stats(h, 0, s.as<HBA_PORTSTATISTICS>()), HBA_STATUS_ERROR_INVALID_HANDLE);
    HBA_FCPTARGETMAPPING m{};
    EXPECT_EQ(api.mapping(h, &m), HBA_STATUS_ERROR_INVALID_HANDLE);
    ExactBlock r(96), sense(32);
    EXPECT_EQ(api.inquiry(h, HBA_WWN{}, 0, 0, 0, r.data(), 96, sense.data(), 32), HBA_STATUS_ERROR_INVALID_HANDLE);
    api.refresh(h);
    api.close(h);
  }
  for (uint32_t index : {adapters_, adapters_ + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    ExactBlock name(256);
    EXPECT_EQ(api.name(index, name.as<char>()), HBA_STATUS_ERROR_ILLEGAL_INDEX) << index;
  }
  EXPECT_NE(api.name(0, nullptr), HBA_STATUS_OK);

  const HBA_HANDLE h = api.openIndex(0);
  ASSERT_NE(h, 0u);
  EXPECT_NE(api.attrs(h, nullptr), HBA_STATUS_OK);
  EXPECT_NE(api.portAttrs(h, 0, nullptr), HBA_STATUS_OK);
  EXPECT_NE(api.discovered(h, 0, 0, nullptr), HBA_STATUS_OK);
  EXPECT_NE(api.stats(h, 0, nullptr), HBA_STATUS_OK);
  EXPECT_NE(api.mapping(h, nullptr), HBA_STATUS_OK);
  for (uint32_t port : {1u, 0xFFFFFFFFu}) {
    ExactBlock p(sizeof(HBA_PORTATTRIBUTES)), s(sizeof(HBA_PORTSTATISTICS));
    EXPECT_EQ(api.portAttrs(h, port, p.as<HBA_PORTATTRIBUTES>()), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    EXPECT_EQ(api.stats(h, port, s.as<HBA_PORTSTATISTICS>()), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  }
  for (uint32_t d : {1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    ExactBlock p(sizeof(HBA_PORTATTRIBUTES));
    EXPECT_NE(api.discovered(h, 0, d, p.as<HBA_PORTATTRIBUTES>()), HBA_STATUS_OK) << d;
  }
  api.close(h);
  // A closed handle stays closed, and a second close is harmless.
  ExactBlock a(sizeof(HBA_ADAPTERATTRIBUTES));
  EXPECT_EQ(api.attrs(h, a.as<HBA_ADAPTERATTRIBUTES>()), HBA_STATUS_ERROR_INVALID_HANDLE);
  api.close(h);
}

TEST_F(HbaApiBoundary, AdapterNamesOfAnyShape) {
  const std::string overlong(5000, 'x');
  std::string name(256, '\0');
  ASSERT_EQ(api.name(0, name.data()), HBA_STATUS_OK);
  name.resize(std::strlen(name.c_str()));
  const std::vector<std::string> names = {"", overlong, name + "x", name.substr(0, name.size() - 1),
                                          "\xff\xfe\x80", name + std::string(300, ' ')};
  for (const std::string& n : names) {
    std::string copy = n;
    EXPECT_EQ(api.open(copy.data()), 0u) << n.size();
  }
  EXPECT_EQ(api.open(nullptr), 0u);
}

// Each SCSI command with response and sense sizes at the edges, in blocks
// of exactly those sizes; sizes no caller can have are refused or bounded,
// never allocated whole.
TEST_F(HbaApiBoundary, ScsiBuffersOfEverySize) {
  const HBA_HANDLE h = api.openIndex(0);
  ASSERT_NE(h, 0u);
  HBA_FCPTARGETMAPPING probe{};
  ASSERT_NE(api.mapping(h, &probe), HBA_STATUS_ERROR);
  std::vector<HBA_WWN> targets = {HBA_WWN{}};
  {
    std::vector<uint8_t> room(sizeof(HBA_FCPTARGETMAPPING) + 64 * sizeof(HBA_FCPSCSIENTRY));
    auto* m = reinterpret_cast<HBA_FCPTARGETMAPPING*>(room.data());
    m->NumberOfEntries = 64;
    if (api.mapping(h, m) == HBA_STATUS_OK && m->NumberOfEntries > 0) targets.push_back(m->entry[0].FcpId.PortWWN);
  }
  const std::vector<uint32_t> sizes = {0, 1, 3, 4, 8, 16, 18, 36, 95, 96, 255, 256, 4096, 65536};
  for (const HBA_WWN& target : targets) {
    for (uint32_t rs : sizes) {
      for (uint32_t ss : {0u, 1u, 18u, 32u, 96u, 252u}) {
        ExactBlock resp(rs), sense(ss);
        api.inquiry(h, target, 0, 0, 0, rs ? resp.data() : nullptr, rs, ss ? sense.data() : nullptr, ss);
        api.inquiry(h, target, 0, 1, 0x83, resp.data(), rs, sense.data(), ss);
        api.reportLuns(h, target, resp.data(), rs, sense.data(), ss);
        api.readCapacity(h, target, 0, resp.data(), rs, sense.data(), ss);
      }
    }
    ExactBlock small(16);
    EXPECT_EQ(api.inquiry(h, target, 0, 0, 0, nullptr, 96, small.data(), 16), HBA_STATUS_ERROR_ARG);
    EXPECT_EQ(api.reportLuns(h, target, small.data(), 16, nullptr, 32), HBA_STATUS_ERROR_ARG);
    // A size no buffer can have: the call must neither allocate it nor copy
    // more than the driver answered.
    for (uint32_t huge : {0x40000000u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
      std::vector<uint8_t> resp(4096), sense(252);
      api.reportLuns(h, target, resp.data(), huge, sense.data(), 252);
      api.inquiry(h, target, 0, 0, 0, resp.data(), 96, sense.data(), huge);
    }
  }
  api.close(h);
}

TEST_F(HbaApiBoundary, MappingCapacitiesThatLie) {
  const HBA_HANDLE h = api.openIndex(0);
  ASSERT_NE(h, 0u);
  for (uint32_t capacity : {0u, 1u, 2u, 3u, 16u}) {
    ExactBlock room(offsetof(HBA_FCPTARGETMAPPING, entry) + capacity * sizeof(HBA_FCPSCSIENTRY));
    auto* m = room.as<HBA_FCPTARGETMAPPING>();
    m->NumberOfEntries = capacity;
    // The count answered may pass the room (the caller asks again); only the
    // room is written.
    api.mapping(h, m);
  }
  // The room a caller cannot have: bounded, no allocation of terabytes.
  for (uint32_t capacity : {0x00100000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    std::vector<uint8_t> room(sizeof(HBA_FCPTARGETMAPPING) + 64 * sizeof(HBA_FCPSCSIENTRY));
    auto* m = reinterpret_cast<HBA_FCPTARGETMAPPING*>(room.data());
    m->NumberOfEntries = capacity;
    api.mapping(h, m);
  }
  api.close(h);
}

TEST_F(HbaApiBoundary, BeforeTheLoadAndAfterTheRelease) {
  EXPECT_EQ(api.freeLib(), HBA_STATUS_OK);
  EXPECT_EQ(api.freeLib(), HBA_STATUS_OK);
  EXPECT_EQ(api.count(), 0u);
  ExactBlock name(256);
  EXPECT_NE(api.name(0, name.as<char>()), HBA_STATUS_OK);
  char adapter[] = "anything";
  EXPECT_EQ(api.open(adapter), 0u);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(api.load(), HBA_STATUS_OK);
    EXPECT_EQ(api.load(), HBA_STATUS_OK) << "a second load";
    EXPECT_EQ(api.count(), adapters_);
    const HBA_HANDLE h = api.openIndex(0);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(api.freeLib(), HBA_STATUS_OK);
    ExactBlock a(sizeof(HBA_ADAPTERATTRIBUTES));
    EXPECT_EQ(api.attrs(h, a.as<HBA_ADAPTERATTRIBUTES>()), HBA_STATUS_ERROR_INVALID_HANDLE) << "released handle";
  }
  EXPECT_EQ(api.load(), HBA_STATUS_OK);
}

}  // namespace
