// The D_Port test of a port on a CIM host: the provider runs it as a job;
// its state and, once it has finished, its completion record become the
// D_Port results record.
#include <algorithm>
#include <cstring>
#include <string>

#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;
using W = CimWrapperId;

namespace {

constexpr uint32_t kDiagRunning = 2, kDiagCanceling = 4, kDiagCanceled = 5, kDiagCompleted = 6;
// The words of RM_DiagResults the results write.
constexpr size_t kDiagStateWord = 1, kDiagStatusWord = 5;

struct TextCode {
  const char* text;
  uint8_t code;
};
// First match wins: the reverse phases before the ones their names hold.
constexpr TextCode kPhaseCodes[] = {{"Electrical Loopback", 210},
                                    {"Reverse Optical Loopback", 212},
                                    {"Optical Loopback", 211},
                                    {"Reverse Link Traffic", 214},
                                    {"Link Traffic", 213}};
constexpr TextCode kResultCodes[] = {{"Passed", 0}, {"Skipped", 1}, {"Failed", 2}, {"Stopped", 3}};
constexpr uint8_t kNoCode = 255;

template <size_t N>
uint8_t CodeOf(const TextCode (&table)[N], const std::string& text) {
  for (const TextCode& row : table)
    if (Contains(text, row.text)) return row.code;
  return kNoCode;
}

}  // namespace

uint8_t DPortPhaseCode(const std::string& phase) { return CodeOf(kPhaseCodes, phase); }
uint8_t DPortResultCode(const std::string& result) { return CodeOf(kResultCodes, result); }

uint32_t CimDiagDPortTest(CIMCredentials entry, HBA_WWN wwn, char* jobId) {
  return RunCimWrapper(W::CimDiagDPortTest, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.DiagDPortTest(port, jobId);
                       }});
}

uint32_t CimCancelDPortTest(CIMCredentials entry, const char* jobId) {
  return RunCimWrapper(W::CimCancelDPortTest, entry, nullptr,
                       {.attempt = [&](CimClientApi& s, const String&) { return s.CancelDPort(jobId); }});
}

uint32_t DPortResultsFromJob(const CIMInstance& job, const CIMInstance& record, RM_DiagResultsDPort& r) {
  const uint16_t state = GetUint16Property(&job, "JobState");
  const uint16_t error = GetUint16Property(&job, "ErrorCode");
  uint32_t status = kStatusOk;
  switch (state) {
    case 4:
      r.Words[kDiagStateWord] = kDiagRunning;
      status = kStatusTestInProgress;
      break;
    case 6: r.Words[kDiagStateWord] = kDiagCanceling; break;
    case 7:
    case 32768: r.Words[kDiagStateWord] = kDiagCompleted; break;
    case 8: r.Words[kDiagStateWord] = kDiagCanceled; break;
    case 10: status = error; break;
    default: break;
  }
  const bool completed = r.Words[kDiagStateWord] == kDiagCompleted;
  r.Words[kDiagStatusWord] = completed ? 0 : error;
  if (!completed) return status;

  r.FrameSize = GetUint16Property(&record, "FrameSize");
  r.BuffersRequired = GetUint16Property(&record, "BuffersRequired");
  r.LinkDistance = GetUint32Property(&record, "LinkDistance");
  r.RoundTripLatency = GetUint32Property(&record, "TimeToExecute");
  r.Result = GetUint8Property(&record, "OverallTestResult");
  // The record holds RM_DPORT_MAX_STAGES phases; the count says how
  // many were written.
  const uint32_t phases = std::min<uint32_t>(GetUint8Property(&record, "NoofPhases"), RM_DPORT_MAX_STAGES);
  r.StageCount = static_cast<uint8_t>(phases);
  Array<String> names, outcomes;
  Array<kvtcim::Uint32> local, remote, latency;
  GetStringArrayProperty(&record, "TestPhases", names);
  GetStringArrayProperty(&record, "TestPhaseResults", outcomes);
  GetUint32ArrayProperty(&record, "LocalErrors", local);
  GetUint32ArrayProperty(&record, "RemoteErrors", remote);
  GetUint32ArrayProperty(&record, "PhaseLatency", latency);
  kvtcim::Uint32 atLatency = 0, atLocal = 0, atRemote = 0;
  for (uint32_t l = 0; l < phases; ++l) {
    RM_DPortStage& stage = r.Stages[l];
    // A phase without a result text did not pass.
    const std::string outcome = l < outcomes.size() ? Text(outcomes[l]) : "";
    const bool passed = Contains(outcome, "Passed") || Contains(outcome, "Skipped");
    uint32_t word = passed ? stage.FirstWord & ~RM_DPORT_STAGE_THIRD_VALID : stage.FirstWord | RM_DPORT_STAGE_THIRD_VALID;
    if (l < names.size()) word = (word & ~0xFF00u) | uint32_t{DPortPhaseCode(Text(names[l]))} << 8;
    if (l < outcomes.size()) word = (word & ~0xFFu) | DPortResultCode(outcome);
    stage.FirstWord = word;
    if (passed) {
      if (atLatency < latency.size()) stage.SecondWord = latency[atLatency++];
    } else {
      if (atLocal < local.size()) stage.SecondWord = local[atLocal++];
      if (atRemote < remote.size()) stage.ThirdWord = remote[atRemote++];
    }
  }
  return status;
}

uint32_t CimDiagGetResultsDPort(CIMCredentials entry, HBA_WWN wwn, const char* jobId, RM_DiagResultsDPort* results) {
  CIMInstance job, record;
  return RunCimWrapper(
      W::CimDiagGetResultsDPort, entry, wwn.wwn,
      {.attempt = [&](CimClientApi& s,
                      const String& port) { return s.DiagGetResultsDPort(port, jobId, job, record); },
       .convert = [&] { return DPortResultsFromJob(job, record, *results); }});
}

}  // namespace cim
