// The general usage and the help text of one command.
#pragma once
#include <cstdint>

// The boot parameters and their values: the bootparams help group and the
// end of setbootparams' usage.
#define PORTCMD_BOOT_PARAMETER_LIST \
    "    Adapter Parameters\n\n" \
    "       Parameter Name                  Parameter Value\n\n" \
    "       DefaultAlpa             All     { Value }\n" \
    "       EnableAdapterBoot       All     { State } (0=Disable, 1=Enable)\n" \
    "       EnableBootFromSan       All     { State } (0=Disable, 1=Enable)\n" \
    "       LinkSpeed               All     { 0, 1, 2, 4, 8 }\n" \
    "       PlogiRetryTimer         All     { 0, 1, 2, 3 }\n" \
    "       Topology                All     { 0, 1, 2, 3 }\n" \
    "       AutoScan                X86     { 0, 1, 2, 3 }\n" \
    "       AutoBootSectorEnable    X86     { State } (0=Disable, 1=Enable)\n" \
    "       EDD30Enable             X86     { State } (0=Disable, 1=Enable)\n" \
    "       EnvVarEnable            X86     { State } (0=Disable, 1=Enable)\n" \
    "       SpinupDelayEnable       X86     { State } (0=Disable, 1=Enable)\n" \
    "       StartUnitCommandEnable  X86     { State } (0=Disable, 1=Enable)\n" \
    "       BootTargetScan          EFI     { 0, 1, 2 }\n" \
    "       DevicePathSelection     EFI     { 0, 1 }\n" \
    "       MaxLunsPerTarget        EFI     { Value }\n" \
    "       ResetDelayTimer         EFI     { Value }\n" \
    "       SfsFlag                 OB      { State } (0=Disable, 1=Enable)\n\n" \
    "   Boot Device Parameters\n\n" \
    "       Parameter Name                  Parameter Value\n\n" \
    "       D_ID                    All     { Value [BootDev <Value2>] }\n" \
    "       LUN                     All     { Value [BootDev <Value2>] }\n" \
    "       TargetWwpn              All     { Value [BootDev <Value2>] }\n" \
    "       TargetID                OB      { Value }\n\n"

namespace portcmd {

extern const char* const kUsageSyntaxText;
extern const char* const kCommandSummaryText;
extern const char* const kShellCommandsText;

// "\n"; the syntax text (outside the shell); the command summary; the shell
// commands (in the shell); the local-only and read-only notes.
void PrintUsage();

// A request of 0 or 1 words: "\n" and the help text of the row that 'word'
// selects, 0; -1 when no row selects it or the row has no help text of its
// own. Two or more words never name one command: nothing is printed, -1
// ('next' is not looked at).
int32_t PrintCommandHelp(int32_t words, const char* word, const char* next);

// One word: the first help group whose name's first n characters it begins
// with (n the group's match length), 0; -1 when none. Two words, the first
// beginning with "bootp": the detail of the boot parameter whose name
// begins with the second word's first character, which then leaves the
// library and ends the program with 0 (ProgramExit); 0 when none matches.
// 4 without a word; -1 otherwise.
int32_t PrintHelpTopic(int32_t words, const char* first, const char* second);

}  // namespace portcmd
