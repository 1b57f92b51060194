// Visibility of the CIM client library's classes. The library's interface is
// C++ (value classes and exception classes a caller catches by class), so
// its public classes keep their type information visible; everything else
// in the shared library stays hidden.
#pragma once
#define KVTCIM_API __attribute__((visibility("default")))
