#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AdapterFakes.h"
#include "access/ConfigRegions.h"
#include "access/Transceiver.h"

namespace {

using namespace kvtaccess;

using Page = std::vector<uint8_t>;

void PutText(Page& p, uint32_t at, const std::string& text) { std::memcpy(&p[at], text.data(), text.size()); }
void PutBe16(Page& p, uint32_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v >> 8);
  p[at + 1] = static_cast<uint8_t>(v);
}
uint16_t Host16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Pages in page order, as a module holds them.
Page SfpA0() {
  Page p(256, 0);
  p[0] = 0x03;
  p[1] = 0x04;
  p[2] = 0x07;
  p[10] = 0x55;
  PutText(p, 20, "KORVAT OPTICS   ");
  p[37] = 0x00;
  p[38] = 0x90;
  p[39] = 0xFA;
  PutText(p, 40, "KSFP-16G-SR     ");
  PutText(p, 56, "A1  ");
  PutBe16(p, 60, 850);
  PutText(p, 68, "SN0001234567    ");
  PutText(p, 84, "24010100");
  p[92] = 0x40;  // digital diagnostics implemented
  return p;
}

Page SfpA2() {
  Page p(256, 0);
  for (uint16_t i = 0; i < 20; ++i) PutBe16(p, 2 * i, static_cast<uint16_t>(0x100 + i));
  PutBe16(p, 96, 0xFF00);   // -1.0 C
  PutBe16(p, 98, 33000);    // 3.3 V
  PutBe16(p, 100, 3000);    // 6 mA
  PutBe16(p, 102, 5000);    // 0.5 mW
  PutBe16(p, 104, 2500);    // 0.25 mW
  PutText(p, 128, "LABEL VENDOR    ");
  p[144] = 1;
  p[145] = 2;
  p[146] = 3;
  PutText(p, 147, "LABEL-PN        ");
  PutText(p, 163, "B2  ");
  PutText(p, 167, "LABELSN         ");
  PutText(p, 183, "240202");
  return p;
}

Page QsfpA0() {
  Page p(256, 0);
  p[0] = kQsfpIdentifier;
  p[128] = kQsfpIdentifier;
  p[129] = 0x10;
  p[130] = 0x0C;
  PutBe16(p, 22, 0x1980);   // 25.5 C
  PutBe16(p, 26, 32000);
  PutBe16(p, 34, 4000);
  PutBe16(p, 42, 1000);
  PutText(p, 148, "KORVAT QSFP     ");
  PutText(p, 168, "KQSFP-100G      ");
  PutText(p, 184, "03");
  PutBe16(p, 186, 850 * 20);
  PutText(p, 196, "QSN000000000001 ");
  PutText(p, 212, "23121500");
  p[220] = 0x08;
  return p;
}

// What a region dump returns: each 32-bit word byte-reversed.
Page AsDumped(Page p) {
  for (size_t i = 0; i < p.size(); i += 4) std::reverse(p.begin() + i, p.begin() + i + 4);
  return p;
}

struct Decoded {
  int status;
  TransceiverInfo info;
  Page a0, a2;
};

Decoded Decode(TransceiverPath path, Page a0, bool haveA0, Page a2, bool haveA2) {
  Decoded d{};
  std::memset(&d.info, 0xCC, sizeof d.info);  // untouched fields stay 0xCC
  d.info.IdValid = d.info.DiagValid = d.info.VendorTextValid = 0;
  d.a0.assign(256, 0xEE);
  d.a2.assign(256, 0xEE);
  d.status = DecodeTransceiverPages(path, a0.data(), haveA0, a2.data(), haveA2, d.a0.data(), d.a2.data(), &d.info);
  return d;
}

bool Untouched(const void* field, size_t size) {
  const auto* b = static_cast<const uint8_t*>(field);
  return std::all_of(b, b + size, [](uint8_t c) { return c == 0xCC; });
}

