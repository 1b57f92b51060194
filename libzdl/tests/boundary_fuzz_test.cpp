// The ZDL_ exports on bad caller input over the default lab: board numbers
// that name nothing, null pointers, records and buffers in heap blocks of
// exactly their stated size, lengths at and past their limits, random
// mailboxes, and calls after the release. Nothing may crash or touch memory
// it was not given, and a refused call never answers 0.
#include <random>
#include <vector>

#include "ZdlLab.h"
#include "testsupport/Blocks.h"

using kvttest::ExactBlock;
using namespace zdltest;

namespace {

class ZdlBoundary : public ZdlLab {
 protected:
  void SetUp() override {
    load(simhw::defaultLab());
    boards_ = scan();
    ASSERT_GT(boards_, 0u);
  }
  // Every board, then numbers that name none.
  std::vector<uint32_t> allBoards() const {
    std::vector<uint32_t> out;
    for (uint32_t b = 0; b < boards_; ++b) out.push_back(b);
    for (uint32_t b : {boards_, boards_ + 1, 255u, 256u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) out.push_back(b);
    return out;
  }
  bool known(uint32_t board) const { return board < boards_; }
  uint32_t boards_ = 0;
};

TEST_F(ZdlBoundary, FixedRecordsOfAnyBoard) {
  for (uint32_t board : allBoards()) {
    SCOPED_TRACE(board);
    ExactBlock attrs(sizeof(ZDL_HbaAdapterAttributes));
    const uint32_t a = ZDL_GetAdapterAttributes(board, attrs.as<ZDL_HbaAdapterAttributes>());
    if (!known(board)) {
      EXPECT_NE(a, 0u);
    }
    EXPECT_NE(ZDL_GetAdapterAttributes(board, nullptr), 0u);
    ExactBlock port(sizeof(ZDL_HbaPortAttributes));
    const int p = GetAdapterPortAttributes(board, 7, port.data());
    if (!known(board)) {
      EXPECT_NE(p, 0);
    }
    EXPECT_NE(GetAdapterPortAttributes(board, 0, nullptr), 0);
    for (uint8_t version : {0, 1, 2, 3, 4, 5, 6, 200, 255}) {
      ExactBlock info(sizeof(ZDL_DriverInfo), 0);
      info.as<ZDL_DriverInfo>()->version = version;
      const int d = ZDL_GetDrvInfo(board, info.as<ZDL_DriverInfo>());
      if (!known(board)) {
        EXPECT_NE(d, 0);
      }
      if (d == 0) {
        EXPECT_LE(info.as<ZDL_DriverInfo>()->version, 5);
      }
    }
    EXPECT_NE(ZDL_GetDrvInfo(board, nullptr), 0);
    ExactBlock gen(128), link(sizeof(ZDL_LinkInfo)), ids(sizeof(ZDL_PciIds));
    const int g = ZDL_GetGenInfo(board, gen.data());
    const int l = ZDL_GetLinkInfo(board, link.data());
    const int i = ZDL_GetPCIIds(board, ids.data());
    if (!known(board)) {
      EXPECT_NE(g, 0);
      EXPECT_NE(l, 0);
      EXPECT_NE(i, 0);
    }
    EXPECT_NE(ZDL_GetGenInfo(board, nullptr), 0);
    EXPECT_NE(ZDL_GetLinkInfo(board, nullptr), 0);
    EXPECT_NE(ZDL_GetPCIIds(board, nullptr), 0);
    const int type = KvtZdlQueryDriverType(board);
    if (!known(board)) {
      EXPECT_EQ(type, 1) << "the error value of the query";
    }
  }
}

TEST_F(ZdlBoundary, PciConfigReadsStayInsideTheCount) {
  for (uint32_t board : allBoards()) {
    for (uint32_t offset : {0u, 1u, 128u, 255u, 256u, 257u, 4095u, 4096u, 4097u, 0xFFFFFFFFu}) {
      for (uint32_t count : {0u, 1u, 3u, 4u, 64u, 255u, 256u, 257u, 4096u, 4097u, 0xFFFFFFFFu}) {
        // Counts past the limit are refused before anything is copied; give
        // them a small block so that a copy would be seen.
        ExactBlock out(count <= 4096 ? count : 16);
        const int status = ZDL_ReadPciCfg(board, out.data(), offset, count);
        if (!known(board) || count > 4096 || offset > 4096) {
          EXPECT_NE(status, 0) << offset << " " << count;
        }
      }
      EXPECT_NE(ZDL_ReadPciCfg(board, nullptr, offset, 4), 0);
    }
  }
}

TEST_F(ZdlBoundary, BoardTableFitsTheStatedCapacity) {
  for (uint32_t capacity : {0u, 1u, boards_ - 1, boards_, boards_ + 1, 256u}) {
    ExactBlock records(static_cast<size_t>(capacity) * sizeof(ZDL_BrdInfo));
    EXPECT_EQ(ZDL_InitDiagEnv(records.as<uint32_t>(), capacity), boards_);
  }
  EXPECT_EQ(ZDL_InitDiagEnv(nullptr, 0xFFFFFFFFu), boards_);
}

TEST_F(ZdlBoundary, LibraryVersionText) {
  ExactBlock text(17);
  EXPECT_EQ(ZDL_GetLibVer(text.as<char>()), text.as<char>());
  EXPECT_LT(strnlen(text.as<char>(), 17), 17u);
  EXPECT_EQ(ZDL_GetLibVer(nullptr), nullptr);
}

TEST_F(ZdlBoundary, DumpAndUpdateLengths) {
  for (uint32_t board : allBoards()) {
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 0xFFFFFFFFu}) {
      for (uint32_t length : {0u, 1u, 3u, 4u, 256u, 2999u, 3000u, 3001u, 0xFFFFFFFFu}) {
        ExactBlock buffer(length <= 3000 ? length : 16);
        uint32_t told = length;
        const int status = ZDL_IssueDumpMBox(board, type, 0, 0, 0, buffer.data(), &told);
        if (!known(board) || type < 1 || type > 4 || length == 0 || length > 3000) {
          EXPECT_NE(status, 0);
        }
        if (status == 0) {
          EXPECT_LE(told, length);
        }
      }
      uint32_t told = 64;
      EXPECT_NE(ZDL_IssueDumpMBox(board, type, 0, 0, 0, nullptr, &told), 0);
      EXPECT_NE(ZDL_IssueDumpMBox(board, type, 0, 0, 0, nullptr, nullptr), 0);
    }
    // The update reads exactly 'length' bytes of the caller's data; without
    // data any length is refused.
    for (uint32_t length : {0u, 1u, 4u, 64u, 3000u, 65535u}) {
      ExactBlock data(length, 0);
      uint32_t resp = 0;
      const int status = ZDL_IssueUpdateCfgMBox(board, 0, 0x7F00, data.data(), length, &resp);
      if (!known(board)) {
        EXPECT_NE(status, 0) << length;
      }
    }
    for (uint32_t length : {1u, 65536u, 0xFFFFFFFFu})
      EXPECT_NE(ZDL_IssueUpdateCfgMBox(board, 0, 0, nullptr, length, nullptr), 0);
  }
}

