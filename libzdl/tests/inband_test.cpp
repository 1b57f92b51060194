// The in-band management transport on the simulated drivers: a board of
// this process registers for CT requests, another board sends to its port
// by WWN, the callback answers through the library. Waits run on a manual
// fake clock: only the test moves it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "ZdlLab.h"
#include "plat/clock.h"
#include "plat/root.h"
#include "simhw/Fabric.h"

using namespace zdltest;
using simhw::faults::Step;

namespace {

// These codes select entries in the simulated drivers' request log, so the tests can check what
// really went to the driver besides the library's results; kRegister also names the control that
// the fault script makes fail.
constexpr uint32_t kRegister = 0x800001AC;
constexpr uint32_t kSendCommand = 0x800001B0;
constexpr uint32_t kRecvNotification = 0x800001C0;
constexpr uint32_t kCancelReceive = 0x800001CC;
constexpr uint8_t kGsManagement = 0xFA;

// A management block: the 16-byte CT header (GS type at byte 4), then the
// payload.
std::vector<uint8_t> block(uint8_t gsType, const std::vector<uint8_t>& payload) {
  // Only the fifth byte varies. The log test looks for these 16 bytes as literal hex, with 04 in
  // that place, so a change here has to be made there too.
  const uint8_t header[16] = {1, 0, 0, 0, gsType, 0x01, 0, 0, 0x80, 0x02, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> b(sizeof header + payload.size());
  std::copy(header, header + sizeof header, b.begin());
  std::copy(payload.begin(), payload.end(), b.begin() + sizeof header);
  return b;
}

// Waits for other threads by looking again, never by sleeping.
template <class Pred>
bool eventually(Pred pred) {
  // The limit runs on the real steady clock because the fake clock stands still until a test
  // advances it. A condition that never comes true gives false after 20 seconds instead of hanging
  // the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// The server side: what the callback received; it answers when 'reply' is
// set.
struct Server {
  struct Received {
    uint32_t adapter, gsType, tag;
    std::vector<uint8_t> data;
  };
  // Guards the fields below, which the callback touches on other threads. Tests may fill reply
  // without it because they do so before sending anything; to read replyResults they must take it
  // themselves.
  std::mutex mu;
  std::vector<Received> got;
  std::vector<uint8_t> reply;
  std::vector<int> replyResults;

  // Runs with the Server that was passed as context at registration, so that object has to outlive
  // the registration.
  static void callback(uint32_t adapter, uint32_t gsType, void* data, uint32_t length, uint32_t tag, void* context) {
    auto* s = static_cast<Server*>(context);
    std::vector<uint8_t> reply;
    {
      // The lock covers only the bookkeeping and is dropped before the response call, so count()
      // and at() stay usable while the library is sending. The request bytes are copied so that
      // tests can read them after the callback has returned.
      std::lock_guard<std::mutex> lock(s->mu);
      const auto* bytes = static_cast<const uint8_t*>(data);
      s->got.push_back({adapter, gsType, tag, std::vector<uint8_t>(bytes, bytes + length)});
      reply = s->reply;
    }
    // With no reply set, the request stays open, and a test can answer it later with the recorded
    // tag or let it time out.
    if (reply.empty()) return;
    const int result = KvtZdlSendMgmtResponse(adapter, reply.data(), static_cast<uint32_t>(reply.size()), tag);
    // This is recorded after the response has gone out, so the sender may already have returned;
    // tests poll for it.
    std::lock_guard<std::mutex> lock(s->mu);
    s->replyResults.push_back(result);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu);
    return got.size();
  }
  Received at(size_t i) {
    std::lock_guard<std::mutex> lock(mu);
    return got.at(i);
  }
};

struct Sent {
  // 99 is a result no test expects, so a send that never finished cannot pass for a success.
  int result = 99;
  std::vector<uint8_t> response;
};

}  // namespace

// Board 0 serves, board 1 sends, board 2 is a port-driver board.
class InBand : public ZdlLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 2);
    b.fcAdapter("fc1", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
    load(b.build());
    ASSERT_EQ(scan(), 3u);
    server_ = labFunction(lab_, scsiPortOf(0))->fc.wwpn;
    // The request counts in the tests start here, leaving out what the scan sent.
    simhw::clearRequestLog();
    // Installed after the scan, since from here on a wait on the clock ends only when a test
    // advances it.
    scopedClock_ = std::make_unique<plat::ScopedClock>(clock_);
  }
  void TearDown() override {
    // A sender left waiting by a failed expectation times out.
    clock_.advance(600000);
    // Joining has to follow the advance above: with the clock standing still, a sender waiting for
    // an answer would block the join forever. The 600 seconds exceed the longest time-out used,
    // the default of 30.
    joinSenders();
    ZdlLab::TearDown();  // the release joins what is still registered
    // The fake clock stays in place until the release has joined the receive threads, which wait
    // on it.
    scopedClock_.reset();
    zdl::setTraceConfig({});
  }
  Sent send(const std::vector<uint8_t>& request, uint32_t capacity, uint32_t timeout = 0,
            const simhw::Wwn* remote = nullptr) {
    Sent s;
    // The filler differs from the 0x5A of the scripted answers, so a byte the library did not
    // write is not mistaken for data.
    s.response.assign(capacity, 0xEE);
    // Goes in as the capacity and comes back as the number of response bytes: a 100-byte answer
    // into a capacity of 50 returns 50, a failed request 0.
    uint32_t length = capacity;
    s.result = KvtZdlSendMgmtCommand(1, (remote ? *remote : server_).data(), request.data(),
                                     static_cast<uint32_t>(request.size()), s.response.data(), &length, timeout);
    s.response.resize(length);
    return s;
  }
  void* registerFor(uint16_t gsType, uint32_t* status) {
    return KvtZdlRegisterForCTEvents(0, gsType, &Server::callback, &serverState_, status);
  }
  std::filesystem::path traceToLog() {
    const auto folder = plat::rootPath("zdl-inband");
    std::filesystem::create_directories(folder);
    const auto log = folder / "LIBZDL.LOG";
    // Removing an earlier log makes the line counts start at zero.
    std::filesystem::remove(log);
    zdl::setTraceConfig({true, false, log});
    return log;
  }
  static size_t linesWith(const std::filesystem::path& log, const std::string& text) {
    std::ifstream in(log);
    std::string line;
    // Counts lines, not occurrences. A log that does not exist yet gives 0, so this can be polled
    // before the first line is written.
    size_t n = 0;
    while (std::getline(in, line)) n += line.find(text) != std::string::npos;
    return n;
  }
  static std::string contents(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // May be called twice: a test joins in its body, and TearDown then finds nothing joinable.
  void joinSenders() {
    for (auto& t : senders_)
      if (t.joinable()) t.join();
  }
  size_t notifications() { return simhw::requestsWithCode(kRecvNotification).size(); }
  // Whether a thread is blocked in a wait on the clock that ends at 'tick'.
  bool waitsUntil(uint64_t tick) const {
    // Looks for the exact end tick. Seeing it proves that the thread is already waiting; if the
    // clock moved earlier, the wait would begin late and end later than the test reckons.
    const std::vector<uint64_t> ends = clock_.waitDeadlines();
    return std::find(ends.begin(), ends.end(), tick) != ends.end();
  }

  // Declared before scopedClock_, so it is destroyed after it.
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  std::unique_ptr<plat::ScopedClock> scopedClock_;
  Server serverState_;
  simhw::Wwn server_{};
  std::vector<std::thread> senders_;
};

