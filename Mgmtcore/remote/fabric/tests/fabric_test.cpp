// Fabric queries through the simulated host's ports: which port a query
// leaves by, what the fabric's services answer, and the walk of the fabric
// object's entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ModelLab.h"
#include "plat/bytes.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/fabric/FabricQueries.h"

namespace {

using namespace remote::fabric;

// Runs the queries against a simulated host with two adapters and checks both the answers and the
// requests its drivers logged. The fixture tests shape a lab first, start it with Run, and then
// count requests to prove which port was used or that nothing was sent. The last test needs no
// host: it builds replies byte by byte with Reply and hands them to ReadFabricObject, which allows
// entries and counts that are malformed on purpose.
constexpr uint32_t kCtInfo = 0x80000208;
constexpr RM_HostAddr kAnyHost{};

// The CT requests the drivers received, in order.
std::vector<simhw::LoggedRequest> CtRequests() { return simhw::requestsWithCode(kCtInfo); }

// Returns a reference into the lab passed in, so edits reach the simulation only if made before
// Run or handed over with changeLab.
simhw::FcPort& FcOf(simhw::Lab& lab, size_t adapter) { return lab.adapters[adapter].ports[0].functions[0].fc; }

// Two one-port adapters, one target with a symbolic node name behind each.
simhw::Lab TwoAdapters() {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 1).targets(0, 1, 1).fcAdapter("fc1", 0xE200, 1).targets(0, 1, 1);
  simhw::Lab lab = b.build();
  // The maker's name is in mixed case on purpose, so the maker test also covers the
  // case-insensitive search.
  FcOf(lab, 0).targets[0].nodeSymbolicName = "Korvat KF-9000 target";
  FcOf(lab, 1).targets[0].nodeSymbolicName = "Korvat KF-9000 target";
  return lab;
}

class FabricQueries : public modeltest::ModelLab {
 protected:
  void Run(const simhw::Lab& lab) {
    Start(lab);
    // Clearing the log after the start keeps requests made during start-up out of the counts.
    simhw::clearRequestLog();
  }
  // Reads the fixture's lab_ and not a test's local copy, so it is meant for use after Run.
  simhw::Wwn TargetNode(size_t adapter) const { return lab_.adapters[adapter].ports[0].functions[0].fc.targets[0].wwnn; }
  std::string DeviceOf(size_t adapter) const {
    return modeltest::scsiName(static_cast<uint32_t>(lab_.adapters[adapter].ports[0].functions[0].scsiPort));
  }
};

TEST_F(FabricQueries, TheNameServerIsAskedThroughTheFirstOnlinePort) {
  simhw::Lab lab = TwoAdapters();
  // With its link down the first adapter's port is not eligible, so the query has to leave by the
  // second.
  FcOf(lab, 0).linkUp = false;
  Run(lab);
  char name[256] = {};
  ASSERT_EQ(GetSymbolicNodeName(kAnyHost, TargetNode(1).data(), name), 0u);
  EXPECT_STREQ(name, "Korvat KF-9000 target");
  const auto sent = CtRequests();
  ASSERT_EQ(sent.size(), 1u) << "the offline port is not tried";
  EXPECT_EQ(sent[0].device, DeviceOf(1));
  EXPECT_EQ(sent[0].fields.value("destination", 0u), 0xFFFFFCu);
  EXPECT_EQ(sent[0].fields.value("command", 0u), 0x0139u);
}

TEST_F(FabricQueries, EveryPortRejectedGives253AndEachTrySendsTheSameRequest) {
  simhw::Lab lab = TwoAdapters();
  // Both ports reject, which forces a second try and so exercises the restoring of the request
  // between tries.
  FcOf(lab, 0).fabric.ctRejectReason = 0x09;
  FcOf(lab, 1).fabric.ctRejectReason = 0x09;
  Run(lab);
  uint8_t* request = nullptr;
  uint8_t* response = nullptr;
  ASSERT_EQ(AllocCtBuffers(&request, &response, 24, 273, 4), 0u);
  remote::CtSetCommandCode(request, 0x0139);
  std::memcpy(request + 16, TargetNode(0).data(), 8);
  // Taken before the send, as each try converts the header inside this same buffer.
  const std::vector<uint8_t> built(request, request + 24);
  EXPECT_EQ(IssueCtPassthruV2(nullptr, request, 24, response, 273), 253u);
  EXPECT_EQ(std::vector<uint8_t>(request, request + 24), built) << "the caller's request is as it was";
  FreeCtBuffers(request, response);
  const auto sent = CtRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].device, DeviceOf(0));
  EXPECT_EQ(sent[1].device, DeviceOf(1));
  // Equal headers show that the second try did not convert a header that was already converted.
  EXPECT_EQ(sent[0].fields.value("ctHeader", ""), sent[1].fields.value("ctHeader", ""));
  // The command code 0139 stands high byte first at bytes 8 and 9.
  EXPECT_EQ(sent[0].fields.value("ctHeader", ""), "01000000fc0200000139400000000000") << "the header in wire order";
}

