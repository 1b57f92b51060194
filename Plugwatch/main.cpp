#include "watch/ServiceModule.h"

int main(int argc, char** argv) { return plugwatch::PlugwatchMain(argc, argv); }
