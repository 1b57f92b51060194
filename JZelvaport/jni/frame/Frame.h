// What every native method of the bridge shares: the thread notice, the
// entry trace, the lookups, the address reads, the builders of Java values
// and the guards that release what was taken. A method's body runs inside
// Run(); a failure is thrown as a Fail with its status and becomes the
// method's result there, so nothing but a status ever reaches the VM.
//
// Every call into Java is followed by an exception check, every allocating
// JNI call by a null check, before the next JNI or library call.
#pragma once
#include <jni.h>

#include <cstdarg>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "mgmtcore/rm_api.h"

namespace jnibridge {

struct Fail {
  uint32_t status;
};
[[noreturn]] void Throw(uint32_t status);

// The process-wide debug flag (JniSetJniDebugMode) and the trace output it
// switches; each line is flushed, since the VM's own output shares stdout.
bool DebugOn();
void SetDebug(int32_t value);
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The arguments of one Call*MethodA call, in order.
class Args {
 public:
  Args() = default;
  explicit Args(size_t capacity) { values_.reserve(capacity); }
  Args& obj(jobject v) { return add([&](jvalue& j) { j.l = v; }); }
  Args& i(int32_t v) { return add([&](jvalue& j) { j.i = v; }); }
  Args& z(bool v) { return add([&](jvalue& j) { j.z = v ? JNI_TRUE : JNI_FALSE; }); }
  Args& b(uint8_t v) { return add([&](jvalue& j) { j.b = static_cast<jbyte>(v); }); }
  Args& c(uint16_t v) { return add([&](jvalue& j) { j.c = v; }); }
  Args& j(uint64_t v) { return add([&](jvalue& j) { j.j = static_cast<jlong>(v); }); }
  const jvalue* data() const { return values_.data(); }
  size_t size() const { return values_.size(); }

 private:
  template <class F>
  Args& add(F set) {
    values_.push_back(jvalue{});
    set(values_.back());
    return *this;
  }
  std::vector<jvalue> values_;
};

class Call {
 public:
  explicit Call(JNIEnv* env) : env_(env) {}
  JNIEnv* env() const { return env_; }

  jclass FindClass(const char* name);                                   // 1000
  jmethodID Method(jclass cls, const char* name, const char* signature);  // 1001
  // A method whose absence the page reports as a failed call: the pending
  // exception described, 1002.
  jmethodID DescribedMethod(jclass cls, const char* name, const char* signature);
  // A pending exception: cleared, 1002 (described first where asked).
  void Check(bool describe = false);
  // Room for 'refs' more local references than JNI guarantees.
  void Reserve(jint refs);  // 1003
  // A needed object that is null: 1002.
  void Need(jobject object);
  // The object a method is called on: null, or of none of the classes the
  // method was looked up in, is 1002 (JNI leaves a method called on an
  // object of another class undefined: the VM crashes). Every call below
  // checks it.
  void Need(jobject object, jmethodID method);
  // An object that must be of 'cls' (a list's element): null, or of another
  // class, is 'status'.
  void NeedInstance(jobject object, jclass cls, uint32_t status = kStatusJniMethodInvoke);

  // Eight calls of the getter (getWwnByte or getMacByte), each checked.
  HBA_WWN Wwn(jobject holder, jmethodID getByte);
  RM_HostAddr Host(jobject holder, jmethodID getByte);

  // Builders: a null result is 1003 (after ExceptionClear).
  jobject New(jclass cls, jmethodID ctor, const Args& args = {});
  jbyteArray Bytes(const uint8_t* data, jsize n);
  jbyteArray NewBytes(jsize n);  // zeros
  jintArray Ints(const uint32_t* data, jsize n);
  // 'failStatus' where a method maps a failed string otherwise.
  jstring Text(std::string_view field, uint32_t failStatus = kStatusJniObjectAlloc);
  // Copies 'n' bytes into an existing array through its elements.
  void Fill(jbyteArray array, const uint8_t* data, jsize n);

  // Calls into Java, each checked (1002).
  void Void(jobject object, jmethodID method, const Args& args = {});
  jint Int(jobject object, jmethodID method);
  jbyte Byte(jobject object, jmethodID method);
  bool Bool(jobject object, jmethodID method);
  // A null result is 1002.
  jobject Object(jobject object, jmethodID method);

  // A class dropped takes its methods' checks with it: its reference may
  // come back for another object.
  void Drop(jobject local);

 private:
  jmethodID Record(jclass cls, jmethodID id);
  JNIEnv* env_;
  // Each method looked up with the class it was looked up in: a page
  // looks up a few dozen.
  std::vector<std::pair<jmethodID, jclass>> owners_;
};

// The modified UTF-8 characters of a Java string, released at scope end.
// A null string has no characters; failing to take them is 1003.
class Utf8Chars {
 public:
  Utf8Chars(Call& call, jstring text);
  ~Utf8Chars();
  Utf8Chars(const Utf8Chars&) = delete;
  Utf8Chars& operator=(const Utf8Chars&) = delete;
  bool null() const { return chars_ == nullptr; }
  std::string_view view() const { return chars_ ? std::string_view(chars_) : std::string_view(); }

 private:
  JNIEnv* env_;
  jstring text_;
  const char* chars_ = nullptr;
};

// A zeroed heap buffer of 'bytes'; 193 when it cannot be had.
std::vector<uint8_t> ListBuffer(size_t bytes);

// RM_NewThread before, RM_ThreadExit after everything, when 'announce'.
class ThreadNotice {
 public:
  explicit ThreadNotice(bool announce);
  ~ThreadNotice();
  ThreadNotice(const ThreadNotice&) = delete;
  ThreadNotice& operator=(const ThreadNotice&) = delete;

 private:
  bool announce_;
};

// One native method: the thread notice, the entry trace ('entryLine', or
// nothing when null) and the body, whose Fail becomes the result.
template <class Body>
jint Run(JNIEnv* env, jboolean threadFlag, const char* entryLine, Body&& body) {
  ThreadNotice notice(threadFlag == JNI_TRUE);
  if (entryLine != nullptr) Trace("%s", entryLine);
  Call call(env);
  try {
    return static_cast<jint>(body(call));
  } catch (const Fail& fail) {
    return static_cast<jint>(fail.status);
  } catch (...) {
    return static_cast<jint>(kStatusAllocationFailed);
  }
}

}  // namespace jnibridge