TEST_F(InBand, RequestByWwnReachesTheRegistrationAndItsResponseComesBack) {
  serverState_.reply = block(kGsManagement, {0xA1, 0xA2, 0xA3});
  uint32_t status = 99;
  void* handle = registerFor(kGsManagement, &status);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(status, 0u);
  const auto request = block(kGsManagement, {0x11, 0x22});
  const Sent s = send(request, 64);
  ASSERT_EQ(s.result, 0);
  EXPECT_EQ(s.response, serverState_.reply);
  ASSERT_EQ(serverState_.count(), 1u);
  const Server::Received r = serverState_.at(0);
  EXPECT_EQ(r.adapter, 0u);
  EXPECT_EQ(r.gsType, kGsManagement);
  EXPECT_EQ(r.data, request);
  // The sender can have its response before the callback has stored its own result, hence the
  // polling.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(serverState_.mu);
    return serverState_.replyResults == std::vector<int>{0};
  }));
  const auto sent = simhw::requestsWithCode(kSendCommand);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("timeout", 0u), 30u) << "a time-out of 0 goes out as 30 seconds";
  EXPECT_EQ(sent[0].fields.value("answer", ""), "registration");
  // Here the request is 16 + 2 = 18 bytes, so 131142 are expected; the caller's capacity of 64
  // does not enter.
  EXPECT_EQ(sent[0].inSize, request.size() + 131124);

  EXPECT_EQ(KvtZdlUnregisterForCTEvents(0, handle), 0);
  EXPECT_EQ(zdl::boardTable()->workers[0].count(), 0u) << "the receive thread has left";
  EXPECT_EQ(simhw::requestsWithCode(kCancelReceive).size(), 1u);
  // The handle was used up by the first call, so the second finds no registration and returns 4.
  EXPECT_EQ(KvtZdlUnregisterForCTEvents(0, handle), 4);
  EXPECT_EQ(send(request, 64).result, 254) << "nobody registered: not available";
  EXPECT_EQ(ZDL_FreeDiagEnv(), 0u);
}

