// Runs of the program's entry function in this process, with its console
// captured: the exit code as the entry function returns it (codes above 255
// and negative ones included), the output and the error texts.
#pragma once
#include <string>
#include <vector>

namespace portcmdtest {

struct RunResult {
  int code = 0;
  std::string out;
  std::string err;
  std::vector<std::string> argsAfter;  // the argument texts after the run (program name first)
};

// Runs CliMain with "Portcmd" and 'args'; 'input' feeds the shell and the
// password prompts (an empty input reads as end of file).
RunResult RunCli(std::vector<std::string> args, const std::string& input = "");

}  // namespace portcmdtest