// Random mailboxes of exactly 256 bytes through the three mailbox calls.
// The address words are cleared or point at blocks of exactly the sizes
// the mailbox states; retries are few and without delay.
TEST_F(ZdlBoundary, RandomMailboxes) {
  std::mt19937 random(1234);
  const uint8_t commands[] = {0x00, 0x01, 0x05, 0x07, 0x09, 0x0E, 0x17, 0x1B, 0x27, 0x38, 0x3A, 0x9B, 0xC5, 0xFF};
  for (int i = 0; i < 1500; ++i) {
    const uint32_t board = allBoards()[random() % allBoards().size()];
    ExactBlock mailbox(256);
    for (size_t b = 0; b < 256; ++b) mailbox.data()[b] = static_cast<uint8_t>(random());
    mailbox.data()[1] = commands[random() % std::size(commands)];
    auto setWord = [&](unsigned w, uint32_t v) { std::memcpy(mailbox.data() + 4 * w, &v, 4); };
    const uint32_t xmit = random() % 5000, rcv = random() % 5000;
    ExactBlock tx(xmit), rx(rcv);
    setWord(2, xmit);
    setWord(5, rcv);
    uintptr_t txAddr = random() % 2 ? reinterpret_cast<uintptr_t>(tx.data()) : 0;
    uintptr_t rxAddr = random() % 2 ? reinterpret_cast<uintptr_t>(rx.data()) : 0;
    if (mailbox.data()[1] == 0x38) {  // the event log: word 3 the size, word 4 the address
      setWord(3, rcv);
      std::memcpy(mailbox.data() + 16, &rxAddr, sizeof rxAddr);
    } else {
      std::memcpy(mailbox.data() + 12, &txAddr, sizeof txAddr);
      std::memcpy(mailbox.data() + 24, &rxAddr, sizeof rxAddr);
    }
    const int32_t retry = static_cast<int32_t>(random() % 3) - 1;
    switch (random() % 3) {
      case 0:
        ZDL_IssueMboxWithRetry(board, mailbox.data(), random() % 300, random() % 300, retry, 0);
        break;
      case 1: {
        const uint32_t words = random() % 600;
        ExactBlock data(words * 4);
        ZDL_IssueMboxWithRetryEx(board, mailbox.data(), data.as<uint32_t>(), static_cast<uint8_t>(random()), words,
                                 words, retry, 0);
        break;
      }
      default: {
        // The V2 call reads inWLen words from the mailbox block itself.
        const uint32_t words = 64 + random() % 800;
        ExactBlock big(words * 4);
        std::memcpy(big.data(), mailbox.data(), 256);
        ZDL_IssueMboxWithRetryV2(board, big.data(), words, retry, 0);
        break;
      }
    }
  }
  for (uint32_t board : allBoards()) {
    EXPECT_NE(ZDL_IssueMboxWithRetry(board, nullptr, 64, 64, 1, 0), 0);
    EXPECT_NE(ZDL_IssueMboxWithRetryEx(board, nullptr, nullptr, 0, 0, 0, 1, 0), 0);
    EXPECT_NE(ZDL_IssueMboxWithRetryV2(board, nullptr, 64, 1, 0), 0);
    ExactBlock mailbox(256, 0);
    EXPECT_NE(ZDL_IssueMboxWithRetryV2(board, mailbox.data(), 63, 1, 0), 0);
  }
}

TEST_F(ZdlBoundary, CallsAfterTheReleaseAndRepeatedReleases) {
  EXPECT_EQ(ZDL_FreeDiagEnv(), 0u);
  EXPECT_EQ(ZDL_FreeDiagEnv(), 0u);
  for (uint32_t board : {0u, 1u, 0xFFFFFFFFu}) {
    ExactBlock gen(128), info(sizeof(ZDL_DriverInfo), 0), mailbox(256, 0);
    ZDL_GetGenInfo(board, gen.data());  // the scan's cached block may still be answered
    EXPECT_NE(ZDL_GetDrvInfo(board, info.as<ZDL_DriverInfo>()), 0);
    EXPECT_NE(ZDL_IssueMboxWithRetry(board, mailbox.data(), 64, 64, 1, 0), 0);
    EXPECT_NE(KvtZdlQueryDriverType(board), 0);
  }
  ZDL_InitDiagEnv(nullptr, 256);
}

}  // namespace