TEST_F(InBand, RegistrationsThatAreRefused) {
  uint32_t status = 0;
  // The boards are 0 to 2, so board 7 is refused with status 7.
  EXPECT_EQ(KvtZdlRegisterForCTEvents(7, kGsManagement, &Server::callback, &serverState_, &status), nullptr);
  EXPECT_EQ(status, 7u);
  ASSERT_NE(registerFor(0x20, &status), nullptr);
  EXPECT_EQ(registerFor(0xFFFF, &status), nullptr);
  EXPECT_EQ(status, 251u) << "the wildcard while a registration exists";
  EXPECT_EQ(registerFor(0x20, &status), nullptr);
  EXPECT_EQ(status, 251u) << "the same GS type twice";
  // Seven more types, 0x21 to 0x27, fill the board up to eight registrations together with 0x20.
  for (uint16_t gs = 0x21; gs < 0x28; ++gs) ASSERT_NE(registerFor(gs, &status), nullptr) << gs;
  EXPECT_EQ(registerFor(0x28, &status), nullptr);
  EXPECT_EQ(status, 251u) << "a ninth registration";
  // Of the twelve attempts only the eight accepted ones reached the driver; the library turned
  // down the rest itself.
  EXPECT_EQ(simhw::requestsWithCode(kRegister).size(), 8u);
  EXPECT_EQ(ZDL_FreeDiagEnv(), 1u) << "refused while registered";
}

TEST_F(InBand, WildcardTakesEveryGsTypeAndExcludesOtherRegistrations) {
  serverState_.reply = block(0x04, {0x01});
  uint32_t status = 0;
  void* handle = registerFor(0xFFFF, &status);
  // The wildcard's handle is the board's adapter entry itself. It is unregistered below with a
  // null handle.
  ASSERT_EQ(handle, static_cast<void*>(zdl::boardTable()->adapters[0]));
  EXPECT_EQ(registerFor(0x30, &status), nullptr);
  EXPECT_EQ(status, 251u);
  const Sent s = send(block(0x04, {0x77}), 32);
  ASSERT_EQ(s.result, 0);
  // The callback is given the type that was registered, 0xFFFF, and not the 0x04 in the request's
  // header.
  EXPECT_EQ(serverState_.at(0).gsType, 0xFFFFu);
  EXPECT_EQ(KvtZdlUnregisterForCTEvents(0, nullptr), 0);
  EXPECT_NE(registerFor(0x30, &status), nullptr) << "the wildcard has gone";
}

