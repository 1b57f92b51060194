// Program start: loading and starting the management library, the
// operating modes (secure management, local-only, read-only, virtual
// machine), the global options h=, m=, u=, p=, n= and the CIM admission
// rules, then the dispatch of the command.
#pragma once
#include <cstdint>

namespace portcmd {

// The program's entry: returns the exit code (the command's status, or the
// start's own codes: -1, 1, 2, 4, 65, 165, 181). The argument texts may be
// changed in place (passwords are overwritten).
int CliMain(int argc, char** argv);

// 1 when this process runs as a member of the built-in Administrators
// group, else 0 (a check that fails counts as not a member).
int32_t IsAdministrator();

// Operating settings of the product key (LocalModeOnly, Appro, IpPort):
// 0, or 199 when a value is missing or of another registry type.
int ReadOperatingSettings();
// The port of this host's agent (IpPort, read as the agent reads it) as the
// target port, when the setting holds one; secure management reads it too,
// since its commands go to that agent.
void ReadAgentPortSetting();

}  // namespace portcmd
