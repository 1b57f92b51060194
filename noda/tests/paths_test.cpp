// The two request paths as the simulated drivers receive them: the
// "VKISCSI" miniport envelope and the NDIS mailbox envelope field by field,
// the NDIS reopen on refusal, path choice and the small device operations.
#include <gtest/gtest.h>

#include <cstring>

#include "device/noda_paths.h"
#include "device_fixture.h"

namespace {

using namespace nodatest;

using PathsTest = DeviceTest;

// Sends one request per row and compares what the simulated driver received. The rows vary path,
// payload, function number, version, port and domain, so each envelope field is seen to come from
// the right place.
TEST_F(PathsTest, EnvelopesCarryTheMailboxHeaderAsEachDriverExpectsIt) {
  struct Case {
    const char* name;
    // Path 1 is the SCSI miniport and path 2 is NDIS.
    int32_t path;
    uint8_t subsystem, opcode;
    uint16_t payload;
    int8_t pf;
    uint8_t version, port, domain;
    // expected
    uint32_t timeout, requestLength, sentPf;
    uint8_t sentPort, sentDomain;
  };
  // The SCSI envelope gives a timeout of 120, the NDIS one 0, and both give 15 for subsystem 11
  // with opcode 18. The request length is the payload alone on SCSI but payload plus 16 on NDIS,
  // so 32 becomes 48. Port and domain reach the firmware on SCSI only, and a negative function
  // number is sent as 0.
  const Case cases[] = {
      {"scsi", 1, 1, 27, 32, 0, 0, 1, 2, 120, 32, 0, 1, 2},
      {"scsi loopback test", 1, 11, 18, 28, 0, 0, 0, 0, 15, 28, 0, 0, 0},
      {"scsi empty payload", 1, 1, 88, 0, 0, 0, 0, 0, 120, 0, 0, 0, 0},
      {"scsi pf and version", 1, 1, 27, 32, 5, 1, 0, 0, 120, 32, 5, 0, 0},
      {"scsi negative pf", 1, 1, 27, 32, -3, 0, 0, 0, 120, 32, 0, 0, 0},
      {"ndis", 2, 1, 27, 32, 0, 0, 1, 2, 0, 48, 0, 0, 0},
      {"ndis loopback test", 2, 11, 18, 28, 0, 0, 0, 0, 15, 44, 0, 0, 0},
      {"ndis empty payload", 2, 1, 88, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0},
      {"ndis pf", 2, 1, 27, 32, 127, 1, 0, 0, 0, 48, 127, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simhw::clearRequestLog();
    // Function number and version aren't arguments of the call; it takes them from the global
    // state.
    noda_glob.pf_number = c.pf;
    noda_glob.version = c.version;
    // The buffer is a 16-byte mailbox header followed by the payload, and it serves for the
    // response as well.
    std::vector<uint8_t> command(16u + c.payload, 0);
    // The filler would show up in the fields checked below if the caller's header bytes were
    // passed on.
    std::memset(command.data(), 0xEE, 16);  // the header area is not read
    const NODA_DeviceHandle handle = c.path == 1 ? noda_glob.iscsi_handles[0] : noda_glob.nic_handles[0];
    ASSERT_EQ(NODA_IssueIOCTL(handle, c.opcode, c.subsystem, c.payload, command.data(), c.domain, c.port, c.path, 1),
              0);
    // Put back at once, so that the settings of this row don't reach later requests.
    noda_glob.pf_number = 0;
    noda_glob.version = 0;
    const simhw::LoggedRequest r = onlyRequest();
    EXPECT_EQ(r.status, 0u);
    const auto& f = r.fields;
    if (c.path == 1) {
      EXPECT_EQ(r.signature, "VKISCSI");
      EXPECT_EQ(f["signatureBytes"], (std::vector<uint8_t>{'V', 'K', 'I', 'S', 'C', 'S', 'I', 0}));
      EXPECT_EQ(r.code, 24u);
      EXPECT_EQ(f["srbHeaderLength"], 28);
      EXPECT_EQ(f["srbTimeout"], 1000);
      EXPECT_EQ(f["srbReturnCode"], 0xFFFF);
      EXPECT_EQ(f["srbLength"], c.payload + 16u);
      // The 44 bytes are the 28-byte SRB header plus the 16-byte mailbox header; a payload of 32
      // makes 76.
      EXPECT_EQ(r.inSize, c.payload + 44u);
      EXPECT_EQ(r.outSize, c.payload + 44u);
    } else {
      EXPECT_EQ(r.code, 0xFF020201u);
      // NDIS takes 4 bytes in, while the output size is fixed and doesn't depend on the payload.
      EXPECT_EQ(r.inSize, 4u);
      EXPECT_EQ(r.outSize, 65636u);
      EXPECT_EQ(f["lengthWord"], c.payload + 16u);
    }
    EXPECT_EQ(f["subsystem"], c.subsystem);
    EXPECT_EQ(f["opcode"], c.opcode);
    EXPECT_EQ(f["timeout"], c.timeout);
    EXPECT_EQ(f["requestLength"], c.requestLength);
    EXPECT_EQ(f["port"], c.sentPort);
    EXPECT_EQ(f["domain"], c.sentDomain);
    EXPECT_EQ(f["version"], c.version);
    EXPECT_EQ(f["pf"], c.sentPf);
    EXPECT_EQ(f["headerReserved"], 0);
    EXPECT_EQ(f["payloadLength"], c.payload);
    // The response header came back over the header area.
    EXPECT_EQ(command[0], c.opcode);
    EXPECT_EQ(command[1], c.subsystem);
  }
}

TEST_F(PathsTest, TheResponsePayloadIsCopiedOverTheCommandBuffer) {
  const simhw::Lab lab = simhw::currentLab();
  for (int32_t path : {1, 2}) {
    // Room for the header and a 540-byte response; the payload length covers the answer too, since
    // both share this buffer.
    std::vector<uint8_t> command(16 + 540, 0);
    const NODA_DeviceHandle h = path == 1 ? noda_glob.iscsi_handles[0] : noda_glob.nic_handles[0];
    ASSERT_EQ(NODA_IssueIOCTL(h, 32, 1, 540, command.data(), 0, 0, path, 1), 0);
    // The serial number starts 192 bytes into the payload, and the string ends at its first zero
    // byte.
    const std::string serial(reinterpret_cast<const char*>(command.data() + 16 + 192));
    // iSCSI function 1 is adapter v0's, NIC function 1 adapter k0's.
    EXPECT_EQ(serial, lab.adapters[path == 1 ? 1 : 0].serial) << path;
    EXPECT_EQ(command[4], 0) << "firmware status";
  }
}

// Only paths 1 and 2 have a driver to carry a request. Paths 3 and 4, which the path choice can
// return, fail with 1, as do values outside the range.
TEST_F(PathsTest, PathsWithoutACarrierSendNothing) {
  std::vector<uint8_t> command(16 + 8, 0);
  for (int32_t path : {3, 4, 0, -1}) {
    EXPECT_EQ(NODA_IssueIOCTL(noda_glob.nic_handles[0], 1, 1, 8, command.data(), 0, 0, path, 1), 1) << path;
  }
  EXPECT_TRUE(mailboxRequests().empty());
}

// A refused NDIS request is tried up to three times, and the NIC handles are reopened between
// attempts. Two refusals mean two reopens and success on the third try; three refusals also mean
// two reopens, then failure, as nothing follows the last try.
TEST_F(PathsTest, RefusedNdisRequestsReopenEveryNicHandleBeforeTheNextAttempt) {
  struct Case {
    int refusals;
    int32_t result;
    size_t reopenCycles;
  };
  for (const Case& c : {Case{2, 0, 2}, Case{3, 1, 2}, Case{1, 0, 1}}) {
    SCOPED_TRACE(c.refusals);
    simhw::clearRequestLog();
    // One failing step per refusal; once they are used up, the simulated driver accepts requests
    // again.
    std::vector<simhw::faults::Step> steps(c.refusals, simhw::faults::Step::fail(plat::err::kGenFailure));
    simhw::faults::onControl("", 0xFF020201, steps);
    // A recognisable status is set first, so the check below can tell "left alone" from "set to
    // zero".
    NODA_set_last_status(77, "before");
    std::vector<uint8_t> command(16 + 12, 0);
    EXPECT_EQ(NODA_IssueIOCTL(noda_glob.nic_handles[0], 5, 1, 12, command.data(), 0, 0, 2, 1), c.result);
    EXPECT_EQ(NODA_last_status_code(), 77u) << "a refused NDIS request sets no last status";
    // Each reopen opens both NIC functions again.
    EXPECT_EQ(opens().size(), 2 * c.reopenCycles);
    // The refused attempts and, when there was one, the carried request.
    EXPECT_EQ(simhw::requestsWithCode(0xFF020201).size(), static_cast<size_t>(std::min(c.refusals + 1, 3)));
    // Refused attempts don't reach the mailbox, so only a delivered request is counted here.
    ASSERT_EQ(mailboxRequests().size(), c.result == 0 ? 1u : 0u);
    // Both handles must be valid after the reopens, including when the request failed in the end.
    EXPECT_NE(noda_glob.nic_handles[0], nullptr);
    EXPECT_NE(noda_glob.nic_handles[1], nullptr);
    simhw::faults::clear();
  }
}

// Unlike NDIS, the SCSI path gives up after one refusal and leaves a last status for the caller.
TEST_F(PathsTest, ARefusedScsiRequestRecordsStatusFiveAndIsNotRepeated) {
  simhw::faults::onControl("", 24, {simhw::faults::Step::fail(plat::err::kGenFailure)});
  std::vector<uint8_t> command(16 + 12, 0);
  EXPECT_EQ(NODA_IssueIOCTL(noda_glob.iscsi_handles[0], 5, 1, 12, command.data(), 0, 0, 1, 1), 1);
  uint32_t code = 0;
  char message[NODA_MESSAGE_SIZE] = "";
  NODA_read_last_status(&code, message);
  EXPECT_EQ(code, 5u);
  EXPECT_STREQ(message, "Device IOCTL failed. Please check noda2d.log file fore more information.");
  EXPECT_EQ(simhw::requestsWithCode(24).size(), 1u);
  // The log keeps the driver's own error, 31, which the last status of 5 doesn't show.
  EXPECT_NE(logText().find("Unable to process IOCTL command. Failed with driver status = 31"), std::string::npos);
}

TEST_F(PathsTest, PathOfAnAdapterAndOfAPort) {
  struct Case {
    uint8_t flags;
    int32_t adapterPath, portPath;
  };
  // Bit 0 wins over bit 1, so 0x03 gives path 1 and 0x06 gives path 2. With bit 2 alone the
  // adapter gets path 3 but the port path 4, and no bit at all gives 4.
  for (const Case& c : {Case{0x01, 1, 1}, Case{0x03, 1, 1}, Case{0x02, 2, 2}, Case{0x06, 2, 2}, Case{0x04, 3, 4},
                        Case{0x00, 4, 4}}) {
    noda_glob.adapter_flags[5] = c.flags;
    noda_glob.port_flags[5][3] = c.flags;
    EXPECT_EQ(NODA_get_adapter_ioctl_path(5), c.adapterPath) << int(c.flags);
    EXPECT_EQ(NODA_get_port_ioctl_path(5, 3), c.portPath) << int(c.flags);
  }
  // Indexes outside the tables give path 4 and must not be used to read the flags.
  EXPECT_EQ(NODA_get_adapter_ioctl_path(16), 4);
  EXPECT_EQ(NODA_get_adapter_ioctl_path(-1), 4);
  EXPECT_EQ(NODA_get_port_ioctl_path(5, 4), 4);
}

TEST_F(PathsTest, PciConfigurationDataAsHexText) {
  char text[NODA_PCI_TEXT_SIZE];
  ASSERT_EQ(NODA_get_korsit_pci_data(1, 0, 8, text), 0);
  // Vendor 0x1F2B and device 0xE220, little-endian.
  EXPECT_EQ(std::string(text).substr(0, 12), "2b 1f 20 e2 ");
  // Each byte takes three characters, two digits and a blank, so 8 bytes make 24.
  EXPECT_EQ(std::strlen(text), 24u);
  const auto r = simhw::readRequestLog().back();
  EXPECT_EQ(r.code, 0xFF0202B1u);
  EXPECT_EQ(r.outSize, 4104u);
  EXPECT_EQ(r.fields["length"], 8);

  // 300 bytes asked: 256 formatted, a line break before every sixteenth,
  // and the text cut at 599 characters.
  ASSERT_EQ(NODA_get_korsit_pci_data(1, 0, 300, text), 0);
  // In full, 256 bytes would need 768 characters plus the line breaks, more than the buffer holds.
  EXPECT_EQ(std::strlen(text), 599u);
  EXPECT_EQ(text[47], ' ');
  EXPECT_EQ(text[48], '\n');
  // A row of sixteen bytes is 48 characters, so breaks fall at 48 and, one row and one break
  // later, at 97.
  EXPECT_EQ(text[48 + 1 + 48], '\n');

  EXPECT_EQ(NODA_get_korsit_pci_data(9, 0, 8, text), 1);  // no NIC function 9
}

TEST(TrimTrailingBlanks, CutsWhiteSpaceAtTheEndOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"SIMDISK   ", "SIMDISK"}, Case{"  a b\t\r\n", "  a b"}, Case{"   ", ""}, Case{"", ""}}) {
    // The trim writes into its argument, so the literal is copied to a string that may be changed.
    std::string s = c.in;
    EXPECT_STREQ(NODA_trim_trailing_blanks(s.data()), c.out);
  }
  EXPECT_EQ(NODA_trim_trailing_blanks(nullptr), nullptr);
}

class RemovalTest : public DeviceTest {
  // The base fixture starts whatever lab this returns; the second adapter gets targets, which
  // gives the removal test a disk to find.
  simhw::Lab lab() override {
    simhw::LabBuilder b;
    simhw::cna::flashObjectAdapter(b, "k0", 1);
    b.convergedAdapter("v0", 1, true).targets(0, 1, 1);
    return b.build();
  }
};

// The return value is 1 whether or not the disk is found, so the log line is what tells the two
// cases apart.
TEST_F(RemovalTest, TheDiskOfALunIsFoundButLeftAlone) {
  // The blanks after the product name don't prevent the match, as the logged disk name shows.
  EXPECT_EQ(os_prepare_device_for_removal("KORVAT", "SIMDISK   "), 1);
  EXPECT_NE(logText().find("Found the lun for safe removal:KORVAT SIMDISK SCSI Disk Device"), std::string::npos);
  EXPECT_EQ(os_prepare_device_for_removal("OTHER", "DISK"), 1);
  EXPECT_EQ(logText().find("Found the lun for safe removal:OTHER"), std::string::npos);
}

}  // namespace