TEST_F(InBand, ResponsesForAnUnknownGsTypeOrTag) {
  uint32_t status = 0;
  void* handle = registerFor(kGsManagement, &status);
  ASSERT_NE(handle, nullptr);
  // A send blocks until it is answered, so it needs its own thread. No reply is set and the clock
  // stands still, so the exchange stays open for the checks below.
  senders_.emplace_back([this] { send(block(kGsManagement, {1}), 16); });
  ASSERT_TRUE(eventually([&] { return serverState_.count() == 1; }));
  const uint32_t tag = serverState_.at(0).tag;
  const auto other = block(0x21, {0});
  const auto reply = block(kGsManagement, {0});
  // The GS type in the response's header is matched to a registration first: 0x21 has none and
  // gives 4. A registered type with an unknown tag gives 250. Neither failure closes the exchange,
  // so the right tag still succeeds afterwards, and only once.
  EXPECT_EQ(KvtZdlSendMgmtResponse(0, other.data(), static_cast<uint32_t>(other.size()), tag), 4);
  EXPECT_EQ(KvtZdlSendMgmtResponse(0, reply.data(), static_cast<uint32_t>(reply.size()), tag + 100), 250);
  EXPECT_EQ(KvtZdlSendMgmtResponse(0, reply.data(), static_cast<uint32_t>(reply.size()), tag), 0);
  EXPECT_EQ(KvtZdlSendMgmtResponse(0, reply.data(), static_cast<uint32_t>(reply.size()), tag), 250) << "answered";
  EXPECT_EQ(KvtZdlSendMgmtResponse(9, reply.data(), static_cast<uint32_t>(reply.size()), tag), 7);
  joinSenders();
  EXPECT_EQ(KvtZdlUnregisterForCTEvents(0, handle), 0);
}

// ---- the sender's results from the driver's answers ----

struct AnswerRow {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  simhw::fabric::ScriptedAnswer answer;
  uint32_t capacity;
  int result;
  size_t length;
};

class DriverAnswers : public InBand, public ::testing::WithParamInterface<AnswerRow> {};

TEST_P(DriverAnswers, ReturnCodeBecomesTheResult) {
  const simhw::Wwn remote{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x77, 0x00, 0x01};  // a port of another host
  // The script supplies the answer for this port name, so no registration is needed.
  simhw::fabric::scriptInBandAnswers(remote, {GetParam().answer});
  const Sent s = send(block(kGsManagement, {}), GetParam().capacity, 5, &remote);
  EXPECT_EQ(s.result, GetParam().result);
  EXPECT_EQ(s.response.size(), GetParam().length);
  // Failed requests return an empty response, which has no first byte to read.
  if (GetParam().length > 0) {
    EXPECT_EQ(s.response[0], 0x5A);
  }
  EXPECT_EQ(simhw::requestsWithCode(kSendCommand).at(0).fields.value("answer", ""), "script");
}

simhw::fabric::ScriptedAnswer bytes(size_t n, std::optional<int32_t> rc = std::nullopt) {
  return {std::vector<uint8_t>(n, 0x5A), rc};
}

