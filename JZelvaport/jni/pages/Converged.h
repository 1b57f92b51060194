// What the converged-adapter pages add to the shared page helpers: the
// addresses of a method whose port is a Mac, priority bitmaps as lists,
// and heap records that are freed on every path.
#pragma once
#include <jni.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace jnibridge {

// The host address and the port's eight bytes, each byte checked (1002),
// the port's through its own getter (getMacByte for a Mac).
inline Addresses ReadAddresses(Call& call, jmethodID getHostByte, jobject host, jmethodID getPortByte,
                               jobject port) {
  const RM_HostAddr h = call.Host(host, getHostByte);
  return {h, call.Wwn(port, getPortByte)};
}

// A zeroed record on the heap; 'failStatus' when it cannot be had.
template <class T>
std::unique_ptr<T> HeapRecord(uint32_t failStatus) {
  T* record = new (std::nothrow) T;
  if (record == nullptr) Throw(failStatus);
  std::memset(static_cast<void*>(record), 0, sizeof(T));
  return std::unique_ptr<T>(record);
}

// Element p of a priority list is bit p of the bitmap; bits above 7 are dropped.
inline jintArray BitmapList(Call& call, uint32_t bitmap) {
  uint32_t list[8];
  for (int p = 0; p < 8; ++p) list[p] = (bitmap >> p) & 1u;
  return call.Ints(list, 8);
}

// The bitmap of a priority list: bit p from element p (not 0). A list
// shorter than 8 is read as far as it goes; null is 1002.
uint32_t ListBitmap(Call& call, jintArray list);

}  // namespace jnibridge
