// The diagnostic tests of one port: posttest (power-on self test),
// dporttest (D_Port), echotest (ELS ECHO to another port) and loopbacktest
// (PCI, internal, external, PHY and MAC loopbacks). Each starts the test,
// polls the adapter for results with progress dots and ends with its
// report. A D_Port, echo or loopback test that runs is canceled on Ctrl+C.
// A test that never started because the port cannot run it ends with the
// reason's status: 5 for a name change waiting for a reboot (as reset,
// download and dump), 351 for a disabled port or a link that is down, 1
// when no loopback plug is found. A test that ran and failed ends with its
// result code, or 1 where the result carries none.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/AdapterQueries.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/ArgForms.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/DiagResults.h"
#include "plat/bytes.h"
#include "plat/clock.h"

namespace portcmd::commands {

namespace {

// The program's own answers: a usage error (dporttest's is 4), and no
// loopback plug found.
constexpr int32_t kUsageError = 1;
constexpr int32_t kDPortUsageError = 4;
constexpr int32_t kNoPlug = 1;

constexpr uint16_t kAttrPortType = 0x305;
constexpr uint16_t kAttrFunctionPortState = 0x306;
constexpr uint16_t kAttrDiscoveredPorts = 0x30E;
constexpr uint16_t kAttrFabricName = 0x30F;
constexpr uint16_t kAttrFunctionType = 0x320;
constexpr uint16_t kAttrPortState = 0x322;
constexpr uint32_t kFunctionPortDown = 6;
constexpr uint32_t kFunctionPortDisabled = 22;
constexpr uint32_t kPortTypePrivateLoop = 20;
constexpr uint32_t kPortTypePointToPoint = 21;
constexpr uint32_t kPortStateOperational = 2;
constexpr uint32_t kPortListBytes = 4096;

constexpr uint32_t kStateRunning = 2;
constexpr uint32_t kStateCanceling = 4;
constexpr uint32_t kStateCanceled = 5;
constexpr uint32_t kStateDPortFailed = 8;

constexpr uint32_t kPollMs = 500;
constexpr uint32_t kDPortPollMs = 1000;
constexpr uint32_t kPlugSettleMs = 2000;
constexpr uint32_t kMaxCount = 99999;
constexpr uint32_t kEndlessCount = 0xFFFFFFFFu;
constexpr uint32_t kVersionOneCycles = 1000;
constexpr size_t kMaxPattern = 8;
constexpr uint32_t kMappingProbeBytes = 316;
constexpr uint32_t kSffBytes = 948;
constexpr size_t kSffIdentifierOffset = 8;  // the first byte of page A0h

constexpr const char* kPostUsage = "PostTest <WWPN>\n\n";
constexpr const char* kDPortUsage = "DPortTest <WWPN>\n\n";
constexpr const char* kEchoUsage =
    "EchoTest <Source WWPN> <Destination WWPN> <Count> <StopOnError> [Pattern]\n"
    "  Count: {0, 1,...99,999}\n    0: Run test infinitely\n  StopOnError: {0, 1}\n"
    "    0:  Do Not stop on error\n    1:  Stop Test on error\n"
    "  Pattern (optional): Up to 8 hexadecimal characters (for example: 1a2b3c4d)\n\n";
constexpr const char* kLoopbackUsage =
    "LoopBack <WWPN | MAC address> <Type> <Count> <StopOnError> [Pattern]\n\n  Type: {0, 1, 2, 4, 5}\n\n"
    "          HBA Tests\n    0:  PCI LoopBack Test\n    1:  Internal LoopBack Test\n"
    "    2:  External LoopBack Test (requires loopback plug)\n\n          CNA Tests\n"
    "    2:  External LoopBack Test (requires loopback plug)\n    4:  PHY Loopback test\n"
    "    5:  MAC Loopback test\n\n  Count: {0, 1-99999}\n    0:  Run test infinitely\n\n"
    "  StopOnError: {0, 1}\n    0:  Do Not stop on error\n    1:  Stop test on error\n\n"
    "  Pattern (optional): Up to 8 hexadecimal characters (example: 1a2b3c4d)\n\n";

// Loopback kinds as typed, and the codes the start calls take.
enum LoopbackType : uint32_t { kPciLoopback = 0, kInternal = 1, kExternal = 2, kPhy = 4, kMac = 5 };
constexpr uint32_t kCodeExternal = 0;
constexpr uint32_t kCodeInternal = 1;
constexpr uint32_t kCodeMac = 3;
constexpr uint32_t kCodePhy = 4;

void Usage(const char* usage) { Out("%s\n", usage); }

void Flush() { std::fflush(Con().out); }

// The port of the command and its host; the local-port check when no host
// option was given. 0, or the status to end with.
int32_t TakePort(const CommandArgs& args, RM_HostAddr* host) {
  *host = GetHostHandle();
  if (!HasTargetHost()) return CheckLocalOnlyPort(args.port);
  return 0;
}

// The name-change refusal: the warning, then the test's own reboot line.
bool RefuseNameChange(RM_HostAddr host, HBA_WWN port, const char* rebootLine) {
  if (!WwnChangePending(host, port)) return false;
  Out("\nWARNING: WWN Management detected a new name change that requires a sytem reboot.\n");
  Out("%s", rebootLine);
  return true;
}

// The port attributes the checks before a test read.
struct PortList {
  AttributeBuffer buffer = AttributeBuffer::Allocate(kPortListBytes);
  int32_t status = 1;

