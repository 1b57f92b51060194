// The frame every CIM method runs in (Mgmtcore/cim/README.md, "Writing a
// CIM method"): its entry trace, its traces (texts composed in 2,048 bytes),
// the time-out handler of the methods that have one and the catch-all.
//
//   uint32_t CimClientApi::GetThing(const String& port, uint32_t& thing) {
//     return RunMethod({.place = "CimClientApi::GetThing"}, [&](CimMethodFrame& m) {
//       ...
//       m.Tracef(__LINE__, "Got %s", text);
//       return kStatusOk;
//     });
//   }
//
// The catch-all: anything the body throws (a CIMException of the session
// core with its own code included) is traced ("Exception", then the
// exception line with host "," user) and leaves the method as
// CIMException(CIM_ERR_FAILED), which the operation wrappers report as
// 401; a method that absorbs answers a status instead. A method's
// departures from the frame are fields of its CimMethod.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>
#include <type_traits>

#include "cim/CimClientApi.h"
#include "mgmtcore/rm_api.h"

namespace cim {

struct CimMethod {
  // "CimClientApi::<method>": the place of every trace line.
  const char* place = "";
  // The entry trace; null: none.
  const char* entry = "Init";
  // The catch-all's debug line (null: none) and a line after it.
  const char* exceptionTrace = "Exception";
  const char* exceptionExit = nullptr;
  // A CIMException leaves the method as it came (traced), not as
  // CIM_ERR_FAILED.
  bool passesCimException = false;
  // Absorbing methods answer this status instead of throwing.
  bool absorbs = false;
  uint32_t absorbedStatus = kStatusError;
  // The catch-all disconnects the session first (a method that holds a
  // connection of its own).
  bool disconnectFirst = false;
  // A ConnectionTimeoutException answers 303 after this line (null: none).
  bool timeoutGives303 = false;
  const char* timeoutTrace = nullptr;
};

// Inside one method call: its traces.
class CimMethodFrame {
 public:
  // Texts are composed in this many bytes (a longer one is cut at 2,047).
  static constexpr size_t kTextBytes = 2048;

  CimMethodFrame(CimClientApi& session, const CimMethod& method) : session_(session), method_(method) {}
  const char* Place() const { return method_.place; }
  void Trace(int line, const char* text) const;
  void Tracef(int line, const char* format, ...) const __attribute__((format(printf, 3, 4)));
  // True for a failed status, after tracing 'text' (the method's line for
  // that failure): `if (m.Failed(status, __LINE__, "...")) return status;`.
  bool Failed(uint32_t status, int line, const char* text) const {
    if (status == kStatusOk) return false;
    Trace(line, text);
    return true;
  }

  // The handlers (called inside a catch block).
  uint32_t CatchAll(int line) const;
  uint32_t TimedOut(int line) const;
  // Traces a CIMException and throws it on unchanged (after the
  // disconnect of a method that holds its own connection).
  [[noreturn]] void PassOn(int line, const kvtcim::CIMException& e) const;

 private:
  void DisconnectFirst() const;
  CimClientApi& session_;
  const CimMethod& method_;
};

template <class Body>
uint32_t CimClientApi::RunMethod(const CimMethod& method, Body&& body, std::source_location where) {
  CimMethodFrame frame(*this, method);
  const int line = static_cast<int>(where.line());
  if (method.entry) frame.Trace(line, method.entry);
  try {
    if constexpr (std::is_invocable_v<Body, CimMethodFrame&>)
      return body(frame);
    else
      return body();
  } catch (const kvtcim::ConnectionTimeoutException&) {
    if (method.timeoutGives303) return frame.TimedOut(line);
    return frame.CatchAll(line);
  } catch (const kvtcim::CIMException& e) {
    if (method.passesCimException) frame.PassOn(line, e);
    return frame.CatchAll(line);
  } catch (...) {
    return frame.CatchAll(line);
  }
}

}  // namespace cim
