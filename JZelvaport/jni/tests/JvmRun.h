// One VM run of Java cases (Cases.java): -Xcheck:jni, the bridge from the
// staged tree, the fake management library first on LD_LIBRARY_PATH or the
// real one. The run fails on a failed case and on any warning of the
// checks; the whole output is shown then.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace jnitest {

enum class Library { Fake, Real };
enum class ClassPath { Fixtures, ClassSetup };

struct Run {
  int status = -1;
  std::string output;
};

// 'properties': -D settings the cases read (name=value).
Run RunCases(Library library, ClassPath classPath, const std::vector<std::string>& caseClasses,
             const std::vector<std::string>& properties = {});

// kvtroot of the staged tree run in 'root' with 'args' ("setup", ...):
// empty, or what it printed when it failed.
std::string SetUpRoot(const std::filesystem::path& root, const std::vector<std::string>& args);

// GoogleTest assertions on a run: status 0, no warning, every case ok.
void ExpectClean(const Run& run);

// The lab runs: this root set up with the default lab (the VM runs in it),
// and an agent host on 127.0.0.2 in a root of its own with the default lab
// under another name, one of its Fibre Channel ports with its link down.
class LabHosts {
 public:
  LabHosts();
  ~LabHosts();
  // kvt.wwn, kvt.agent.port, kvt.agent.wwn, kvt.agent.down, kvt.agent.name
  // and kvt.agent.root for the cases.
  std::vector<std::string> Properties() const;
  // The SCSI port of this host's port kvt.wwn (for its board's state).
  uint32_t LocalScsiPort() const { return localScsiPort_; }
  bool Ready() const { return ready_; }
  std::string Why() const { return why_; }

 private:
  std::string Start();  // empty when both hosts are up
  struct Agent;
  Agent* agent_ = nullptr;
  bool ready_ = false;
  std::string why_;
  std::string localWwn_, agentWwn_, agentDownWwn_;
  uint16_t port_ = 0;
  uint32_t localScsiPort_ = 0;
};

// A stand-in CIM host served from this process over HTTP, made from the
// default lab under a computer name of its own (so its WWNs and serials
// are its own). The password of its account is in an owner-only file of
// this root, which the harness reads when the VM adds the host's entry:
// it is on no command line, in no Java string and in no log.
class CimHost {
 public:
  static constexpr const char* kPassword = "Vr7kJniCim!44";
  CimHost();
  ~CimHost();
  // kvt.cim.address, kvt.cim.port, kvt.cim.user, kvt.cim.namespace,
  // kvt.cim.secret (the password's file), kvt.cim.name (its host name),
  // kvt.cim.wwn and kvt.cim.node (a Fibre Channel port and its node),
  // kvt.cim.serial (that port's adapter).
  std::vector<std::string> Properties() const;
  // The operations the host was asked for, in order.
  std::vector<std::string> Operations() const;
  bool Ready() const { return why_.empty(); }
  std::string Why() const { return why_; }

 private:
  struct Host;
  std::unique_ptr<Host> host_;
  std::string why_;
};

}  // namespace jnitest