TEST_F(FabricQueries, SymbolicNodeNameAnswers) {
  simhw::Lab lab = TwoAdapters();
  FcOf(lab, 0).targets[0].nodeSymbolicName = "";
  // One eligible port is left, so the statuses below come from a single answer.
  FcOf(lab, 1).linkUp = false;
  Run(lab);
  char name[256];
  // The fill makes any write to the buffer visible, including a lone closing zero.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(GetSymbolicNodeName(kAnyHost, TargetNode(0).data(), name), 1u) << "accepted with length 0";
  EXPECT_EQ(name[0], 'x') << "the buffer is untouched";
  const uint8_t unknown[8] = {0x30, 0, 0, 0, 0, 0, 0x77, 0x77};
  // The reject is seen inside IssueCtPassthruV2, which runs out of ports and returns its own
  // status, so 253 appears here and not 1.
  EXPECT_EQ(GetSymbolicNodeName(kAnyHost, unknown, name), 253u) << "the name server knows no such node";
  EXPECT_EQ(name[0], 'x');
}

TEST_F(FabricQueries, MakerNodes) {
  simhw::Lab lab = TwoAdapters();
  // With a single eligible port a rejected lookup is sent once. If the second link were up, the
  // last row would count 2 queries.
  FcOf(lab, 1).linkUp = false;
  FcOf(lab, 0).targets[0].wwnn[0] = 0x60;  // NAA 6: no company identifier the test could use
  // Copied after the change to the first byte, so both targets have NAA 6 and only their symbolic
  // names can decide.
  FcOf(lab, 0).targets.push_back(FcOf(lab, 0).targets[0]);
  simhw::Target& other = FcOf(lab, 0).targets[1];
  // The copy needs names and an address of its own, or the name server could not tell the two
  // targets apart.
  other.wwpn[7] ^= 0x40;
  other.wwnn[7] ^= 0x40;
  other.portId ^= 0x40;
  other.scsiTarget = 1;
  other.nodeSymbolicName = "Storage array 7";
  Run(lab);
  struct Row {
    const char* name;
    std::array<uint8_t, 8> node;
    uint32_t expected;
    size_t queries;
  };
  // The query count shows how a row was decided: 0 means by the identifier in the name alone, 1
  // means the name server was asked. In the last row 50 0A 3C 40 gives 0x00A3C4, which is not the
  // principal identifier, so the name is queried and the unknown node ends in 190.
  const Row rows[] = {
      {"NAA 2, principal OUI", {0x20, 0x00, 0x00, 0x1F, 0x2B, 0x01, 0x02, 0x03}, 0, 0},
      {"NAA 1, another maker OUI", {0x10, 0x00, 0x00, 0xD0, 0xE9, 0x01, 0x02, 0x03}, 0, 0},
      {"NAA 5, principal OUI", {0x50, 0x01, 0xF2, 0xB0, 0x00, 0x00, 0x00, 0x01}, 0, 0},
      {"NAA 6: a name with the maker's name", TargetNode(0), 0, 1},
      {"NAA 6: a name without it", other.wwnn, 190, 1},
      {"NAA 5 with a second maker OUI asks the name server", {0x50, 0x0A, 0x3C, 0x40, 0, 0, 0, 1}, 190, 1},
  };
  for (const Row& row : rows) {
    simhw::clearRequestLog();
    EXPECT_EQ(IsKorvatNodeName(kAnyHost, row.node.data()), row.expected) << row.name;
    EXPECT_EQ(CtRequests().size(), row.queries) << row.name;
  }
}