TEST(TransceiverDecode, SfpPagesFromARegionDump) {
  for (TransceiverPath path : {TransceiverPath::Other, TransceiverPath::Fc16Or32}) {
    Decoded d = Decode(path, AsDumped(SfpA0()), true, AsDumped(SfpA2()), true);
    ASSERT_EQ(0, d.status);
    const TransceiverInfo& i = d.info;
    EXPECT_EQ(1, i.IdValid);
    EXPECT_EQ(1, i.DiagValid);
    EXPECT_EQ(1, i.VendorTextValid);
    EXPECT_EQ(0, i.IsQsfp);
    EXPECT_EQ(0x03, i.Identifier);
    EXPECT_EQ(0x04, i.ExtIdentifier);
    EXPECT_EQ(0x07, i.Connector);
    EXPECT_EQ(0x55, i.FcSpeedCode);
    EXPECT_EQ(850, i.Wavelength);
    EXPECT_FLOAT_EQ(-1.0f, i.Temperature);
    EXPECT_FLOAT_EQ(3.3f, i.Vcc);
    EXPECT_FLOAT_EQ(6.0f, i.TxBiasCurrent);
    EXPECT_FLOAT_EQ(0.5f, i.TxPower);
    EXPECT_FLOAT_EQ(0.25f, i.RxPower);
    EXPECT_STREQ("KORVAT OPTICS   ", i.VendorName);
    EXPECT_STREQ("KSFP-16G-SR     ", i.VendorPN);
    EXPECT_STREQ("A1  ", i.VendorRev);
    EXPECT_STREQ("SN0001234567    ", i.VendorSN);
    EXPECT_STREQ("24010100", i.DateCode);
    EXPECT_EQ(0x90, i.VendorOui[1]);
    // The caller's pages are in page order with the numbers in host order.
    EXPECT_EQ('K', d.a0[20]);
    EXPECT_EQ(850, Host16(&d.a0[60]));
    EXPECT_EQ(0x100, Host16(&d.a2[0]));
    EXPECT_EQ(0x113, Host16(&d.a2[38]));
    EXPECT_EQ(0xFF00, Host16(&d.a2[96]));
    EXPECT_EQ('L', d.a2[128]);
  }
}

TEST(TransceiverDecode, QsfpModuleReadsItsOwnFieldsAndLeavesTheSfpOnes) {
  Decoded d = Decode(TransceiverPath::Converged, QsfpA0(), true, Page(256, 0), true);
  ASSERT_EQ(0, d.status);
  const TransceiverInfo& i = d.info;
  EXPECT_EQ(1, i.IsQsfp);
  EXPECT_EQ(1, i.IdValid);
  EXPECT_EQ(1, i.DiagValid);
  EXPECT_EQ(kQsfpIdentifier, i.Identifier);
  EXPECT_EQ(850, i.Wavelength);
  EXPECT_FLOAT_EQ(25.5f, i.Temperature);
  EXPECT_FLOAT_EQ(3.2f, i.Vcc);
  EXPECT_FLOAT_EQ(2.0f, i.TxBiasCurrent);
  EXPECT_FLOAT_EQ(0.4f, i.RxPower);
  EXPECT_TRUE(Untouched(&i.TxPower, sizeof i.TxPower));
  EXPECT_TRUE(Untouched(&i.FcSpeedCode, 1));
  EXPECT_STREQ("03", i.VendorRev);
  EXPECT_STREQ("23121500", i.DateCode);
  EXPECT_STREQ("KQSFP-100G      ", i.VendorPN);
}

TEST(TransceiverDecode, QsfpFromARegionDumpIsRecognisedInPageOrder) {
  Decoded d = Decode(TransceiverPath::Fc16Or32, AsDumped(QsfpA0()), true, Page(256, 0), false);
  EXPECT_EQ(1, d.info.IsQsfp);
  EXPECT_EQ(850, d.info.Wavelength);
  EXPECT_STREQ("03", d.info.VendorRev);
}

TEST(TransceiverDecode, OneGarbledTextFieldIsToleratedTwoAreNot) {
  Page one = SfpA0();
  one[45] = 0x01;
  Decoded d = Decode(TransceiverPath::OlderFcoeChip, one, true, SfpA2(), true);
  EXPECT_EQ(1, d.info.IdValid);
  Page two = one;
  two[70] = 0xFF;
  d = Decode(TransceiverPath::OlderFcoeChip, two, true, SfpA2(), true);
  EXPECT_EQ(0, d.info.IdValid);
  EXPECT_EQ(Page(256, 0xEE), d.a0) << "an implausible page is not handed out";
  EXPECT_EQ(1, d.info.VendorTextValid);
  EXPECT_STREQ("LABEL VENDOR    ", d.info.VendorName) << "texts then come from the A2h page";
}

