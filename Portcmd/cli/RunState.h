// The process-wide run state of one Portcmd run: the target chosen by the
// global options, the operating modes, the shell's state and the console
// streams. Every handler reads it; the start (CliMain) fills it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "mgmtcore/rm_api.h"

namespace portcmd {

inline constexpr uint16_t kCimPort = 5988;
inline constexpr const char* kImpliedLocalAgent = "127.0.0.1";
// What a request only this host answers prints for another host.
inline constexpr const char* kLocalOnlyRequest = "\nERROR: This request is supported for local HBA's only.\n";

struct RunState {
  // Target host text (address or name, without port and brackets); empty
  // means this host.
  std::optional<std::string> targetHost;
  uint16_t targetPort = 0;
  bool cimMode = false;
  bool secureMgmt = false;
  bool localOnly = false;
  bool readOnly = false;
  bool inVirtualMachine = false;
  bool shellMode = false;
  HBA_WWN currentPort{};  // port id of the running command

  // Shell state (the shell command).
  std::optional<std::string> shellPortText;  // set by the shell's setport
  bool timerOn = true;

  // The CIM host record registered under m=cim.
  CIMCredentials cim{};

  // Command word buffer (lower case, at most 255 characters).
  std::string commandWord;
};

RunState& Run();
// Clears the run state for a new run (keeps the console streams).
void ResetRunState();

// Console streams: standard input and output unless a test replaces them.
struct Console {
  FILE* in = stdin;
  FILE* out = stdout;
  FILE* err = stderr;
};
Console& Con();

// printf to the console's output. Messages are format strings ("%%" prints
// one percent sign).
void Out(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A text already laid out, as it is.
void OutText(std::string_view text);

// Thrown where the program ends directly with a code; CliMain catches it
// and returns the code, so the program also ends in-process (tests).
struct ProgramExit {
  int code;
};

// The target's host handle (zero for this host): the target host text and
// port resolved and registered in the library's address table. The target
// port becomes the record's port. Handlers call it once at their start.
RM_HostAddr GetHostHandle();

bool HasTargetHost();
bool TargetIsImpliedLocalAgent();  // target host exactly "127.0.0.1"
// For the requests only this host answers (its node tree): another host
// named with h= gets the local-only line, and the handler ends with 2 when
// this is true. The implied local agent of secure management is this host.
bool RefuseOtherHost();

}  // namespace portcmd