TEST_F(FabricQueries, FabricObjectThroughANamedPort) {
  struct Row {
    const char* name;
    simhw::FabricPriority priority;
    uint8_t reject;
    uint32_t expected, count;
    std::vector<uint16_t> levels;
  };
  // Expected is the status and count the number of levels stored. The row with the feature off
  // still offers a level, which must not show up in the record.
  const Row rows[] = {
      {"two levels", {true, 1, {0x0A01, 0x1405}}, 0, 0, 2, {0x0A01, 0x1405}},
      {"four levels: three are kept", {true, 1, {1, 2, 3, 4}}, 0, 0, 3, {1, 2, 3}},
      {"the feature off", {true, 0, {0x0A01}}, 0, 0, 0, {}},
      {"a switch without the object", {false, 1, {}}, 0, 376, 0, {}},
      {"another reject", {true, 1, {0x0A01}}, 0x09, 1, 0, {}},
  };
  Run(TwoAdapters());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from the unchanged lab_, so settings of one row do not leak into the next.
    simhw::Lab lab = lab_;
    FcOf(lab, 1).fabric.priority = row.priority;
    FcOf(lab, 1).fabric.ctRejectReason = row.reject;
    simhw::changeLab(lab);
    simhw::clearRequestLog();
    uint8_t record[24];
    // 24 bytes hold the full record, whose third level ends at byte 21.
    std::memset(record, 0xEE, sizeof record);
    plat::StoreU32(record, 0, 7);
    EXPECT_EQ(GetFabricObject(FcOf(lab_, 1).wwpn.data(), record), row.expected);
    EXPECT_EQ(plat::LoadU32(record, 0), 7u) << "the port's own level is the caller's";
    EXPECT_EQ(plat::LoadU32(record, 4), row.count);
    for (size_t i = 0; i < row.levels.size(); ++i) EXPECT_EQ(plat::LoadU16(record, 16 + 2 * i), row.levels[i]);
    const auto sent = CtRequests();
    // One request even for a reject, as IssueCtPassthruV3 does not go on to other ports.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, DeviceOf(1));
    // The query must go to another fabric service than the name lookups, which use 0xFFFFFC.
    EXPECT_EQ(sent[0].fields.value("destination", 0u), 0xFFFFFAu);
    EXPECT_EQ(sent[0].fields.value("ctHeader", ""), "03000000fa0800000103400000000000");
  }
}

TEST_F(FabricQueries, PortsTheFabricObjectCannotGoThrough) {
  simhw::Lab lab = TwoAdapters();
  FcOf(lab, 1).linkUp = false;
  FcOf(lab, 0).fabric.priority = {true, 1, {0x0102}};
  Run(lab);
  uint8_t record[24] = {};
  // No adapter in the lab has this name, so the board lookup fails before any handle is opened.
  const uint8_t notLocal[8] = {0x10, 0, 0, 0x1F, 0x2B, 0x77, 0x77, 0x77};
  EXPECT_EQ(GetFabricObject(notLocal, record), 3u);
  EXPECT_EQ(GetFabricObject(FcOf(lab_, 1).wwpn.data(), record), 351u) << "link down";
  // Both failures above come before the send, so the drivers see nothing.
  EXPECT_EQ(CtRequests().size(), 0u);
  // IssueCtPassthruV3 would match a node name while it searches the ports, but the board lookup
  // before that already refuses it.
  EXPECT_EQ(GetFabricObject(FcOf(lab_, 0).wwnn.data(), record), 3u) << "boards are known by their port names";
  EXPECT_EQ(GetFabricObject(FcOf(lab_, 0).wwpn.data(), record), 0u);
  EXPECT_EQ(plat::LoadU32(record, 4), 1u);
  // The single request belongs to the last call, which shows that the node name call sent nothing
  // either.
  ASSERT_EQ(CtRequests().size(), 1u);
  EXPECT_EQ(CtRequests()[0].device, DeviceOf(0));
}

// ---- the walk of the fabric object's entries ----

struct Entry {
  // The size is given apart from the value, so that a test can state one that is wrong, such as 6.
  uint16_t tag, size;
  std::vector<uint8_t> value;
};

