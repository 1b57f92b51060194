// What the converged-adapter pages share: the two addresses of a method,
// texts from Java that must fit a fixed field, priority bitmaps as lists,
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

namespace jnibridge {

struct Addresses {
  RM_HostAddr host;
  HBA_WWN port;
};
// The host address and the port's eight bytes, each byte checked (1002).
inline Addresses ReadAddresses(Call& call, jmethodID getHostByte, jobject host, jmethodID getPortByte,
                               jobject port) {
  const RM_HostAddr h = call.Host(host, getHostByte);
  return {h, call.Wwn(port, getPortByte)};
}
inline Addresses ReadAddresses(Call& call, jmethodID getWwnByte, jobject host, jobject port) {
  return ReadAddresses(call, getWwnByte, host, getWwnByte, port);
}
// The usual pair of lookups and the read.
inline Addresses ReadWwnAddresses(Call& call, jobject host, jobject port) {
  jclass wwn = call.FindClass("Wwn");
  jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
  return ReadAddresses(call, getWwnByte, host, port);
}

// A Java text for a field of 'room' bytes with its NUL: its characters
// (null, or not to be had: 1003); one that does not fit is refused with 4
// rather than cut into another value.
inline std::string FieldText(Call& call, jstring text, size_t room) {
  if (text == nullptr) Throw(kStatusJniObjectAlloc);
  Utf8Chars chars(call, text);
  if (chars.view().size() >= room) Throw(kStatusInvalidArgument);
  return std::string(chars.view());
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
