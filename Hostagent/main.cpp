#include "service/ServiceShell.h"

int main(int argc, char** argv) { return agent::AgentMain(argc, argv); }