// An accept (or a reject with 'reason') in host-order header form, the
// big-endian entry count and the entries, 'size' bytes in all (0: just
// what the entries take).
std::vector<uint8_t> Reply(uint32_t count, const std::vector<Entry>& entries, size_t size = 0, int reason = -1) {
  std::vector<uint8_t> r(16, 0);
  // The code is set in host order because ReadFabricObject expects a header the pass-through has
  // already converted.
  remote::CtSetCommandCode(r.data(), reason < 0 ? CT_RESPONSE_ACC : CT_RESPONSE_RJT);
  if (reason >= 0) {
    remote::CtSetByte(r.data(), remote::kCtReasonByte, static_cast<uint8_t>(reason));
    // A reject is the header alone; count, entries and size are ignored.
    return r;
  }
  // High byte first: a count of 1000 becomes 00 00 03 E8.
  for (int shift : {24, 16, 8, 0}) r.push_back(static_cast<uint8_t>(count >> shift));
  for (const Entry& e : entries) {
    for (uint16_t half : {e.tag, e.size}) {
      r.push_back(static_cast<uint8_t>(half >> 8));
      r.push_back(static_cast<uint8_t>(half));
    }
    r.insert(r.end(), e.value.begin(), e.value.end());
  }
  // This can cut as well as pad. A size of 18 leaves 2 of the 4 count bytes, which is the row
  // without a count.
  if (size) r.resize(size, 0);
  return r;
}

const Entry kFabricName{1, 12, {0x10, 0, 0, 0x1F, 0x2B, 0, 0, 1}};
Entry State(uint8_t s) { return {2, 8, {s, 0, 0, 0}}; }
Entry Level(uint16_t v) { return {3, 8, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 0, 0}}; }

TEST(FabricObjectReply, Walk) {
  struct Row {
    const char* name;
    std::vector<uint8_t> reply;
    uint32_t expected, count;
  };
  // The two rows with a count of 1000 fail differently after their one level. The short reply has
  // no next header, while the padded one reads tag 0 and is refused as unknown. Both keep the
  // level found before the error, hence status 1 with count 1. A level seen before state 1 ends
  // the walk with status 0 and count 0.
  const Row rows[] = {
      {"state 1 and two levels", Reply(4, {kFabricName, State(1), Level(0x0A01), Level(0x1405)}), 0, 2},
      {"state 0", Reply(3, {State(0), Level(0x0A01), Level(0x1405)}), 0, 0},
      {"a level first", Reply(3, {Level(0x0A01), State(1), Level(0x1405)}), 0, 0},
      {"a level after an unknown state ends the walk", Reply(0xFFFFFFFF, {State(2), Level(0x0A01)}, 2048), 0, 0},
      {"a count of 1000 in a short reply", Reply(1000, {State(1), Level(0x0A01)}), 1, 1},
      {"a count of 1000 over zeros", Reply(1000, {State(1), Level(0x0A01)}, 2048), 1, 1},
      {"an entry past the reply", [] {
         auto r = Reply(2, {State(1), Level(0x0A01)});
         // The last entry's header survives, but its value needs 4 bytes and 2 are left, so the
         // failure comes from the value read and not from the header read.
         r.erase(r.end() - 2, r.end());  // the last entry cut short
         return r;
       }(), 1, 0},
      {"a size not a multiple of 4", Reply(2, {State(1), {3, 6, {0, 1}}}), 1, 0},
      {"a fabric entry of the wrong size", Reply(2, {{1, 8, {0, 0, 0, 0}}, State(1)}), 1, 0},
      {"an unknown tag", Reply(2, {State(1), {7, 8, {0, 0, 0, 0}}}), 1, 0},
      {"no count", Reply(0, {}, 18), 1, 0},
      {"rejected as not supported", Reply(0, {}, 0, 0x0B), 376, 0},
      {"rejected otherwise", Reply(0, {}, 0, 0x09), 1, 0},
  };
  for (const Row& row : rows) {
    uint8_t record[24];
    std::memset(record, 0xEE, sizeof record);
    EXPECT_EQ(ReadFabricObject(row.reply.data(), static_cast<uint32_t>(row.reply.size()), record), row.expected)
        << row.name;
    EXPECT_EQ(plat::LoadU32(record, 0), 0xEEEEEEEEu) << row.name;
    EXPECT_EQ(plat::LoadU32(record, 4), row.count) << row.name;
    // Every row that stores a level has 0x0A01 as its first.
    if (row.count > 0) { EXPECT_EQ(plat::LoadU16(record, 16), 0x0A01) << row.name; }
    // With two levels this looks at byte 20, where a third would begin; with none it looks at byte
    // 16.
    EXPECT_EQ(record[16 + 2 * row.count], 0xEE) << row.name << ": nothing past the levels";
  }
}

}  // namespace
