// A converged controller in an engine-built tree for the configuration
// operations: the WWN lookups answer this tree's tags (controller, the NIC
// function, the port) and the features a test sets; every other WWN names
// no converged function.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cna/config/ConfigCommon.h"
#include "cna/config/ConfigOperations.h"
#include "mal_fixture.h"

namespace configtest {

inline const uint8_t kWwn[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x05, 0x01};
// Differs from kWwn in the last byte alone, so the eight-byte comparisons below miss it and the
// lookup answers 2.
inline const uint8_t kOtherWwn[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x05, 0x99};

using Calls = std::vector<std::string>;
using maltest::g_calls;

// The lookups capture this and read the members when they are called, not when they are installed.
// A test can therefore change features_, attributes_ or tagStatus_ after SetUp and the next
// operation sees the change.
class ConfigTreeTest : public maltest::MalTreeTest {
 protected:
  void SetUp() override {
    MalTreeTest::SetUp();
    controller_ = instance(root(), "Vandrel", 0);
    nic_ = instance(controller_, "NICPhysicalHBA", 0);
    port_ = instance(controller_, "PortDiscoveryAndConfiguration", 0);
    cnaconfig::ConfigLookup lookup;
    lookup.feature = [this](const uint8_t* wwn, uint32_t tag, uint32_t* value) -> uint32_t {
      // A foreign WWN and a feature the test has not listed both answer 2. A feature listed with
      // value 0 is different: the lookup succeeds and hands back 0.
      if (std::memcmp(wwn, kWwn, 8) != 0) return 2;
      auto it = features_.find(tag);
      if (it == features_.end()) return 2;
      *value = it->second;
      return 0;
    };
    lookup.functionTags = [this](const uint8_t* wwn, uint32_t* c, uint32_t* p, uint32_t* l, uint32_t* i) -> uint32_t {
      // Tested before the WWN, so a status set by the test is returned for every WWN and the tag
      // outputs stay unwritten.
      if (tagStatus_ != 0) return tagStatus_;
      if (std::memcmp(wwn, kWwn, 8) != 0) return 2;
      *c = tag(controller_);
      *p = tag(nic_);
      *l = 0;
      *i = 0;
      return 0;
    };
    lookup.portTags = [this](const uint8_t* wwn, uint32_t* c, uint32_t* p) -> uint32_t {
      if (tagStatus_ != 0) return tagStatus_;
      if (std::memcmp(wwn, kWwn, 8) != 0) return 2;
      *c = tag(controller_);
      *p = tag(port_);
      return 0;
    };
    // The WWN is ignored here: attributes_ answers for any port.
    lookup.cnaAttribute = [this](const uint8_t*, uint32_t id, uint32_t* value) -> uint32_t {
      auto it = attributes_.find(id);
      if (it == attributes_.end()) return 2;
      *value = it->second;
      return 0;
    };
    lookup.nicVirtualFunctionSeen = [this] { return nicVirtualFunctionSeen_; };
    cnaconfig::InstallConfigLookup(lookup);
  }
  void TearDown() override {
    // The installed lambdas hold a pointer to this fixture, so they are removed before the tree
    // and the fixture go away.
    cnaconfig::ResetConfigLookup();
    MalTreeTest::TearDown();
  }

  std::map<uint32_t, uint32_t> features_;
  bool nicVirtualFunctionSeen_ = false;
  std::map<uint32_t, uint32_t> attributes_;
  uint32_t tagStatus_ = 0;
  NODA_Node* controller_ = nullptr;
  NODA_Node* nic_ = nullptr;
  NODA_Node* port_ = nullptr;
};

}  // namespace configtest
