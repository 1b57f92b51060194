// Where the out-of-band engine plugs into the discovery engine: the one
// interface the engine reaches it through, and the maker the start calls.
//
// The out-of-band engine walks the host list files, asks each remote and
// CIM host for its ports, gathers them into a cycle list of its own and
// merges that into the owner's main list (MergeLists with inBand 0),
// reporting a change through the owner's callback dispatch. It is not
// built yet: MakeOobEngine makes none, and the host exports answer as
// without one (HostExports.cpp).
#pragma once
#include <cstdint>
#include <memory>

namespace scan {

class CHbaDiscover;

class OobEngine {
 public:
  // State bits of GetState.
  static constexpr uint32_t kRunning = 0x01;
  static constexpr uint32_t kEnabled = 0x02;
  static constexpr uint32_t kInCycle = 0x04;
  static constexpr uint32_t kStopCycle = 0x08;
  static constexpr uint32_t kForced = 0x10;

  virtual ~OobEngine() = default;
  // Reads its settings and starts its cycle thread (interval in seconds;
  // 1-4 mean 90, 0 runs the first, forced cycle only).
  virtual void Start(uint32_t intervalSeconds) = 0;
  // Stops the running cycle, the port threads and the cycle thread, and
  // returns once none of them runs.
  virtual void Stop() = 0;
  // 1 when a new cycle was woken, 0 otherwise.
  virtual int ForceCycle() = 0;
  // Stops the running cycle and waits for its end (with 'giveUp', 5 s at most).
  virtual void KillCycle(int giveUp) = 0;
  virtual void Pause() = 0;
  virtual void ChangeInterval(uint32_t seconds) = 0;
  virtual uint32_t GetState() const = 0;
  // Whether its last cycle changed the main list; 'clear' resets the flag.
  virtual int GetChanged(bool clear) = 0;
  // The agent port it reaches hosts on (the IpPort setting).
  virtual uint16_t AgentPort() const = 0;
};

// The out-of-band engine of 'owner', or none.
std::shared_ptr<OobEngine> MakeOobEngine(CHbaDiscover& owner);

}  // namespace scan
