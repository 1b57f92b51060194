// Records, files and outside checks the report tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "report/Records.h"
#include "testsupport/TempRoot.h"

namespace reporttest {

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process id keeps two runs of the suite side by side (two clones, or
// the normal and the sanitizer build) off each other's files.
inline std::filesystem::path OutFile(const std::string& name) {
  return std::filesystem::path(testing::TempDir()) /
         ("kvt_report_" + std::to_string(::getpid()) + "_" + name);
}

inline size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A gathered Fibre Channel port on the fabric.
inline report::FcPortRecord FcPort(const std::string& wwn, const std::string& fabric) {
  report::FcPortRecord p;
  p.PortWWN = wwn;
  p.FabricName = fabric;
  p.DetailsGathered = 1;
  return p;
}

inline std::unique_ptr<report::HostRecord> Host(const std::string& name) {
  auto h = std::make_unique<report::HostRecord>();
  h->HostName = name;
  return h;
}

inline report::AdapterRecord& AddAdapter(report::HostRecord& host, const std::string& name) {
  host.adapters.push_back(std::make_unique<report::AdapterRecord>());
  host.adapters.back()->AdapterName = name;
  host.adapters.back()->SerialNumber = name + "-SN";
  return *host.adapters.back();
}

// The status of a shell command.
inline int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A file beside this one: the compiler names sources relative to the build
// folder, the parent of the staged tree.
inline std::string SourceFile(const std::string& name) {
  std::filesystem::path here(__FILE__);
  if (here.is_relative()) here = kvttest::stageDir().parent_path() / here;
  return (here.parent_path() / name).lexically_normal().string();
}

}  // namespace reporttest
