// What the configuration, storage and utility pages share: the two leading
// address arguments, Java strings copied into the fixed buffers the
// library takes (refused, never cut, when they do not fit), and list
// buffers sized by a count a peer reported (64-bit, capped).
#pragma once
#include <jni.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"

namespace jnibridge {

struct Addresses {
  RM_HostAddr host;
  HBA_WWN port;
};
inline Addresses ReadAddresses(Call& call, jmethodID getWwnByte, jobject host, jobject port) {
  return {call.Host(host, getWwnByte), call.Wwn(port, getWwnByte)};
}
// The lookups of Wwn and getWwnByte, then both addresses.
inline Addresses LookUpAndReadAddresses(Call& call, jobject host, jobject port) {
  jclass wwn = call.FindClass("Wwn");
  jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
  return ReadAddresses(call, getWwnByte, host, port);
}

// Wwn with <init>, setWwn and getWwnByte, looked up in this order: the
// pages that hand WWNs back as new Wwn objects.
struct WwnMethods {
  jclass cls;
  jmethodID ctor;
  jmethodID setWwn;
  jmethodID getWwnByte;
};
inline WwnMethods LookUpWwnMethods(Call& call) {
  WwnMethods w{};
  w.cls = call.FindClass("Wwn");
  w.ctor = call.Method(w.cls, "<init>", "()V");
  w.setWwn = call.Method(w.cls, "setWwn", "([B)V");
  w.getWwnByte = call.Method(w.cls, "getWwnByte", "(I)B");
  return w;
}

// The lookups of a method that fills a java/util/ArrayList with new
// entries, in this order: Wwn and getWwnByte, the list's two-argument add,
// then the entry class with <init> and its setter.
struct EntryListMethods {
  jmethodID getWwnByte;
  jmethodID add;
  jclass entry;
  jmethodID ctor;
  jmethodID setter;
};
inline EntryListMethods LookUpEntryList(Call& call, const char* entryClass, const char* setter,
                                        const char* descriptor) {
  EntryListMethods m{};
  m.getWwnByte = call.Method(call.FindClass("Wwn"), "getWwnByte", "(I)B");
  m.add = call.Method(call.FindClass("java/util/ArrayList"), "add", "(ILjava/lang/Object;)V");
  m.entry = call.FindClass(entryClass);
  m.ctor = call.Method(m.entry, "<init>", "()V");
  m.setter = call.Method(m.entry, setter, descriptor);
  return m;
}

// Entry i of a java/util/ArrayList ('get'): checked; an entry that is null
// or not of 'entryClass' is 1002, before anything of it is used.
inline jobject ObjectAt(Call& call, jobject list, jmethodID get, jint i, jclass entryClass) {
  call.Need(list, get);
  jobject v = call.env()->CallObjectMethod(list, get, i);
  call.Check();
  call.NeedInstance(v, entryClass);
  return v;
}

// Calls into Java with arguments, each checked (1002); a needed object that
// comes back null is 1002 too.
inline jint IntA(Call& call, jobject o, jmethodID m, const Args& a) {
  call.Need(o, m);
  const jint v = call.env()->CallIntMethodA(o, m, a.data());
  call.Check();
  return v;
}
inline bool BoolA(Call& call, jobject o, jmethodID m, const Args& a) {
  call.Need(o, m);
  const jboolean v = call.env()->CallBooleanMethodA(o, m, a.data());
  call.Check();
  return v == JNI_TRUE;
}
inline jbyte ByteA(Call& call, jobject o, jmethodID m, const Args& a) {
  call.Need(o, m);
  const jbyte v = call.env()->CallByteMethodA(o, m, a.data());
  call.Check();
  return v;
}
inline jobject ObjectA(Call& call, jobject o, jmethodID m, const Args& a) {
  call.Need(o, m);
  jobject v = call.env()->CallObjectMethodA(o, m, a.data());
  call.Check();
  call.Need(v);
  return v;
}

// A Java string as a NUL-terminated text of at most room - 1 bytes: null is
// 1003 (as characters that cannot be had), a longer text 4.
inline std::string FixedText(Call& call, jstring text, size_t room) {
  if (text == nullptr) Throw(kStatusJniObjectAlloc);
  Utf8Chars chars(call, text);
  if (chars.view().size() >= room) Throw(kStatusInvalidArgument);
  return std::string(chars.view());
}

// The largest list buffer a reply's count may make the bridge allocate.
inline constexpr uint64_t kListBufferCap = uint64_t{64} << 20;

// A zeroed buffer of header + count * entry bytes, computed in 64 bits;
// 'failStatus' when it is past the cap or cannot be had.
inline std::vector<uint8_t> CountedBuffer(uint64_t header, uint64_t count, uint64_t entry, uint32_t failStatus) {
  const uint64_t bytes = header + count * entry;
  if (count > kListBufferCap / entry || bytes > kListBufferCap) Throw(failStatus);
  try {
    return std::vector<uint8_t>(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    Throw(failStatus);
  }
}

inline uint32_t LoadU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline void StoreU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (at + 4 <= b.size()) std::memcpy(b.data() + at, &v, 4);
}

// How many entries of 'entry' bytes after 'header' the buffer holds.
inline uint64_t EntriesHeld(const std::vector<uint8_t>& b, size_t header, size_t entry) {
  return b.size() > header ? (b.size() - header) / entry : 0;
}

}  // namespace jnibridge