// The length is the smallest of answer, capacity and the 131072-byte response area. Codes 0 and -1
// both become 254, -3 becomes 249, -5 becomes 255, and another code such as -2 becomes -1.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverAnswers,
    ::testing::Values(AnswerRow{"Response", bytes(40), 64, 0, 40},
                      AnswerRow{"LongerThanTheCapacityIsCut", bytes(100), 50, 0, 50},
                      // the driver says more than its response area holds
                      AnswerRow{"BoundByTheResponseArea", bytes(140000), 150000, 0, 131072},
                      AnswerRow{"TimeOut", bytes(0, 0), 64, 254, 0}, AnswerRow{"NotAvailable", bytes(0, -1), 64, 254, 0},
                      AnswerRow{"InvalidRequest", bytes(0, -3), 64, 249, 0},
                      AnswerRow{"DataOverrun", bytes(0, -5), 64, 255, 0}, AnswerRow{"Unknown", bytes(0, -2), 64, -1, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(InBand, UnansweredRequestTimesOutOnTheClock) {
  uint32_t status = 0;
  ASSERT_NE(registerFor(kGsManagement, &status), nullptr);
  auto s = std::make_shared<Sent>();  // outlives the test body if it ends early
  senders_.emplace_back([this, s] { *s = send(block(kGsManagement, {1}), 16, 10); });
  // The request must have arrived before the clock moves, or the time-out could start after the
  // advance and never end.
  ASSERT_TRUE(eventually([&] { return serverState_.count() == 1; }));
  // The time-out of 10 is in seconds, so 10000 ms just reaches it.
  clock_.advance(10000);
  joinSenders();
  EXPECT_EQ(s->result, 254);
  const auto reply = block(kGsManagement, {0});
  // The result is -1 and not 250: the library still accepts the tag, and the driver is the one
  // that refuses.
  EXPECT_EQ(KvtZdlSendMgmtResponse(0, reply.data(), static_cast<uint32_t>(reply.size()), serverState_.at(0).tag), -1)
      << "the driver has dropped the exchange";
}

// ---- the receive thread ----

TEST_F(InBand, EightUnansweredRequestsMakeTheThreadWaitInTurnsUntilAResponse) {
  const auto log = traceToLog();
  const std::string waitLine = "NO more FreeQueue, Waiting for Responses";
  uint32_t status = 0;
  void* handle = registerFor(kGsManagement, &status);
  ASSERT_NE(handle, nullptr);
  // Each sender writes its own element, so no lock is needed; the results are read only after the
  // join.
  auto results = std::make_shared<std::vector<Sent>>(8);
  for (size_t i = 0; i < 8; ++i)
    senders_.emplace_back([this, results, i] { (*results)[i] = send(block(kGsManagement, {uint8_t(i)}), 32); });
  ASSERT_TRUE(eventually([&] { return serverState_.count() == 8; }));
  ASSERT_TRUE(eventually([&] { return linesWith(log, waitLine) == 1; }));
  const size_t pended = notifications();
  // One notification for each request held, and none pended for a ninth.
  EXPECT_EQ(pended, 8u);
  // Each turn is a wait of 3000 ms on the clock, begun after its line: a
  // millisecond short of its end the thread still waits, at its end it
  // writes the next turn's line.
  for (size_t turn = 1; turn <= 2; ++turn) {
    // The clock has not moved since the line was written, so the wait must end exactly 3000 ms
    // from now.
    const uint64_t end = clock_.tickMs() + 3000;
    ASSERT_TRUE(eventually([&] { return waitsUntil(end); })) << turn;
    clock_.advance(2999);
    EXPECT_EQ(linesWith(log, waitLine), turn);
    clock_.advance(1);
    ASSERT_TRUE(eventually([&] { return linesWith(log, waitLine) == turn + 1; })) << turn;
  }
  // The line that began the first wait plus one for each of the two turns.
  ASSERT_EQ(linesWith(log, waitLine), 3u);

  const auto reply = block(kGsManagement, {0xEE});
  // Which sender's request came first is not fixed, so the same reply serves them all.
  ASSERT_EQ(KvtZdlSendMgmtResponse(0, reply.data(), static_cast<uint32_t>(reply.size()), serverState_.at(0).tag), 0);
  // Without the clock moving, the thread pends a notification again.
  ASSERT_TRUE(eventually([&] { return notifications() == pended + 1; }));
  // No fourth line: the response woke the thread, not the end of a turn.
  EXPECT_EQ(linesWith(log, waitLine), 3u);
  for (size_t i = 1; i < 8; ++i)
    ASSERT_EQ(KvtZdlSendMgmtResponse(0, reply.data(), static_cast<uint32_t>(reply.size()), serverState_.at(i).tag), 0);
  joinSenders();
  for (const Sent& s : *results) EXPECT_EQ(s.result, 0);
  EXPECT_EQ(KvtZdlUnregisterForCTEvents(0, handle), 0);
}

TEST_F(InBand, PartialWildcardRegistrationUnregistersCleanlyAndTheReleaseGoesOn) {
  // A wildcard makes several driver registrations; here the fourth one fails.
  simhw::faults::onControl(mgmtName(scsiPortOf(0)), kRegister,
                           {Step::ok(), Step::ok(), Step::ok(), Step::fail(plat::err::kGenFailure)});
  uint32_t status = 0;
  EXPECT_EQ(registerFor(0xFFFF, &status), nullptr);
  EXPECT_EQ(status, 1u) << "refused without a driver status";
  EXPECT_EQ(zdl::boardTable()->workers[0].count(), 3u) << "the first three stay registered";
  serverState_.reply = block(0x10, {});
  EXPECT_EQ(send(block(0x10, {}), 16).result, 0);
  // The failed call returned no handle, yet a null handle still removes the three registrations
  // left behind. Without this step they would keep the release below from returning 0.
  EXPECT_EQ(KvtZdlUnregisterForCTEvents(0, nullptr), 0);
  EXPECT_EQ(zdl::boardTable()->workers[0].count(), 0u);
  EXPECT_EQ(KvtZdlUnregisterForCTEvents(0, nullptr), 4);
  EXPECT_EQ(ZDL_FreeDiagEnv(), 0u);
}

TEST_F(InBand, ReleaseWithRegistrationsJoinsTheirThreads) {
  uint32_t status = 0;
  ASSERT_NE(registerFor(kGsManagement, &status), nullptr);
  ASSERT_NE(KvtZdlRegisterForCTEvents(1, 0x22, &Server::callback, &serverState_, &status), nullptr);
  // Unlike ZDL_FreeDiagEnv, which refuses while something is registered, this call goes through
  // with registrations on two boards.
  zdl::LibZDLFreeLibrary();
  EXPECT_EQ(zdl::boardTable(), nullptr);
}

TEST_F(InBand, OnlyTheCtHeaderOfARequestReachesTheLog) {
  const auto log = traceToLog();
  const std::string secret = "user=admin;pass=Secret#1";
  std::vector<uint8_t> payload(secret.begin(), secret.end());
  // The payload is 24 bytes of text and 16 of 0xC3, so a full dump would show the text from row
  // [0010] and a run of C3 in row [0020].
  payload.insert(payload.end(), 16, 0xC3);
  const simhw::Wwn remote{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x77, 0x00, 0x02};
  send(block(0x04, payload), 16, 1, &remote);
  const std::string text = contents(log);
  // Finding the header proves that a dump was written; without it, the absence checks below would
  // also pass on an empty log.
  EXPECT_NE(text.find("[0000]  01 00 00 00 04 01 00 00 80 02 00 00 00 00 00 00 \n"), std::string::npos) << text;
  EXPECT_EQ(text.find("C3 C3"), std::string::npos);
  EXPECT_EQ(text.find("75 73 65 72"), std::string::npos);  // "user"
  EXPECT_EQ(text.find("Secret"), std::string::npos);
}

TEST_F(InBand, DriverTypeOfEachBoard) {
  EXPECT_EQ(KvtZdlQueryDriverType(0), 2);
  EXPECT_EQ(KvtZdlQueryDriverType(2), 0) << "the port driver's board";
  // Index 3 is the first one past the boards and has a result of its own, unlike the empty slot
  // below, which gives -1.
  EXPECT_EQ(KvtZdlQueryDriverType(3), 1) << "the board count";
  zdl::ZdlAdapter* kept = zdl::boardTable()->adapters[1];
  zdl::boardTable()->adapters[1] = nullptr;
  EXPECT_EQ(KvtZdlQueryDriverType(1), -1);
  // The entry goes back so that the release in TearDown finds the adapter. The check above is an
  // EXPECT, so this line is reached even when it fails.
  zdl::boardTable()->adapters[1] = kept;
}
