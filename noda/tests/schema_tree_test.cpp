// One controller as the start-up and the iSCSI actions leave it (a NIC
// function; an iSCSI function with its initiator, a send-target portal and
// a target with portal, session, connection and LUN), walked through the
// exported functions: the whole structure, the secret marks and the PCI
// domain numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/noda_schema.h"
#include "schema_fixture.h"
#include "schema_golden.h"

namespace {

using nodatest::childAt;
using nodatest::childTags;
using nodatest::listing;
using nodatest::SchemaTest;
namespace g = schemagolden;

// A golden's lines (after its leading newline), 'depth' levels deeper.
std::string indented(const std::string& golden, int depth) {
  std::string out;
  size_t at = golden.rfind('\n', 0) == 0 ? 1 : 0;
  while (at < golden.size()) {
    size_t end = golden.find('\n', at);
    out += std::string(2 * depth, ' ') + golden.substr(at, end - at + 1);
    at = end + 1;
  }
  return out;
}

// A numbered child below a listing's group: its line and its own lines.
std::string instance(const std::string& name, const std::string& lines) { return "G " + name + "\n" + indented(lines, 1); }

// 'block' placed right after 'line' of 'golden'.
std::string insertedAfter(const std::string& golden, const std::string& line, const std::string& block) {
  size_t at = golden.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  return at == std::string::npos ? golden : golden.substr(0, at + line.size()) + block + golden.substr(at + line.size());
}

class ControllerTree : public SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    nic_ = create_NICPhysicalHBA(adapter_.group, nullptr, nullptr, nullptr);
    iscsi_ = create_iSCSIPhysicalHBA(adapter_.group, nullptr, nullptr, nullptr);
    NODA_Node* initiator = create_LogicalHBA(iscsi_, nullptr, nullptr, nullptr);
    ASSERT_NE(create_SendTargetPortal(childAt(initiator, {"Discovery"}), nullptr, nullptr, nullptr), nullptr);
    NODA_Node* target = create_Target(initiator, nullptr, nullptr, nullptr);
    ASSERT_NE(create_TargetPortal(target, nullptr, nullptr, nullptr), nullptr);
    NODA_Node* session = create_Session(target, nullptr, nullptr, nullptr);
    ASSERT_NE(create_Connection(session, nullptr, nullptr, nullptr), nullptr);
    ASSERT_NE(create_LUN(target, nullptr, nullptr, nullptr), nullptr);
  }
  NODA_Node* nic_ = nullptr;
  NODA_Node* iscsi_ = nullptr;
};

TEST_F(ControllerTree, WalksAsTheGroupListingsComposeIt) {
  std::string target = g::kTarget + instance("TargetPortal0", g::kTargetPortal) +
                       instance("Session0", g::kSession + instance("Connection0", g::kConnection)) +
                       instance("LUN0", g::kLUN);
  std::string initiator =
      insertedAfter(g::kLogicalHBA, "\n  A RefreshAvailableTargets\n", indented(instance("SendTargetPortal0", g::kSendTargetPortal), 1)) +
      instance("Target0", target);
  std::string expected = g::kVandrel + instance("NICPhysicalHBA0", g::kNICPhysicalHBA) +
                         instance("iSCSIPhysicalHBA0", g::kiSCSIPhysicalHBA + instance("LogicalHBA0", initiator));
  EXPECT_EQ(listing(adapter_.group), expected);
}

// Instance paths of every property below 'tag' whose description reports
// the secret mark.
void collectSecrets(int32_t tag, const std::string& path, std::vector<std::string>& out, int& properties) {
  for (int32_t t : childTags(tag, NODA_KIND_PROPERTY)) {
    NODA_NodeDescription d{};
    char name[NODA_NAME_SIZE] = "";
    ASSERT_EQ(NODA_get_node_description(t, &d), 0u);
    ASSERT_EQ(NODA_get_node_name(t, name, NODA_KIND_PROPERTY), 0u);
    ++properties;
    if (d.reserved[0] & NODA_NODE_SECRET) out.push_back(path + name);
  }
  for (int32_t t : childTags(tag, NODA_KIND_GROUP)) {
    char name[NODA_NAME_SIZE] = "";
    ASSERT_EQ(NODA_get_node_name(t, name, NODA_KIND_GROUP), 0u);
    collectSecrets(t, path + name + "/", out, properties);
  }
}

TEST_F(ControllerTree, OnlyTheChapSecretsCarryTheSecretMark) {
  std::vector<std::string> secrets;
  int properties = 0;
  collectSecrets(adapter_.group->tag, "", secrets, properties);
  EXPECT_EQ(properties, 330) << "every property of the tree was looked at";
  const std::string initiator = "iSCSIPhysicalHBA0/LogicalHBA0/";
  EXPECT_EQ(secrets, (std::vector<std::string>{
                         initiator + "InitiatorLoginOptions/Authentication/InitiatorSecret",
                         initiator + "InitiatorLoginOptions/Authentication/TargetSecret",
                         initiator + "Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication/InitiatorSecret",
                         initiator + "Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication/TargetSecret",
                         initiator + "Target0/TargetLoginOptions/Authentication/InitiatorSecret",
                         initiator + "Target0/TargetLoginOptions/Authentication/TargetSecret",
                         initiator + "Target0/Session0/SessionLoginOptions/Authentication/InitiatorSecret",
                         initiator + "Target0/Session0/SessionLoginOptions/Authentication/TargetSecret",
                     }));
}

// The start-up stores the domain as "0x%04x"; both function groups give
// that text back (the iSCSI group's used to answer success and write
// nothing).
TEST_F(ControllerTree, DomainNumberReadsTheStoredText) {
  for (NODA_Node* function : {iscsi_, nic_}) {
    NODA_Node* pci = childAt(function, {"PCI"});
    NODA_Node* domain = childAt(pci, {"DomainNumber"});
    ASSERT_NE(domain, nullptr);
    ASSERT_EQ(NODA_set_child_value(pci, "DomainNumber", "0x%04x", 1), 0);
    char value[NODA_VALUE_SIZE] = "unwritten";
    EXPECT_EQ(NODA_get_property_val(pci->tag, domain->tag, value, NODA_VALUE_SIZE), 0u) << function->name;
    EXPECT_STREQ(value, "0x0001") << function->name;
  }
}

}  // namespace