TEST(TransceiverDecode, WithoutTheIdentityPageTextsComeFromTheDiagnosticsPage) {
  Decoded d = Decode(TransceiverPath::OlderFcoeChip, Page(256, 0), false, SfpA2(), true);
  ASSERT_EQ(0, d.status);
  EXPECT_EQ(0, d.info.IdValid);
  EXPECT_EQ(1, d.info.DiagValid);
  EXPECT_FLOAT_EQ(-1.0f, d.info.Temperature);
  EXPECT_EQ(1, d.info.VendorTextValid);
  EXPECT_STREQ("240202", d.info.DateCode);
  EXPECT_STREQ("B2  ", d.info.VendorRev);
  EXPECT_EQ(3, d.info.VendorOui[2]);
  Page unlabeled = SfpA2();
  unlabeled[130] = 0x02;
  d = Decode(TransceiverPath::OlderFcoeChip, Page(256, 0), false, unlabeled, true);
  EXPECT_EQ(0, d.status);
  EXPECT_EQ(0, d.info.VendorTextValid);
  EXPECT_TRUE(Untouched(d.info.VendorName, sizeof d.info.VendorName));
}

TEST(TransceiverDecode, NoPageGivesOne) {
  EXPECT_EQ(1, Decode(TransceiverPath::Other, Page(256, 0), false, Page(256, 0), false).status);
}

// The read paths by board kind.
class TransceiverRead : public ::testing::Test {
 protected:
  accesstest::FakeZdl zdl;
  void ServeDumps(bool a2Works) {
    zdl.ex = [a2Works](uint8_t* mb, uint32_t* data, uint32_t, uint32_t outLen) {
      const uint32_t page = accesstest::Le32(mb + 8) & 0xFFFF;
      if (page == kTransceiverPageA2 && !a2Works) return 1;
      const Page p = AsDumped(page == kTransceiverPageA0 ? SfpA0() : SfpA2());
      std::memcpy(data, p.data(), 4 * outLen);
      accesstest::PutLe32(mb + 16, 4 * outLen);
      return 0;
    };
  }
};

TEST_F(TransceiverRead, OlderBoardsReadBothPagesByDump) {
  accesstest::FakeCore core{{accesstest::Board(accesstest::kOlderFcDevice, 0xF100)}};
  ServeDumps(false);
  uint8_t a0[256], a2[256];
  std::memset(a2, 0x5A, sizeof a2);
  TransceiverInfo info{};
  EXPECT_EQ(0, ReadTransceiverData(0, a0, a2, &info));
  ASSERT_EQ(2u, zdl.calls.size());
  EXPECT_EQ(kRegionDumpTransceiver, zdl.calls[0].word(1) & 0xF);
  EXPECT_EQ(kTransceiverPageA2, zdl.calls[1].word(2));
  EXPECT_EQ(1, info.IdValid);
  EXPECT_EQ(0, info.DiagValid);
  EXPECT_EQ(0x5A, a2[0]) << "the unread page is left as it was";
}

TEST_F(TransceiverRead, ConvergedAndOlderFcoeBoardsAskTheirLayers) {
  int cna = 0, ostrel = 0;
  UpperServices upper;
  upper.readCnaTransceiverData = [&](uint32_t, uint8_t* a0, uint8_t* a2) {
    ++cna;
    Page p = QsfpA0();
    std::memcpy(a0, p.data(), 256);
    std::memset(a2, 0, 256);
    return 0;
  };
  upper.getOstrelSfpData = [&](uint32_t, uint8_t*, uint8_t*) {
    ++ostrel;
    return 1;
  };
  {
    accesstest::FakeCore core{{accesstest::Board(accesstest::kCnaDevice, 0x0710), accesstest::Board(0xFE05, 0xFE05)}};
    InstallUpperServices(upper);
    uint8_t a0[256], a2[256];
    TransceiverInfo info{};
    EXPECT_EQ(0, ReadTransceiverData(0, a0, a2, &info));
    EXPECT_EQ(1, info.IsQsfp);
    EXPECT_EQ(1, ReadTransceiverData(1, a0, a2, &info));
  }
  EXPECT_EQ(1, cna);
  EXPECT_EQ(1, ostrel);
  EXPECT_TRUE(zdl.calls.empty());
}

}  // namespace