  void Read(RM_HostAddr host, HBA_WWN port) {
    if (!buffer) return;
    std::memset(buffer.list(), 0, buffer.capacity());
    uint32_t size = buffer.capacity();
    status = static_cast<int32_t>(RMCALL(RM_GetPortAttributes)(host, port, buffer.list(), &size));
  }
  AttributeValue Get(uint16_t id) {
    return status == 0 ? ReadAttribute(buffer.list(), id) : AttributeValue{};
  }
};

// A disabled port (and, for echo, a link that is down: linkDownLine not
// null) starts no test.
bool RefusePortState(PortList& list, const char* disabledLine, const char* linkDownLine = nullptr) {
  const AttributeValue state = list.Get(kAttrFunctionPortState);
  if (!state.hasValue()) return false;
  if (state.number() == kFunctionPortDisabled) {
    Out("%s", disabledLine);
    return true;
  }
  if (linkDownLine != nullptr && state.number() == kFunctionPortDown) {
    Out("%s", linkDownLine);
    return true;
  }
  return false;
}

// The texts of one test's poll.
struct PollTexts {
  const char* banner;
  const char* pollFailure;  // with the status
  bool countsErrors;        // echo and loopback report error counts and wait out a cancel
};
constexpr PollTexts kPostPoll = {"Power-On-Self-Test status: \nTest pending. Polling for results...",
                                 "\nMGMTCORE ERROR %d getting Power-On-Self-Test diagnostic results.\n", false};
constexpr PollTexts kEchoPoll = {"Echo test status:  \nTest pending. Polling for results...",
                                 "\nMGMTCORE ERROR %d getting diagnostic results for echo test.\n", true};
constexpr PollTexts kLoopbackPoll = {"Loopback test status:  \nTest pending. Polling for results...",
                                     "\nMGMTCORE ERROR %d getting diagnostic results.\n", true};

// Polls until the test has ended (0 with its results) or a poll fails
// (that status, reported; the test goes on on the adapter).
int32_t PollResults(RM_HostAddr host, HBA_WWN port, uint32_t testId, const PollTexts& texts,
                    RM_DiagResults* results) {
  RunningTest().testId.store(testId);
  Out("%s", texts.banner);
  Flush();
  uint32_t reportedErrors = 0;
  bool runningShown = false;
  for (;;) {
    std::memset(results, 0, sizeof *results);
    const int32_t status = static_cast<int32_t>(RMCALL(RM_DiagGetResults)(host, port, testId, results));
    if (status == kStatusTestInProgress) {
      if (texts.countsErrors && results->Cycle > reportedErrors) {
        reportedErrors = results->Cycle;
        Out("\n%s encountered (total number of errors = %d)\n", DiagResultText(results->DiagStatus),
            static_cast<int>(reportedErrors));
      } else {
        if (results->State == kStateRunning && !runningShown) {
          Out("\nTest running...");
          runningShown = true;
        }
        Out(".");
      }
      Flush();
      plat::sleepMs(kPollMs);
      continue;
    }
    if (status != 0) {
      Out(texts.pollFailure, status);
      return status;
    }
    if (texts.countsErrors && results->State == kStateCanceling) {
      Out(".");
      plat::sleepMs(kPollMs);
      continue;
    }
    return 0;
  }
}

bool Succeeded(const RM_DiagResults& results) { return std::strcmp(DiagResultText(results.DiagStatus), "Success") == 0; }

// The exit of a test that ran and failed: its result code, or 1 where the
// result carries none (error cycles, transmit or receive errors, a failed
// D_Port phase). The report alone would end with 0, and a script that
// checks the exit would take the failed test for a passed one.
int32_t FailedTestExit(uint32_t resultCode) { return resultCode != 0 ? static_cast<int32_t>(resultCode) : 1; }

// The start failure's lines: 63 says diagnostics are not available.
int32_t ReportStartFailure(int32_t status, const char* notAvailable, const char* unable) {
  if (status == kStatusDiagUnavailable) {
    Out(notAvailable, status);
  } else {
    Out(unable, status);
    PrintRmError(status);
  }
  return status;
}

// ---- posttest --------------------------------------------------------------------

int32_t PostTest(CommandArgs& args) {
  if (args.count != 1) {
    Out("error: wrong number of arguments used with 'POST test' diagnostic command.\n");
    Usage(kPostUsage);
    return kUsageError;
  }
  RM_HostAddr host{};
  if (const int32_t refused = TakePort(args, &host); refused != 0) return refused;
  if (RefuseNameChange(host, args.port,
                       "Please reboot the system. Power-On-Self-Test is not allowed at this time.\n\n"))
    return kStatusInvalidWwn;
  PortList list;
  list.Read(host, args.port);
  if (RefusePortState(list, "\nSource HBA port is disabled. Unable to start POST test.\n")) return kStatusLinkDown;

  uint32_t testId = 0;
  if (const int32_t status = static_cast<int32_t>(RMCALL(RM_DiagRunPOST)(host, args.port, &testId)); status != 0)
    return ReportStartFailure(status, "\nDiagnostics not available, error %d\n",
                              "\nUnable to start Power-On-Self-Test, ERROR %d.\n");
  RM_DiagResults results{};
  if (const int32_t status = PollResults(host, args.port, testId, kPostPoll, &results); status != 0) return status;
  if (!Succeeded(results)) {
    Out("\nPower-On-Self-Test Failed; Result = %s, time to execute = %d ms.\n", DiagResultText(results.DiagStatus),
        static_cast<int>(results.TimeToExecute));
    return FailedTestExit(results.DiagStatus);
  }
  if (results.Cycle != 0) {
    Out("\nPower-On-Self-Test Failed; time to execute = %d ms.\n", static_cast<int>(results.TimeToExecute));
    return FailedTestExit(0);
  }
  Out("\nPower-On-Self-Test Succeeded; time to execute = %d ms.\n", static_cast<int>(results.TimeToExecute));
  return 0;
}

// ---- dporttest -------------------------------------------------------------------

void PrintDPortReport(const RM_DiagResultsDPort& results) {
  const std::string rule(81, '=');
  Out("\n\n");
  Out("D_Port Test Status:     %s\n", results.Result == 0 ? "Passed" : "Failed");
  Out("Buffers Required:       %d\n", results.BuffersRequired);
  Out("Frame Size:             %d\n", results.FrameSize);
  Out("Round Trip Latency:     %-4d nanoseconds\n", static_cast<int>(results.RoundTripLatency));
  Out("Estimated Cable Length: %-4d meters\n", static_cast<int>(results.LinkDistance));
  Out("\n%s\n", rule.c_str());
  Out("%-26s%-10s%-10s%-15s%-15s\n", "Test Phase", "Result", "Latency", "Local Errors", "Remote Errors");
  Out("%s\n", rule.c_str());
  const uint32_t phases = std::min<uint32_t>(results.StageCount, RM_DPORT_MAX_STAGES);
  for (uint32_t i = 0; i < phases; ++i) PrintDPortPhase(results.Stages[i]);
}

// The line of a results read that refuses the test; null for another status.
const char* DPortRefusalText(int32_t status) {
  switch (static_cast<uint32_t>(status)) {
    case kStatusHardwareNotSupported: return "\n\nError: D_Port Test is not supported on this adapter.\n";
    case kStatusFirmwareNotSupported: return "\n\nError: D_Port Test is not supported on this firmware.\n";
    case kStatusHardwareOrFirmwareNotSupported: return "\n\nError: D_Port Test is not supported on this hardware or firmware.\n";
    case kStatusSfpNotSupported: return "\n\nError: D_Port Test is not supported on this SFP.\n";
    case kStatusSwitchNotSupported:
      return "\n\nError: The switch does not support D-Port tests, or is not configured for dynamic D-Port mode\n";
    case kStatusNoTransceiver: return "\n\nError: No SFP is installed in the port.\n";
    case kStatusVportLinkDown:
    case kStatusLinkUnavailable:
    case kStatusNoSwitchConnection: return "\n\nError: There appears to be no FC cable connecting the port to the switch.\n";
    case kStatusAdapterBusy: return "\nError: Another diagnostic test is running. Please try again later.\n";
    default: return nullptr;
  }
}

int32_t PollDPort(RM_HostAddr host, HBA_WWN port, uint32_t testId) {
  Out("\nRunning D_Port Tests. Please wait. Polling for results...");
  Flush();
  RM_DiagResultsDPort results{};
  RunningTest().testId.store(testId);
  bool runningShown = false;
  for (;;) {
    const int32_t status = static_cast<int32_t>(RMCALL(RM_DiagGetResultsDPort)(host, port, testId, &results));
    const uint32_t state = results.Words[1];
    const uint32_t diagStatus = results.Words[5];
    if (status == kStatusTestInProgress) {
      if (state == kStateRunning && !runningShown) {
        Out("\nTest running...");
        runningShown = true;
      }
      Out(".");
      Flush();
      plat::sleepMs(kDPortPollMs);
      continue;
    }
    if (status == 0) {
      if (state == kStateCanceling) {
        Out(".");
        plat::sleepMs(kDPortPollMs);
        continue;
      }
      if (state == kStateCanceled) {
        Out("\nD_Port Test Canceled\n");
        RunningTest().state.store(RunningDiagTest::kCanceled);
        return 0;
      }
      if (state == kStateDPortFailed) {
        Out("\nError: D_Port Test failed\n");
        return FailedTestExit(diagStatus);
      }
      if (diagStatus != 0) return FailedTestExit(diagStatus);
      PrintDPortReport(results);
      return results.Result == 0 ? 0 : FailedTestExit(0);
    }
    if (const char* text = DPortRefusalText(status)) {
      Out("%s", text);
    } else {
      Out("\n\nMgmtcore Error %d getting D_Port test results.\n", status);
    }
    return status;
  }
}

int32_t DPortTest(CommandArgs& args) {
  if (args.count != 1) {
    Out("Error: Wrong number of arguments used with 'DPortTest' diagnostic command.\n");
    Usage(kDPortUsage);
    return kDPortUsageError;
  }
  RM_HostAddr host{};
  if (const int32_t refused = TakePort(args, &host); refused != 0) return refused;
  uint32_t supported = 0;
  if (RMCALL(RM_GetHBAFeature)(host, args.port, kFeatureKorsitFc, &supported) != 0 || supported != 1) {
    Out("\nError: D_Port Test is not supported on this adapter.\n");
    return kStatusHardwareNotSupported;
  }
  if (RefuseNameChange(host, args.port, "Please reboot the system. D_Port Test is not allowed at this time.\n\n"))
    return kStatusInvalidWwn;
  PortList list;
  list.Read(host, args.port);
  if (RefusePortState(list, "\nSource HBA port is disabled. Unable to start D_Port test.\n")) return kStatusLinkDown;

  StartInterruptibleTest(host, args.port);
  uint32_t testId = 0;
  int32_t status = static_cast<int32_t>(RMCALL(RM_DiagDPortTest)(host, args.port, 0, &testId));
  if (status == kStatusDynamicDPortOn) {
    Out("\nError: Dynamic D-Port is currently enabled on the specified port.                \n"
        "Disable the dynamic d-port using setfwparam command and re-try                \nthe dporttest.\n");
  } else if (status != 0) {
    ReportStartFailure(status, "\nDiagnostics not available. Error %d.\n", "\nUnable to start D_Port test. Error %d.\n");
  } else {
    status = PollDPort(host, args.port, testId);
  }
  EndInterruptibleTest();
  return status;
}

// ---- echotest and loopbacktest -----------------------------------------------------

// Count, stop-on-error and pattern as both tests take them.
struct Cycles {
  uint32_t count = 0;
  bool endless = false;
  uint8_t stopOnError = 0;
  const char* pattern = nullptr;  // as typed; null when not given
};

bool IsHexText(std::string_view text) {
  return text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The range checks of count, stop-on-error and pattern, each reported
// (the loopback test's messages differ from the echo test's in a blank).
bool CheckCycles(uint32_t count, uint32_t stop, const char* pattern, bool loopback) {
  bool ok = true;
  if (count > kMaxCount) {
    Out(loopback ? "Error: invalid 'Count' used (%d). \n" : "Error: invalid 'Count' used (%d).\n", static_cast<int>(count));
    ok = false;
  }
  if (stop > 1) {
    Out(loopback ? "Error: invalid 'StopOnError' used. \n" : "Error: invalid 'StopOnError' used\n");
    ok = false;
  }
  if (pattern && std::strlen(pattern) > kMaxPattern) {
    Out(loopback ? "\nError: test pattern exceeds 8 characters. \n" : "\nError: test pattern exceeds 8 characters.\n");
    ok = false;
  }
  if (pattern && !IsHexText(pattern)) {
    Out(loopback ? "\nError: invalid 'Pattern' used. Please use hexadecimal characters.\n"
                 : "\nError: invalid 'Pattern' used. Please use hexadecimal characters. \n");
    ok = false;
  }
  return ok;
}

// What the adapter's diagnostics version makes of the cycles, with its
// lines: version 1 takes neither a pattern nor endless cycles.
void ApplyVersion(uint32_t version, Cycles& cycles, bool leadingLine) {
  const bool userPattern = cycles.pattern && *cycles.pattern && std::strcmp(cycles.pattern, "0") != 0;
  if (leadingLine) Out("\n");
  if (version == 1) {
    if (cycles.pattern && *cycles.pattern)
      Out("User-defined test pattern is NOT supported in this version of Diagnostics\n");
    if (cycles.endless) {
      Out("Infinite test cycles is NOT supported in this version of Diagnostics\n");
      Out("Test runs with default settings (1000 cycles)\n\n");
      cycles.endless = false;
      cycles.count = kVersionOneCycles;
    }
  } else {
    if (cycles.endless) Out("Test runs Infinitely\n");
    if (userPattern) {
      Out("Test runs with user-defined test pattern: %s\n", cycles.pattern);
    } else {
      Out("Test runs with default test pattern\n");
    }
  }
  Out("\n");
}

int32_t EchoTest(CommandArgs& args) {
  if (args.count != 4 && args.count != 5) {
    Out("ERROR: wrong number of arguments used with 'echo test' diagnostic command.\n");
    Usage(kEchoUsage);
    return kUsageError;
  }
  RM_HostAddr host{};
  if (const int32_t refused = TakePort(args, &host); refused != 0) return refused;
  HBA_WWN destination{};
  if (!ParsePortId(args.args[1], &destination)) {
    Out("ERROR: Invalid format for 'echo port' World Wide Port Name\n");
    return kUsageError;
  }
  const DecimalArg count = ReadDecimalArg(args.args[2]);
  const DecimalArg stop = ReadDecimalArg(args.args[3]);
  if (!count.valid) Out("Error: invalid 'Count' used. \n");
  if (!stop.valid) Out("Error: invalid 'StopOnError' used. \n");
  Cycles cycles;
  cycles.pattern = args.count == 5 ? args.args[4] : nullptr;
  if (!count.valid || !stop.valid || !CheckCycles(count.value, stop.value, cycles.pattern, false)) {
    Usage(kEchoUsage);
    return kUsageError;
  }
  PortList list;
  list.Read(host, args.port);
  if (RefusePortState(list, "\nSource HBA port is disabled. Unable to start echo test.\n",
                      "\nLink of Source HBA is down. Unable to start echo test.\n"))
    return kStatusLinkDown;

  StartInterruptibleTest(host, args.port);
  cycles.endless = count.value == 0;
  cycles.count = cycles.endless ? kEndlessCount : count.value;
  cycles.stopOnError = static_cast<uint8_t>(stop.value);
  const uint32_t version = DiagnosticsVersion(host, args.port);
  ApplyVersion(version, cycles, true);

  uint32_t testId = 0;
  int32_t status =
      version == 1
          ? static_cast<int32_t>(RMCALL(RM_DiagEchoTest)(host, args.port, destination, cycles.count,
                                                         cycles.stopOnError, &testId))
          : static_cast<int32_t>(RMCALL(RM_DiagEchoTestV2)(host, args.port, destination, cycles.count,
                                                           cycles.stopOnError, &testId, cycles.endless,
                                                           cycles.pattern));
  RM_DiagResults r{};
  if (status != 0) {
    ReportStartFailure(status, "\nDiagnostics not available, error %d\n", "\nUnable to start echo test, ERROR %d.\n");
  } else if ((status = PollResults(host, args.port, testId, kEchoPoll, &r)) == 0) {
    const std::string elapsed = FormatElapsedTime(r.TimeToExecute);
    if (!Succeeded(r)) {
      status = FailedTestExit(r.DiagStatus);
      if (cycles.endless)
        Out("\nEcho test - Result = %s, error cycles = %d; time to execute = %s\n", DiagResultText(r.DiagStatus),
            static_cast<int>(r.Cycle), elapsed.c_str());
      else
        Out("\nEcho test - Result = %s, cycles complete = %d; error cycles = %d; time to execute = %d ms.\n",
            DiagResultText(r.DiagStatus), static_cast<int>(r.CompletedCycles), static_cast<int>(r.Cycle),
            static_cast<int>(r.TimeToExecute));
    } else {
      if (r.State == kStateCanceled) {
        Out("\nEcho Test Canceled\n");
        RunningTest().state.store(RunningDiagTest::kCanceled);
      }
      if (r.Cycle != 0) {
        status = FailedTestExit(0);
        if (cycles.endless)
          Out("\nEcho Test failed; error cycles = %d; time to execute = %s\n", static_cast<int>(r.Cycle),
              elapsed.c_str());
        else
          Out("\nEcho test failed; cycles complete = %d, error cycles = %d, time to execute = %d ms.\n",
              static_cast<int>(r.CompletedCycles), static_cast<int>(r.Cycle), static_cast<int>(r.TimeToExecute));
      } else if (cycles.endless) {
        Out("\nEcho Test Succeeded; time to execute = %s\n", elapsed.c_str());
      } else {
        Out("\nEcho Test Succeeded; cycles complete = %d; time to execute = %d ms.\n",
            static_cast<int>(r.CompletedCycles), static_cast<int>(r.TimeToExecute));
      }
    }
  }
  EndInterruptibleTest();
  return status;
}

// A loopback plug on the port: read again after the port has settled. A
// list that cannot be read, or a Fibre Channel port without a fabric
// name, is not looked at (the test starts).
bool PlugMissing(RM_HostAddr host, HBA_WWN port, PortList& list) {
  plat::sleepMs(kPlugSettleMs);
  list.Read(host, port);
  if (list.status != 0) return false;
  const AttributeValue functionType = list.Get(kAttrFunctionType);
  if (functionType.hasValue() && functionType.number() != 0 && functionType.number() != 4) {
    const bool up = list.Get(kAttrPortState).number() == kPortStateOperational;
    if (functionType.number() != 2) return !up;
    return !(up && list.Get(kAttrDiscoveredPorts).number() == 0);
  }
  const AttributeValue fabric = list.Get(kAttrFabricName);
  if (!fabric.hasValue()) return false;
  const uint32_t portType = list.Get(kAttrPortType).number();
  if (portType != kPortTypePrivateLoop && portType != kPortTypePointToPoint) return true;
  for (uint16_t i = 0; i < fabric.length; ++i)
    if (fabric.data[i] != 0) return true;
  std::vector<uint8_t> probe(kMappingProbeBytes, 0);
  plat::StoreU32(probe.data(), 0, 1);
  RMCALL(RM_GetFcpTargetMapping)(host, port, reinterpret_cast<RM_TargetMappingList*>(probe.data()));
  return plat::LoadU32(probe.data(), 0) != 0;
}

void PrintPlugMissing() {
  Out("External Loopback Test: \n");
  Out("    Loopback plug not detected. Unable to run test. Possible problems:\n");
  Out("    1. Loopback plug is not installed.\n");
  Out("       Resolution: Install a loopback plug.\n");
  Out("    2. Loopback plug is installed, but the HBA port is not ready\n");
  Out("       (if this test is run repeatedly)\n");
  Out("       Resolution: Wait a few seconds before re-running test.\n");
}

int32_t StartLoopback(RM_HostAddr host, HBA_WWN port, uint32_t type, uint32_t version, const Cycles& c,
                      uint32_t* testId) {
  if (type == kPciLoopback) {
    return version == 1 ? RMCALL(RM_DiagPciLoopBackTest)(host, port, c.count, c.stopOnError, testId)
                        : RMCALL(RM_DiagPciLoopBackTestV2)(host, port, c.count, c.stopOnError, testId, c.endless,
                                                           c.pattern);
  }
  uint32_t code = kCodeInternal;
  if (type == kExternal) code = kCodeExternal;
  if (type == kPhy) code = kCodePhy;
  if (type == kMac) code = kCodeMac;
  if (version >= 4) {
    return RMCALL(RM_DiagLoopBackTestV3)(host, port, code, c.count, c.stopOnError, testId, c.endless, c.pattern);
  }
  const auto narrow = static_cast<uint8_t>(code);
  return version == 1 ? RMCALL(RM_DiagLoopBackTest)(host, port, narrow, c.count, c.stopOnError, testId)
                      : RMCALL(RM_DiagLoopBackTestV2)(host, port, narrow, c.count, c.stopOnError, testId,
                                                      c.endless, c.pattern);
}

// The report; its exit (0 passed or canceled, else the failed test's).
int32_t PrintLoopbackReport(const RM_DiagResults& r, bool endless) {
  const std::string elapsed = FormatElapsedTime(r.TimeToExecute);
  const int ms = static_cast<int>(r.TimeToExecute);
  if (!Succeeded(r)) {
    if (endless)
      Out("\nLoopback - Result = %s, error cycles = %d; time to execute = %s\n", DiagResultText(r.DiagStatus),
          static_cast<int>(r.Cycle), elapsed.c_str());
    else
      Out("\nLoopback - Result = %s, cycles complete = %d; error cycles = %d; time to execute = %d ms\n",
          DiagResultText(r.DiagStatus), static_cast<int>(r.CompletedCycles), static_cast<int>(r.Cycle), ms);
    return FailedTestExit(r.DiagStatus);
  }
  if (r.State == kStateCanceled) {
    Out("\nLoopback Test Canceled.\n");
    RunningTest().state.store(RunningDiagTest::kCanceled);
  }
  const int xmit = static_cast<int>(r.TransmitErrors), recv = static_cast<int>(r.ReceiveErrors);
  if (xmit != 0 || recv != 0) {
    if (endless)
      Out("\nLoopback Test Failed; xmt errors = %d; rcv errors = %d; time to execute = %s\n", xmit, recv,
          elapsed.c_str());
    else
      Out("\nLoopback Test Failed; xmt errors = %d; rcv errors = %d; time to execute = %d ms\n", xmit, recv, ms);
    return FailedTestExit(0);
  }
  if (endless)
    Out("\nLoopback Test Succeeded; time to execute = %s\n", elapsed.c_str());
  else
    Out("\nLoopback Test Succeeded; cycles complete = %d; time to execute = %d ms\n",
        static_cast<int>(r.CompletedCycles), ms);
  return 0;
}

// A PHY loopback that failed on a port without a PHY says why that may be.
void NoteMissingPhy(RM_HostAddr host, HBA_WWN port) {
  std::vector<uint8_t> sff(kSffBytes, 0);
  uint32_t size = kSffBytes;
  if (RMCALL(RM_GetSffData)(host, port, sff.data(), &size) != 0 || sff[kSffIdentifierOffset] == 0)
    Out("\nIf this is a mezzanine adapter, this error is expected, since there is no PHY on a mezzanine adapter.\n");
}

int32_t LoopbackTest(CommandArgs& args) {
  if (args.count != 4 && args.count != 5) {
    Out("error: wrong number of arguments used with 'loop back' diagnostic command.\n");
    Usage(kLoopbackUsage);
    return kUsageError;
  }
  RM_HostAddr host{};
  if (const int32_t refused = TakePort(args, &host); refused != 0) return refused;
  const DecimalArg type = ReadDecimalArg(args.args[1]);
  const DecimalArg count = ReadDecimalArg(args.args[2]);
  const DecimalArg stop = ReadDecimalArg(args.args[3]);
  if (!type.valid) Out("Error: invalid 'Type' used. \n");
  if (!count.valid) Out("Error: invalid 'Count' used. \n");
  if (!stop.valid) Out("Error: invalid 'StopOnError' used. \n");
  if (!type.valid || !count.valid || !stop.valid) {
    Usage(kLoopbackUsage);
    return kUsageError;
  }
  uint32_t converged = 0;
  if (RMCALL(RM_GetHBAFeature)(host, args.port, kFeatureCnaFunction, &converged) == 0 && converged == 1) {
    uint32_t supported = 0;
    const int32_t status =
        static_cast<int32_t>(RMCALL(RM_GetHBAFeature)(host, args.port, kFeatureConvergedLoopback, &supported));
    if (status != 0) {
      Out("\nError: unable to determine if adapter supports Loopback Tests.\n");
      PrintRmError(status);
      return status;
    }
    if (supported == 0) {
      Out("\nThe specified loopback test is not supported on this adapter.\n");
      PrintRmError(kStatusHardwareOrFirmwareNotSupported);
      return kStatusHardwareOrFirmwareNotSupported;
    }
  }
  static constexpr const char* kTestLines[] = {
      "\nTest to be run: PCI Loopback\n", "\nTest to be run: Internal Loopback\n",
      "\nTest to be run: External Loopback\n", nullptr,
      "\nTest to be run: PHY Loopback\n", "\nTest to be run: MAC Loopback\n"};
  bool ok = true;
  if (type.value > kMac || type.value == 3) {
    Out("\nError: invalid 'Type' used (%d). \n\n", static_cast<int>(type.value));
    ok = false;
  } else {
    Out("%s", kTestLines[type.value]);
  }
  Cycles cycles;
  cycles.pattern = args.count == 5 ? args.args[4] : nullptr;
  if (!CheckCycles(count.value, stop.value, cycles.pattern, true) || !ok) {
    Usage(kLoopbackUsage);
    return kUsageError;
  }
  if (type.value != kPciLoopback &&
      RefuseNameChange(host, args.port, "Please reboot the system. Loopback test is not allowed at this time.\n\n"))
    return kStatusInvalidWwn;
  PortList list;
  list.Read(host, args.port);
  if (RefusePortState(list, "\nSource HBA port is disabled. Unable to start loopback test.\n")) return kStatusLinkDown;

  StartInterruptibleTest(host, args.port);
  cycles.endless = count.value == 0;
  cycles.count = cycles.endless ? kEndlessCount : count.value;
  cycles.stopOnError = static_cast<uint8_t>(stop.value);
  const uint32_t version = DiagnosticsVersion(host, args.port);
  ApplyVersion(version, cycles, false);
  if ((type.value == kPhy || type.value == kMac) && version < 4) {
    Out("\n%s loopback not supported on this host\n", type.value == kPhy ? "PHY" : "MAC");
    EndInterruptibleTest();
    return kStatusDiagUnavailable;
  }
  if (type.value == kExternal && PlugMissing(host, args.port, list)) {
    PrintPlugMissing();
    EndInterruptibleTest();
    return kNoPlug;
  }
  uint32_t testId = 0;
  int32_t status = static_cast<int32_t>(StartLoopback(host, args.port, type.value, version, cycles, &testId));
  RM_DiagResults r{};
  if (status != 0) {
    ReportStartFailure(status, "\nDiagnostics not available, error %d\n", "\nUnable to start loopback test, ERROR %d.\n");
  } else if ((status = PollResults(host, args.port, testId, kLoopbackPoll, &r)) == 0) {
    status = PrintLoopbackReport(r, cycles.endless);
    if (type.value == kPhy && !Succeeded(r)) NoteMissingPhy(host, args.port);
  }
  EndInterruptibleTest();
  return status;
}

constexpr CommandEntry kDiagTestCommands[] = {
    {"dporttest", 5, 1, kNoLimit, kPortArg | kChangesState, DPortTest, kDPortUsage},
    {"echotest", 8, 4, kNoLimit, kPortArg | kChangesState, EchoTest, kEchoUsage},
    {"loopbacktest", 8, 1, kNoLimit, kPortArg | kChangesState, LoopbackTest, kLoopbackUsage},
    {"posttest", 8, 1, kNoLimit, kPortArg | kChangesState, PostTest, kPostUsage},
};

}  // namespace

std::span<const CommandEntry> DiagTestCommands() { return kDiagTestCommands; }

}  // namespace portcmd::commands
