// The dump, flash load list and D_Port wrappers over CIM: the host-wide
// dump wrappers' first port and attempts, the load list's provider gate
// and slots, and the D_Port job and completion record into the results
// record.
#include "CimManualClock.h"
#include "CimWrapperTest.h"

using namespace cimtest;
using namespace cim;
using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMProperty;
using kvtcim::CIMValue;

namespace maintwrapperstest {
namespace {

// A caller's file list of 'slots' names.
struct DumpNames {
  // The vector gives 8 bytes ahead of the names and RM_DUMP_NAME_BYTES for each slot, all zero.
  // Count goes in as the caller's capacity, so for two slots it is 2 before the call and whatever
  // the wrapper wrote after it. The pointer from list() aims into this vector and is good only
  // while the struct lives.
  explicit DumpNames(uint32_t slots) : bytes(8 + size_t{RM_DUMP_NAME_BYTES} * slots, 0) { list()->Count = slots; }
  RM_DumpFileList* list() { return reinterpret_cast<RM_DumpFileList*>(bytes.data()); }
  std::vector<uint8_t> bytes;
};

// A host without the ports of these classes and what names them.
json withoutPorts(json fixture, const std::vector<std::string>& classes) {
  // An instance without a class reads as an empty text here, which matches none of the class names
  // passed in.
  auto removed = [&](const json& i) {
    return std::find(classes.begin(), classes.end(), i.value("class", "")) != classes.end();
  };
  // The ids are gathered before anything is removed, because the removal would take them away. The
  // closing quote is part of the search text, so "#port1" does not match inside "#port10".
  std::vector<std::string> refs;
  for (const json& i : fixture["instances"])
    if (removed(i) && i.contains("id")) refs.push_back("\"#" + i["id"].get<std::string>() + "\"");
  // An instance goes if its class is listed or if its text names a removed one. This is one pass:
  // an instance that refers only to one dropped for its reference stays. The fixture is a copy, so
  // the caller's host is unchanged.
  removeInstances(fixture, [&](const json& i) {
    const std::string text = i.dump();
    return removed(i) ||
           std::any_of(refs.begin(), refs.end(), [&](const std::string& r) { return text.find(r) != std::string::npos; });
  });
  return fixture;
}

TEST(CimDumpWrappers, HostWideOnesTakeTheFirstPortForAZeroWwn) {
  const HBA_WWN zero{};
  json fc = baseHost(cimsim::BaseHost::Fc);
  // The count of 4 tells the FC row from the Ethernet-only row, which keeps its fixture's own
  // count and expects 10.
  instanceWith(fc, "REDIVU_DumpData", "InstanceID", "REDIVU:DumpData")["properties"]["RetentionCount"] =
      {{"uint32", 4}};
  struct Row {
    const char* what;
    json fixture;
    uint32_t retention;
    const char* directory;  // the first port's adapter's
  };
  const json ethernetOnly = withoutPorts(baseHost(cimsim::BaseHost::Converged), {"VIVOVUZ_FCPort", "REDIVU_FCPort"});
  const Row rows[] = {{"FC host", fc, 4, "/scratch/log/korvat"},
                      {"Ethernet-only host", ethernetOnly, 10, "/scratch/log/korvat-cna"}};
  for (const Row& row : rows) {
    // Each row gets its own host, so one row's requests and lookups cannot serve the next.
    MethodHost h(row.fixture);
    uint32_t count = 0;
    ASSERT_EQ(CimGetDumpRetentionCount(entryOf(h), zero, &count), 0u) << row.what;
    EXPECT_EQ(count, row.retention) << row.what;
    char folder[64] = {};
    ASSERT_EQ(CimGetDumpDirectory(entryOf(h), zero, folder, sizeof folder), 0u) << row.what;
    EXPECT_STREQ(folder, row.directory) << row.what;
  }
  // An FC host's first port: the FC ports looked at, never the Ethernet ones.
  MethodHost h(fc);
  uint32_t count = 0;
  ASSERT_EQ(CimGetDumpRetentionCount(entryOf(h), zero, &count), 0u);
  // One enumeration of the FC class and none of the Ethernet class show that the lookup ends once
  // an FC port is found; the Ethernet ports are for a host without FC ports, as in the second row
  // above.
  EXPECT_EQ(h.Count("EnumerateInstances", "REDIVU_FCPort"), 1u);
  EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_EthernetPort"), 0u);
  // A named port makes no lookup; a dump for a zero WWN goes to no port.
  MethodHost d(fc);
  ASSERT_EQ(CimGetDumpRetentionCount(entryOf(d), portId(fcPorts().port0), &count), 0u);
  EXPECT_EQ(d.Count("EnumerateInstances", "REDIVU_FCPort"), 0u);
  // Unlike the host-wide wrappers, the dump takes the zero WWN as an error: 301 comes back before
  // any GenerateDump request is sent.
  EXPECT_EQ(CimGenerateDump(entryOf(d), zero), 301u);
  EXPECT_EQ(d.Count("InvokeMethod", "GenerateDump"), 0u);
  // A host without any port: the zeros are sent on, the method answers.
  MethodHost n(withoutPorts(fc, {"REDIVU_FCPort"}));
  // With no port to put in its place the zero WWN is passed on, and the call ends with 1 and not
  // with the 301 of a refused WWN.
  EXPECT_EQ(CimGetDumpRetentionCount(entryOf(n), zero, &count), 1u);
}

TEST(CimDumpWrappers, FileNamesDirectoryAndAttempts) {
  json fixture = baseHost(cimsim::BaseHost::Fc);
  json& data = instanceWith(fixture, "REDIVU_DumpData", "InstanceID", "REDIVU:DumpData")["properties"];
  // Three files against a list of two slots and then one of three: the first call must fail for
  // room, the second just fits.
  data["DumpFiles"] = {{"string[]", {"a.dmp", "b.dmp", "c.dmp"}}};
  data["DumpDirectory"] = "/vmfs/volumes/datastore1/dumps/hba";
  MethodHost h(fixture);
  const HBA_WWN zero{};
  DumpNames two(2);
  EXPECT_EQ(CimGetDumpFileNames(entryOf(h), zero, two.list()), 191u);
  // Count comes back as the number of files, not of slots, so a caller can size its second list
  // from the failed call.
  EXPECT_EQ(two.list()->Count, 3u);
  EXPECT_EQ(h.Count("InvokeMethod", "GetDumpFileNames"), 1u) << "191 ends the attempts";
  DumpNames three(3);
  ASSERT_EQ(CimGetDumpFileNames(entryOf(h), zero, three.list()), 0u);
  // The names lie one after another at a fixed stride from Names[0], so the third starts at 2 *
  // RM_DUMP_NAME_BYTES.
  EXPECT_STREQ(three.list()->Names[0] + 2 * RM_DUMP_NAME_BYTES, "c.dmp");
  // The caller's size: a directory longer than the buffer is 191, untouched.
  char small[8] = "kept";
  // The directory has 34 characters and needs 35 bytes with its terminator; the buffer has 8. The
  // wrapper fails whole and does not hand back a cut path.
  EXPECT_EQ(CimGetDumpDirectory(entryOf(h), zero, small, sizeof small), 191u);
  EXPECT_STREQ(small, "kept");
  ASSERT_EQ(CimSetDumpDirectory(entryOf(h), zero, "/vmfs/volumes/datastore2/x"), 0u);
  char folder[64] = {};
  // Reading the directory back through the provider shows that the set reached it, which the set's
  // own status would not prove.
  ASSERT_EQ(CimGetDumpDirectory(entryOf(h), zero, folder, sizeof folder), 0u);
  EXPECT_STREQ(folder, "/vmfs/volumes/datastore2/x");
  // The requests so far are dropped from the count, so the one ModifyInstance below belongs to the
  // retention count alone.
  h.Forget();
  ASSERT_EQ(CimSetDumpRetentionCount(entryOf(h), zero, 7), 0u);
  EXPECT_EQ(h.Count("ModifyInstance"), 1u);
  uint32_t count = 0;
  ASSERT_EQ(CimGetDumpRetentionCount(entryOf(h), zero, &count), 0u);
  EXPECT_EQ(count, 7u);

  // A dump the provider cannot find a port for (412) is asked again; the
  // deletion too.
  json missing = baseHost(cimsim::BaseHost::Fc);
  // The provider's return carries the status on top of 40000: 40412 becomes the 412 expected
  // below.
  methodScript(missing, "REDIVU_DumpService", "GenerateDump")["return"] = 40412;
  MethodHost m(missing);
  EXPECT_EQ(CimGenerateDump(entryOf(m), portId(fcPorts().port0)), 412u);
  // Two requests are the first attempt and its one repeat; the 412 of the last attempt is what the
  // caller gets.
  EXPECT_EQ(m.Count("InvokeMethod", "GenerateDump"), 2u);
  ASSERT_EQ(CimDeleteDumpFiles(entryOf(m), portId(fcPorts().port0)), 0u);
  // The deletion succeeds at its first attempt here, so one request is enough.
  EXPECT_EQ(m.Count("InvokeMethod", "DeleteDump"), 1u);
}

TEST(CimDumpWrappers, ADumpThatOutlastsItsWaitIsNotAskedAgain) {
  // The setting counts in seconds: 2 gives the 2000 ms wait that the manual clock is run through
  // below. It has to be in place before the dump is asked for.
  setCimDword("CimDumpTimeout", 2);
  ManualClock clock;
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // The dump would run for ten minutes of the manual clock, far past the two seconds the wrapper
  // waits.
  methodScript(fixture, "REDIVU_DumpService", "GenerateDump")["runMs"] = 600000;
  MethodHost h(fixture);
  // One wait: a second dump would have started beside the first and kept
  // the call waiting.
  EXPECT_EQ(clock.Run([&] { return CimGenerateDump(entryOf(h), portId(fcPorts().port0)); }, {2000}), 407u);
  // Exactly one wait has passed. A repeat after the 407 would have waited another two seconds and
  // brought this to 4000.
  EXPECT_EQ(clock.elapsedMs(), 2000u);
  h.host.server.stop();
  // The setting outlives this test, so it is put back for those that follow. The checks above are
  // EXPECTs, which do not return early and so cannot skip this line.
  setCimDword("CimDumpTimeout", 2000);
}

// ---- Flash load list ----------------------------------------------------------------

json flashImage(const std::string& port, uint32_t i, bool withIds) {
  // The port stands as a field of its own in the InstanceID; that is what ties an image to the
  // port whose list is asked for.
  json p = {{"InstanceID", "REDIVU:FC HBA Flash:" + port + ":" + std::to_string(i)},
            {"VersionString", "1.2.3 of a long version text"},
            {"Description", "image " + std::to_string(i)},
            {"ProgramType", {{"uint32", 1}}},
            {"StartAddress", {{"uint32", 0x1000u * i}}},
            {"Next", {{"uint32", i + 1}}},
            {"IsWakeupParameter", i == 1}};
  // ProgramID is left out altogether, not sent empty, so that the list has to deal with a missing
  // property.
  if (withIds) p["ProgramID"] = {{"uint32[]", {0x100u + i, 0x200u + i}}};
  return {{"class", "REDIVU_FlashImageSoftwareIdentity"}, {"properties", p}};
}

json flashHost(uint32_t images) {
  const std::string port = fcPorts().port0;
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // The fixture's own images go first, so that image i of the loop below lands in slot i of the
  // list.
  removeInstancesOf(fixture, "REDIVU_FlashImageSoftwareIdentity");
  // Image 2 is the one without a ProgramID.
  for (uint32_t i = 0; i < images; ++i) fixture["instances"].push_back(flashImage(port, i, i != 2));
  return fixture;
}

TEST(CimLoadList, SlotsCountAndTheProviderGate) {
  const HBA_WWN port = portId(fcPorts().port0);
  auto list = std::make_unique<RM_LoadList>();
  // The 0xEE fill makes a field the wrapper did not write recognisable: it still reads 0xEE in
  // each byte, where zeros could pass for a reported value.
  std::memset(list.get(), 0xEE, sizeof *list);
  {
    MethodHost h(flashHost(3));
    ASSERT_EQ(CimDiagGetLoadListParams(entryOf(h), port, list.get()), 0u);
  }
  EXPECT_EQ(list->Count, 4u) << "the images and one";
  // Image i has the ids 0x100 + i and 0x200 + i, so slot 1 holds 0x201 as its second word.
  EXPECT_EQ(list->Entries[1].Image[1], 0x201u);
  // A missing ProgramID is written as all ones in both words, whereas the missing length further
  // down leaves its field alone.
  EXPECT_EQ(list->Entries[2].Image[0], 0xFFFFFFFFu) << "no ProgramID";
  EXPECT_EQ(list->Entries[2].Image[1], 0xFFFFFFFFu);
  EXPECT_EQ(field(list->Entries[0].Revision), "1.2.3 of a long version") << "23 characters";
  EXPECT_EQ(field(list->Entries[1].ProgramType), "1");
  EXPECT_EQ(list->Entries[1].WakeupImage, 1u);
  EXPECT_EQ(list->Entries[2].WakeupImage, 0u);
  EXPECT_EQ(list->Entries[2].Start, 0x2000u);
  EXPECT_EQ(list->Entries[2].Length, 0xEEEEEEEEu) << "not reported: as it was";
  EXPECT_EQ(list->Entries[3].Next, 0xEEEEEEEEu) << "past the images";
  {
    // Seventy images are more than the list takes. The list is not refilled in between, so slot 63
    // must be written by this second call to pass.
    MethodHost h(flashHost(70));
    ASSERT_EQ(CimDiagGetLoadListParams(entryOf(h), port, list.get()), 0u);
  }
  // Count is one more than the images stored, not than those found: 64 + 1, where the provider
  // reported 70.
  EXPECT_EQ(list->Count, 65u);
  // Image 63 names 64 as its next, so the last slot was filled from its own image.
  EXPECT_EQ(list->Entries[63].Next, 64u);

  // The older FC provider cannot; a host without a provider identity: 1;
  // no image of the port: the method's answer, the list as it was.
  std::memset(list.get(), 0xEE, sizeof *list);
  MethodHost older(baseHost(cimsim::BaseHost::OlderFc));
  EXPECT_EQ(CimDiagGetLoadListParams(entryOf(older), portId(fcPorts(cimsim::BaseHost::OlderFc).port0), list.get()),
            2u);
  // The gate comes before the request: the older provider is not even asked for its images.
  EXPECT_EQ(older.Count("EnumerateInstances", "REDIVU_FlashImageSoftwareIdentity"), 0u);
  MethodHost bare(methodHost("noIdentity"));
  EXPECT_EQ(CimDiagGetLoadListParams(entryOf(bare), port, list.get()), 1u);
  MethodHost none(flashHost(0));
  EXPECT_EQ(CimDiagGetLoadListParams(entryOf(none), port, list.get()), 249u);
  // The failing calls leave Count alone as well, so a caller must go by the status before it reads
  // the list.
  EXPECT_EQ(list->Count, 0xEEEEEEEEu);
}

// ---- D_Port --------------------------------------------------------------------------

CIMInstance dportJob(kvtcim::Uint16 state, std::optional<kvtcim::Uint16> error = std::nullopt) {
  CIMInstance j("REDIVU_ConcreteJob");
  j.addProperty(CIMProperty("JobState", CIMValue(state)));
  // A job without an ErrorCode and a job whose ErrorCode is 0 are different inputs, hence the
  // optional.
  if (error) j.addProperty(CIMProperty("ErrorCode", CIMValue(*error)));
  return j;
}

CIMInstance dportRecord(const std::vector<std::string>& phases, const std::vector<std::string>& outcomes,
                        kvtcim::Uint8 count) {
  // The two text arrays and the phase count are set independently, so a record can claim more
  // phases than it has texts for.
  CIMInstance r("REDIVU_DiagnosticCompletionRecord");
  Array<kvtcim::String> p, o;
  for (const std::string& t : phases) p.append(kvtcim::String(t));
  for (const std::string& t : outcomes) o.append(kvtcim::String(t));
  r.addProperty(CIMProperty("TestPhases", CIMValue(p)));
  r.addProperty(CIMProperty("TestPhaseResults", CIMValue(o)));
  r.addProperty(CIMProperty("NoofPhases", CIMValue(count)));
  return r;
}

// As with the load list, the 0xEE fill shows which fields a call wrote and which it left to the
// caller.
std::unique_ptr<RM_DiagResultsDPort> untouchedResults() {
  auto r = std::make_unique<RM_DiagResultsDPort>();
  std::memset(r.get(), 0xEE, sizeof *r);
  return r;
}

TEST(CimDPortResults, JobStatesAndPhaseCodes) {
  auto r = untouchedResults();
  // For job state 10 the job's error is both the return value and DiagStatus in Words[5]; the
  // completion record is not needed and is empty here.
  EXPECT_EQ(DPortResultsFromJob(dportJob(10, 13), CIMInstance(), *r), 13u);
  EXPECT_EQ(r->Words[1], 0xEEEEEEEEu) << "DiagState as the caller had it";
  EXPECT_EQ(r->Words[5], 13u);
  EXPECT_EQ(r->Result, 0xEE);
  // Job states 6 and 8 become DiagState 4 and 5. With an error of 0 the call succeeds, yet without
  // a record no stage is filled in.
  for (const auto& [state, diag] : {std::pair{6, 4u}, std::pair{8, 5u}}) {
    r = untouchedResults();
    EXPECT_EQ(DPortResultsFromJob(dportJob(static_cast<kvtcim::Uint16>(state), 0), CIMInstance(), *r), 0u);
    EXPECT_EQ(r->Words[1], diag) << state;
    EXPECT_EQ(r->StageCount, 0xEE) << state;
  }
  struct Code {
    const char* text;
    uint8_t phase, result;
  };
  // "Reverse Optical Loopback" contains "Optical Loopback", and the two link traffic texts overlap
  // alike, so a match on part of the text has to try the reversed ones first. "Skipped here" gives
  // 1, so a result text need not match whole. 255 stands for a text neither function knows.
  for (const Code& c : {Code{"Electrical Loopback", 210, 255}, Code{"Reverse Optical Loopback", 212, 255},
                        Code{"Optical Loopback", 211, 255}, Code{"Reverse Link Traffic", 214, 255},
                        Code{"Link Traffic", 213, 255}, Code{"Cable", 255, 255}, Code{"Skipped here", 255, 1},
                        Code{"Stopped", 255, 3}}) {
    EXPECT_EQ(DPortPhaseCode(c.text), c.phase) << c.text;
    EXPECT_EQ(DPortResultCode(c.text), c.result) << c.text;
  }

  // An unknown result, a phase without a result text, and more phases than
  // the record holds.
  r = untouchedResults();
  ASSERT_EQ(DPortResultsFromJob(dportJob(32768), dportRecord({"Link Traffic", "Link Traffic"}, {"Unknown"}, 255), *r),
            0u);
  // The record claims 255 phases; the number is cut to what the results can hold before any stage
  // is written.
  EXPECT_EQ(r->StageCount, RM_DPORT_MAX_STAGES);
  // The phase code goes into bits 8 to 15 and the result into the low byte, and the upper half is
  // kept: 213 is 0xD5, so the word is 0xEEEED5FF before the flag is added.
  EXPECT_EQ(r->Stages[0].FirstWord, 0xEEEE0000u | (213u << 8) | 255u | RM_DPORT_STAGE_THIRD_VALID);
  EXPECT_EQ(r->Stages[1].FirstWord, 0xEEEE0000u | (213u << 8) | 0xEEu | RM_DPORT_STAGE_THIRD_VALID)
      << "no result text: not passed, its result bits as they were";
  // The last stage has no texts at all, so neither code is written; it gets the flag alone, like a
  // phase that did not pass.
  EXPECT_EQ(r->Stages[36].FirstWord, 0xEEEEEEEEu | RM_DPORT_STAGE_THIRD_VALID);
  EXPECT_EQ(r->Stages[0].SecondWord, 0xEEEEEEEEu) << "no error counts reported";
  EXPECT_EQ(r->Reserved508, 0xEEEEEEEEu) << "nothing past the 37 phases";
}

TEST(CimDPortWrappers, AJobOfTheStandIn) {
  // The job runs on this clock and moves on only when the test advances it. Clock and scope are
  // declared before the host, so they outlive it.
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  const HBA_WWN port = portId(fcPorts().port0);
  json fixture = baseHost(cimsim::BaseHost::Fc);
  json& run = methodScript(fixture, "REDIVU_FCHBADPortTest", "RunDiagnosticService");
  // 40060 stands for 60, a job that was started. The wrapper that starts the test turns it into 0,
  // while the one that reads the results gives 60 for as long as the job runs.
  run["return"] = 40060;
  // Only the effect that creates the completion record is changed; the others have to stay, as the
  // job itself comes from them.
  for (json& effect : run["effects"]) {
    if (!effect.contains("create") || effect["create"].value("class", "") != "REDIVU_DiagnosticCompletionRecord")
      continue;
    json& p = effect["create"]["properties"];
    p["TestPhases"] = {{"string[]", {"Electrical Loopback", "Optical Loopback", "Link Traffic"}}};
    p["TestPhaseResults"] = {{"string[]", {"Passed", "Passed", "Failed"}}};
    p["NoofPhases"] = {{"uint8", 3}};
    // Two latencies belong to the two passed phases, and the single error counts below to the
    // failed one. The failed phase is third but takes entry 0 of the error arrays, so these are
    // not indexed by stage.
    p["PhaseLatency"] = {{"uint32[]", {100, 200}}};
    p["LocalErrors"] = {{"uint32[]", {5}}};
    p["RemoteErrors"] = {{"uint32[]", {7}}};
    p["OverallTestResult"] = {{"uint8", 1}};
    p["TimeToExecute"] = {{"uint32", 900}};
    p["LinkDistance"] = {{"uint32", 3}};
    p["FrameSize"] = {{"uint16", 2112}};
    p["BuffersRequired"] = {{"uint16", 12}};
  }
  MethodHost h(fixture);
  char job[1024] = {};
  ASSERT_EQ(CimDiagDPortTest(entryOf(h), port, job), 0u);
  EXPECT_STREQ(job, "KVT:D-Port:Job:1");

  auto r = untouchedResults();
  EXPECT_EQ(CimDiagGetResultsDPort(entryOf(h), port, job, r.get()), 60u);
  // While the job runs DiagState is the one field written; the checks below show the rest as it
  // was.
  EXPECT_EQ(r->Words[1], 2u);
  EXPECT_EQ(r->Words[0], 0xEEEEEEEEu) << "nothing of the results";
  EXPECT_EQ(r->Result, 0xEE);
  EXPECT_EQ(r->Stages[0].FirstWord, 0xEEEEEEEEu);

  // Five seconds are enough for the job to end. The same results record is used again, so what
  // stays 0xEE below was left alone by both calls.
  clock.advance(5000);
  ASSERT_EQ(CimDiagGetResultsDPort(entryOf(h), port, job, r.get()), 0u);
  EXPECT_EQ(r->Words[1], 6u);
  EXPECT_EQ(r->Words[5], 0u);
  EXPECT_EQ(r->Words[0], 0xEEEEEEEEu) << "only DiagState and DiagStatus";
  EXPECT_EQ(r->StageCount, 3);
  EXPECT_EQ(r->Result, 1);
  // The round trip latency is filled from the record's TimeToExecute, not from a property of a
  // like name.
  EXPECT_EQ(r->RoundTripLatency, 900u);
  EXPECT_EQ(r->LinkDistance, 3u);
  EXPECT_EQ(r->FrameSize, 2112);
  EXPECT_EQ(r->BuffersRequired, 12);
  struct Stage {
    uint32_t first, second, third;
  };
  // A passed phase has 0 in its low byte, its latency as second word and an untouched third: 210
  // is 0xD2, so 0xEEEED200. The failed one has result 2 and the flag, then the local and the
  // remote errors. The shift binds tighter than the or.
  const Stage want[] = {{0xEEEE0000u | 210u << 8, 100, 0xEEEEEEEEu},
                        {0xEEEE0000u | 211u << 8, 200, 0xEEEEEEEEu},
                        {0xEEEE0000u | 213u << 8 | 2u | RM_DPORT_STAGE_THIRD_VALID, 5, 7}};
  for (size_t l = 0; l < 3; ++l) {
    EXPECT_EQ(r->Stages[l].FirstWord, want[l].first) << l;
    EXPECT_EQ(r->Stages[l].SecondWord, want[l].second) << l;
    EXPECT_EQ(r->Stages[l].ThirdWord, want[l].third) << l;
  }
  // Three phases were reported, so the fourth stage must be as the caller left it.
  EXPECT_EQ(r->Stages[3].FirstWord, 0xEEEEEEEEu);

  ASSERT_EQ(CimCancelDPortTest(entryOf(h), job), 0u);
  EXPECT_EQ(h.Count("InvokeMethod", "RequestStateChange"), 1u);
  // A job id the provider does not have is 412, both here and for the results below.
  EXPECT_EQ(CimCancelDPortTest(entryOf(h), "KVT:D-Port:Job:9"), 412u);
  // Not an FC or FCoE port.
  MethodHost c(baseHost(cimsim::BaseHost::Converged));
  // The first port of this host is a plain NIC, and the test is refused with 251.
  EXPECT_EQ(CimDiagDPortTest(entryOf(c), portId(convergedPorts().nic0), job), 251u);
  EXPECT_EQ(CimDiagGetResultsDPort(entryOf(h), port, "KVT:D-Port:Job:9", r.get()), 412u);
}

}  // namespace
}  // namespace maintwrapperstest
