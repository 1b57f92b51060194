// The mailbox layer against the simulated firmware: the status map row by
// row through status injection, size queries, copy-back and the traces.
#include <gtest/gtest.h>

#include <cstring>

#include "device/noda_mbox.h"
#include "device/noda_mbox_catalog.h"
#include "device_fixture.h"
#include "engine/noda_status.h"

namespace {

using namespace nodatest;

using MboxTest = DeviceTest;

constexpr uint32_t kUnchanged = 0;  // the row records nothing
// Must differ from every code in the 'records' columns, or a recorded status could not be told
// from an untouched one.
constexpr uint32_t kSentinel = 77;

// One row per rule of the status map; a keyed row holds for its opcode in
// any subsystem.
struct MapCase {
  // 'result' is what the call returns and 'records' the code it leaves as last status. The two are
  // independent: status 1 with additional 16 returns 1 and records 41, while additional 24 for
  // opcode 17 returns 0 and still records 33.
  uint8_t status;
  uint16_t additional;
  uint8_t subsystem, opcode;
  int32_t result;
  uint32_t records;
};
// Command (1,27) mostly stands for the general case, next to rows for keyed opcodes with the same
// status. Status 1 with additional 75 gives 229 for opcode 57, 213 for opcode 1 and 327 for opcode
// 27. A new keyed rule needs both kinds of row, so that a key that is too wide shows up as well.
const MapCase kMapCases[] = {
    {0, 0, 1, 27, 0, kUnchanged},
    {1, 0, 1, 27, 116, kUnchanged},
    {2, 0, 1, 27, 116, kUnchanged},
    {1, 16, 1, 27, 1, 41},
    {2, 16, 1, 27, 1, 41},
    {1, 17, 1, 27, 1, 27},
    {1, 18, 1, 27, 35, 35},
    {1, 19, 1, 27, 32, 32},
    {1, 19, 6, 29, 32, kUnchanged},
    {1, 19, 1, 29, 32, kUnchanged},
    {1, 21, 1, 27, 1, 23},
    {1, 22, 2, 11, 245, kUnchanged},
    {1, 23, 1, 27, 1, 52},
    {1, 24, 2, 17, 0, 33},
    {1, 24, 2, 18, 0, 33},
    {1, 30, 1, 27, 213, kUnchanged},
    {1, 43, 1, 27, 1, 24},
    {1, 44, 6, 23, 25, kUnchanged},
    {1, 44, 6, 27, 25, kUnchanged},
    {1, 44, 2, 23, 25, kUnchanged},
    {1, 44, 1, 28, 1, 25},
    {1, 45, 1, 27, 1, 26},
    {1, 46, 1, 27, 144, 144},
    {1, 56, 1, 27, 1, 164},
    {1, 58, 1, 27, 1, 38},
    {1, 59, 1, 27, 1, 37},
    {1, 75, 1, 57, 229, kUnchanged},
    {1, 75, 16, 1, 213, kUnchanged},
    {1, 75, 15, 1, 213, kUnchanged},
    {1, 75, 1, 27, 327, kUnchanged},
    {1, 77, 1, 27, 1, 136},
    {1, 79, 1, 27, 151, kUnchanged},
    {1, 81, 1, 27, 151, kUnchanged},
    {1, 83, 1, 27, 153, 153},
    {1, 84, 1, 27, 154, 154},
    {1, 85, 1, 27, 155, kUnchanged},
    {1, 99, 1, 27, 198, kUnchanged},
    {1, 100, 1, 27, 243, kUnchanged},
    {1, 104, 1, 27, 253, kUnchanged},
    {1, 105, 16, 1, 213, kUnchanged},
    {1, 105, 1, 1, 213, kUnchanged},
    {1, 105, 1, 27, 5, kUnchanged},
    {1, 162, 1, 27, 262, kUnchanged},
    {1, 200, 1, 27, 5, kUnchanged},
    {3, 0, 1, 57, 229, kUnchanged},
    {3, 0, 1, 27, 1, kUnchanged},
    {4, 0, 1, 27, 31, kUnchanged},
    {5, 0, 1, 27, 196, 196},
    {5, 96, 1, 27, 195, 195},
    {5, 1, 1, 27, 5, kUnchanged},
    {20, 0, 6, 23, 1, 175},
    {20, 0, 2, 23, 1, 175},
    {20, 0, 6, 24, 1, kUnchanged},
    {30, 0, 1, 169, 55, kUnchanged},
    {30, 0, 1, 27, 5, kUnchanged},
    {31, 0, 6, 24, 0, kUnchanged},
    {31, 0, 6, 28, 0, kUnchanged},
    {31, 0, 11, 24, 0, kUnchanged},
    {31, 0, 6, 27, 28, kUnchanged},
    {44, 0, 1, 27, 55, kUnchanged},
    {46, 0, 1, 27, 1, 45},
    {46, 5, 1, 27, 5, kUnchanged},
    {49, 0, 1, 27, 1, 117},
    {66, 103, 1, 69, 236, kUnchanged},
    {66, 0, 1, 69, 149, kUnchanged},
    {66, 0, 1, 70, 149, kUnchanged},
    {66, 0, 1, 73, 149, kUnchanged},
    {66, 0, 18, 8, 149, kUnchanged},
    {66, 0, 18, 12, 149, kUnchanged},
    {66, 0, 2, 8, 149, kUnchanged},
    {66, 103, 1, 70, 149, kUnchanged},
    {66, 0, 1, 27, 149, 149},
    {7, 0, 1, 27, 1, kUnchanged},
    {255, 255, 1, 27, 1, kUnchanged},
};

TEST_F(MboxTest, EveryRuleOfTheStatusMapThroughTheFirmware) {
  for (const MapCase& c : kMapCases) {
    SCOPED_TRACE(testing::Message() << "status " << int(c.status) << " additional " << c.additional << " command ("
                                    << int(c.subsystem) << "," << int(c.opcode) << ")");
    // injectStatus takes the subsystem first, NODA_prepare_mailbox_cmd the opcode first. Swapped
    // numbers would compile and hit another command.
    simhw::cna::injectStatus("", c.subsystem, c.opcode, {{c.status, c.additional}});
    // Set anew for each row, because the row before may have recorded its own code.
    NODA_set_last_status(kSentinel, "before");
    uint8_t payload[8] = {};
    EXPECT_EQ(NODA_prepare_mailbox_cmd(1, c.opcode, c.subsystem, sizeof payload, 16 + sizeof payload, payload, 1, 0, 0,
                                       1),
              c.result);
    uint32_t code = 0;
    char message[NODA_MESSAGE_SIZE] = "";
    NODA_read_last_status(&code, message);
    if (c.records == kUnchanged) {
      EXPECT_EQ(code, kSentinel);
      EXPECT_STREQ(message, "before");
    } else {
      EXPECT_EQ(code, c.records);
      // A recorded code without a text in the message table fails here, before the comparison uses
      // it.
      ASSERT_NE(NODA_status_message(c.records), nullptr);
      EXPECT_STREQ(message, NODA_status_message(c.records));
    }
  }
  // Drops whatever is left of the injected answers, so that none reaches a later test.
  simhw::faults::clear();
}

// Catalogue commands whose opcode is keyed in the map under another
// subsystem: each answers by its opcode.
struct CatalogueCase {
  // An index into NODA_mbox_catalog, which supplies the subsystem and opcode to send.
  NODA_MboxCommandId command;
  uint8_t status;
  uint16_t additional;
  int32_t result;
  uint32_t records;
};
// The expected values are those of the keyed rows in kMapCases. NODA_CMD_ioctl_get_lldp_params
// with status 1 and additional 75, for example, has to give 213 as opcode 1 does there, not the
// 327 of (1,27). The rows with additional 24 return 0 although they record 33.
const CatalogueCase kCatalogueCases[] = {
    {NODA_CMD_ioctl_get_coredump_segment, 31, 0, 0, kUnchanged},
    {NODA_CMD_ioctl_get_all_if_id, 31, 0, 0, kUnchanged},
    {NODA_CMD_ioctl_get_discovery_params, 31, 0, 0, kUnchanged},
    {NODA_CMD_ioctl_set_iscsi_qos, 31, 0, 0, kUnchanged},
    {NODA_CMD_ioctl_get_coredump_seg_props, 20, 0, 1, 175},
    {NODA_CMD_ioctl_set_default_gateway, 20, 0, 1, 175},
    {NODA_CMD_ioctl_set_default_gateway, 1, 44, 25, kUnchanged},
    {NODA_CMD_ioctl_get_iscsi_qos, 1, 44, 25, kUnchanged},
    {NODA_CMD_ioctl_set_discovery_params, 1, 19, 32, kUnchanged},
    {NODA_CMD_ioctl_get_lldp_params, 1, 75, 213, kUnchanged},
    {NODA_CMD_ioctl_query_mac_address, 1, 75, 213, kUnchanged},
    {NODA_CMD_ioctl_query_mac_address, 1, 105, 213, kUnchanged},
    {NODA_CMD_ioctl_get_lldp_params, 1, 105, 213, kUnchanged},
    {NODA_CMD_ioctl_get_arp_table, 66, 0, 149, kUnchanged},
    {NODA_CMD_ioctl_set_session_conf1, 1, 24, 0, 33},
    {NODA_CMD_ioctl_run_dma_test, 1, 24, 0, 33},
    {NODA_CMD_ioctl_get_iscsi_qos, 1, 24, 0, 33},
};

TEST_F(MboxTest, CatalogueCommandsAnswerByTheirOpcodeWhateverTheSubsystem) {
  for (const CatalogueCase& c : kCatalogueCases) {
    const NODA_MboxCommand& command = NODA_mbox_catalog[c.command];
    SCOPED_TRACE(testing::Message() << command.name << " status " << int(c.status) << " additional "
                                    << c.additional);
    simhw::cna::injectStatus("", command.subsystem, command.opcode, {{c.status, c.additional}});
    NODA_set_last_status(kSentinel, "before");
    uint8_t payload[16] = {};
    EXPECT_EQ(NODA_prepare_mailbox_cmd(1, command.opcode, command.subsystem, sizeof payload, 16 + sizeof payload,
                                       payload, 1, 0, 0, 1),
              c.result);
    // The return value alone would miss a wrong record, as with the rows that return 0 and still
    // leave 33.
    EXPECT_EQ(NODA_last_status_code(), c.records == kUnchanged ? kSentinel : c.records);
  }
  simhw::faults::clear();
}

TEST_F(MboxTest, SizeQueryAcceptsStatusFourAndReportsTheLength) {
  // A target record of two portal groups is 1,368 bytes; the query's 816
  // do not hold it.
  for (const auto& adapter : simhw::currentLab().adapters)
    simhw::cna::updateControllerState(adapter.id, [](nlohmann::json& s) {
      // Every port of every adapter gets the same target, so the answer does not depend on which
      // of them device index 1 and the zero arguments reach.
      for (const char* port : {"p0", "p1", "p2", "p3"})
        s["iscsi"][port]["firmwareTargets"] = nlohmann::json::parse(
            R"([{"id": 0, "name": "iqn.x", "portals": [{"address": "10.0.0.1"}, {"address": "10.0.0.2"}]}])");
    });
  uint8_t payload[816] = {};
  uint16_t length = 0;
  // The firmware's status 4 for a buffer that is too small counts as success here, because the
  // length is all the caller wants.
  EXPECT_EQ(ioctl_get_target_size(1, payload, &length, 0, 0), 0);
  // More than the 816 bytes passed in, so this is the size needed and not the number of bytes
  // copied.
  EXPECT_EQ(length, 1368u);

  simhw::cna::injectStatus("", 6, 29, {{4, 0}});
  // Cleared so that the 1,368 of the first query cannot pass for an answer.
  length = 0;
  uint8_t ids[12] = {};
  EXPECT_EQ(ioctl_get_active_session_ids_size(1, ids, &length, 0, 0), 0);
  // The status is forced: 8 bytes would have fitted into the 12 given. The length is reported all
  // the same.
  EXPECT_EQ(length, 8u);

  // A plain command answered with status 4 fails with 31.
  EXPECT_EQ(NODA_prepare_mailbox_cmd(1, 32, 6, sizeof payload, 16 + sizeof payload, payload, 1, 0, 0, 1), 31);

  // Other statuses are mapped.
  simhw::cna::injectStatus("", 6, 32, {{66, 0}});
  // Only status 4 is special to a size query; 66 comes back as 149, as in the status map.
  EXPECT_EQ(ioctl_get_target_size(1, payload, &length, 0, 0), 149);
}

TEST_F(MboxTest, CopyBackOnlyWhenAskedAndANullPayloadSendsZeros) {
  const simhw::Lab lab = simhw::currentLab();
  std::vector<uint8_t> attributes(540, 0);
  // The command succeeds and its answer is simply not handed over, so a caller that passes 0
  // cannot learn anything from the payload.
  ASSERT_EQ(NODA_prepare_mailbox_cmd(1, 32, 1, 540, 556, attributes.data(), 0, 0, 0, 1), 0);
  EXPECT_EQ(attributes[192], 0) << "copy-back flag 0 leaves the payload";
  for (uint8_t flag : {1, 2, 3}) {
    // Wiped before each call; otherwise the serial number copied for flag 1 would also satisfy the
    // checks for 2 and 3.
    std::fill(attributes.begin(), attributes.end(), 0);
    ASSERT_EQ(NODA_prepare_mailbox_cmd(1, 32, 1, 540, 556, attributes.data(), flag, 0, 0, 1), 0);
    // The serial number starts at byte 192 of the answer and is read up to its terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(attributes.data() + 192)), lab.adapters[1].serial);
  }
  simhw::clearRequestLog();
  // Copy-back is asked for as well, so the layer must also cope with having nowhere to copy the
  // answer.
  ASSERT_EQ(NODA_prepare_mailbox_cmd(1, 27, 1, 32, 48, nullptr, 1, 0, 0, 1), 0);
  const auto r = onlyRequest();
  EXPECT_EQ(r.fields["payloadLength"], 32);
  // The log keeps the first 32 bytes of a request, so a payload of 32 is checked in full.
  EXPECT_EQ(r.fields["requestHead"], std::vector<uint8_t>(32, 0));
}

TEST_F(MboxTest, FailuresAreTracedExceptWithAdditionalStatus23) {
  uint8_t payload[8] = {};
  // This case has to come first: the log only grows, and the second failure writes the very words
  // whose absence is checked here.
  simhw::cna::injectStatus("", 1, 27, {{1, 23}});
  EXPECT_EQ(NODA_prepare_mailbox_cmd(1, 27, 1, 8, 24, payload, 1, 0, 0, 1), 1);
  // Only the trace is left out; the failure is still returned as 1 and recorded as 52.
  EXPECT_EQ(NODA_last_status_code(), 52u);
  EXPECT_EQ(logText().find("failed with status"), std::string::npos);

  simhw::cna::injectStatus("", 1, 27, {{1, 43}});
  EXPECT_EQ(NODA_prepare_mailbox_cmd(1, 27, 1, 8, 24, payload, 1, 0, 0, 1), 1);
  const std::string log = logText();
  // The trace is in hexadecimal: opcode 27 is 0x1b, and additional status 43 is 0x2b in the line
  // after it.
  EXPECT_NE(log.find("NODA_prepare_mailbox_cmd:The IOCTL with opcode:0x1b subsystem:0x1 failed with status 0x1\n"),
            std::string::npos);
  EXPECT_NE(log.find("NODA_prepare_mailbox_cmd:additional status is:0x2b\n"), std::string::npos);
}

TEST_F(MboxTest, RequestsTheLayerCannotCarryAreRefusedBeforeSending) {
  uint8_t payload[64] = {};
  simhw::clearRequestLog();
  // The buffer has to hold more than the payload: the calls that go through in these tests pass 16
  // bytes extra, such as 24 for 8, while here 32 is offered for 64.
  EXPECT_EQ(NODA_prepare_mailbox_cmd(1, 27, 1, 64, 32, payload, 1, 0, 0, 1), 1) << "buffer smaller than the payload";
  EXPECT_EQ(NODA_prepare_mailbox_cmd(0, 27, 1, 8, 24, payload, 1, 0, 0, 1), 1) << "device index 0";
  EXPECT_EQ(NODA_prepare_mailbox_cmd(129, 27, 1, 8, 24, payload, 1, 0, 0, 2), 1) << "device index 129";
  EXPECT_EQ(NODA_prepare_mailbox_cmd(1, 27, 1, 8, 24, payload, 1, 0, 0, 4), 1) << "path 4";
  uint16_t length = 0;
  // The size query is a separate entry point and has to make the same length check itself.
  EXPECT_EQ(NODA_get_mailbox_cmd_size(1, 27, 1, 64, 32, payload, &length, 0, 0, 1), 1);
  // The empty log is what proves the refusals. A result of 1 would not, since a command that was
  // sent and failed can return it too, for example with status 3.
  EXPECT_TRUE(mailboxRequests().empty());
}

}  // namespace
