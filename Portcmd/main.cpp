// Portcmd: the command-line program of the management suite.
#include "cli/Start.h"

int main(int argc, char** argv) { return portcmd::CliMain(argc, argv); }
