#include "frame/Frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/Text.h"

namespace jnibridge {

namespace {

// Set by JniSetJniDebugMode; read without synchronisation, as a word.
volatile int32_t g_debug = 0;

}  // namespace

void SetDebug(int32_t value) { g_debug = value; }

void Throw(uint32_t status) { throw Fail{status}; }

bool DebugOn() { return g_debug != 0; }

void Trace(const char* format, ...) {
  if (!DebugOn()) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

jclass Call::FindClass(const char* name) {
  jclass cls = env_->FindClass(name);
  if (cls == nullptr) {
    env_->ExceptionClear();
    Throw(kStatusJniClassSetup);
  }
  return cls;
}

jmethodID Call::Record(jclass cls, jmethodID id) {
  owners_.emplace_back(id, cls);
  return id;
}

jmethodID Call::Method(jclass cls, const char* name, const char* signature) {
  jmethodID id = env_->GetMethodID(cls, name, signature);
  if (id == nullptr) {
    env_->ExceptionClear();
    Throw(kStatusJniMethodSetup);
  }
  return Record(cls, id);
}

jmethodID Call::DescribedMethod(jclass cls, const char* name, const char* signature) {
  jmethodID id = env_->GetMethodID(cls, name, signature);
  if (id == nullptr) {
    Check(true);
    Throw(kStatusJniMethodInvoke);
  }
  return Record(cls, id);
}

void Call::Check(bool describe) {
  if (env_->ExceptionCheck() == JNI_FALSE) return;
  if (describe) env_->ExceptionDescribe();
  env_->ExceptionClear();
  Throw(kStatusJniMethodInvoke);
}

void Call::Reserve(jint refs) {
  if (env_->EnsureLocalCapacity(refs) != 0) {
    env_->ExceptionClear();
    Throw(kStatusJniObjectAlloc);
  }
}

void Call::Need(jobject object) {
  if (object == nullptr) Throw(kStatusJniMethodInvoke);
}

void Call::Need(jobject object, jmethodID method) {
  Need(object);
  // A method a superclass declares has one id for every class it was looked
  // up in: an object of any of them may take it.
  bool known = false;
  for (const auto& [id, cls] : owners_) {
    if (id != method) continue;
    if (env_->IsInstanceOf(object, cls) == JNI_TRUE) return;
    known = true;
  }
  if (known) Throw(kStatusJniMethodInvoke);
}

void Call::Drop(jobject local) {
  std::erase_if(owners_, [&](const auto& owner) { return owner.second == local; });
  env_->DeleteLocalRef(local);
}

void Call::NeedInstance(jobject object, jclass cls, uint32_t status) {
  if (object == nullptr || env_->IsInstanceOf(object, cls) != JNI_TRUE) Throw(status);
}

HBA_WWN Call::Wwn(jobject holder, jmethodID getByte) {
  Need(holder, getByte);
  HBA_WWN wwn{};
  for (jint i = 0; i < 8; ++i) {
    wwn.wwn[i] = static_cast<uint8_t>(env_->CallByteMethod(holder, getByte, i));
    Check();
  }
  return wwn;
}

RM_HostAddr Call::Host(jobject holder, jmethodID getByte) {
  const HBA_WWN bytes = Wwn(holder, getByte);
  RM_HostAddr host;
  static_assert(sizeof host == sizeof bytes.wwn);
  std::memcpy(&host, bytes.wwn, sizeof host);
  return host;
}

jobject Call::New(jclass cls, jmethodID ctor, const Args& args) {
  jobject object = env_->NewObjectA(cls, ctor, args.data());
  if (object == nullptr) {
    env_->ExceptionClear();
    Throw(kStatusJniObjectAlloc);
  }
  // A constructor that threw leaves no object; one that returned normally
  // leaves nothing pending.
  Check();
  return object;
}

void Call::Fill(jbyteArray array, const uint8_t* data, jsize n) {
  jbyte* elements = env_->GetByteArrayElements(array, nullptr);
  if (elements == nullptr) {
    env_->ExceptionClear();
    Throw(kStatusJniObjectAlloc);
  }
  std::memcpy(elements, data, static_cast<size_t>(n));
  env_->ReleaseByteArrayElements(array, elements, 0);
}

jbyteArray Call::NewBytes(jsize n) {
  jbyteArray array = env_->NewByteArray(n);
  if (array == nullptr) {
    env_->ExceptionClear();
    Throw(kStatusJniObjectAlloc);
  }
  return array;
}

jbyteArray Call::Bytes(const uint8_t* data, jsize n) {
  jbyteArray array = NewBytes(n);
  Fill(array, data, n);
  return array;
}

jintArray Call::Ints(const uint32_t* data, jsize n) {
  jintArray array = env_->NewIntArray(n);
  if (array == nullptr) {
    env_->ExceptionClear();
    Throw(kStatusJniObjectAlloc);
  }
  jint* elements = env_->GetIntArrayElements(array, nullptr);
  if (elements == nullptr) {
    env_->ExceptionClear();
    Throw(kStatusJniObjectAlloc);
  }
  std::memcpy(elements, data, sizeof(jint) * static_cast<size_t>(n));
  env_->ReleaseIntArrayElements(array, elements, 0);
  return array;
}

jstring Call::Text(std::string_view field, uint32_t failStatus) {
  field = field.substr(0, field.find('\0'));
  // A short plain-ASCII text is already modified UTF-8 and only needs its NUL.
  char ascii[256];
  std::string converted;
  const char* text = ascii;
  if (field.size() < sizeof ascii &&
      std::all_of(field.begin(), field.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::memcpy(ascii, field.data(), field.size());
    ascii[field.size()] = '\0';
  } else {
    converted = ModifiedUtf8(field);
    text = converted.c_str();
  }
  jstring string = env_->NewStringUTF(text);
  if (string == nullptr) {
    env_->ExceptionClear();
    Throw(failStatus);
  }
  return string;
}

void Call::Void(jobject object, jmethodID method, const Args& args) {
  Need(object, method);
  env_->CallVoidMethodA(object, method, args.data());
  Check();
}

jint Call::Int(jobject object, jmethodID method) {
  Need(object, method);
  const jint v = env_->CallIntMethod(object, method);
  Check();
  return v;
}

jbyte Call::Byte(jobject object, jmethodID method) {
  Need(object, method);
  const jbyte v = env_->CallByteMethod(object, method);
  Check();
  return v;
}

bool Call::Bool(jobject object, jmethodID method) {
  Need(object, method);
  const jboolean v = env_->CallBooleanMethod(object, method);
  Check();
  return v == JNI_TRUE;
}

jobject Call::Object(jobject object, jmethodID method) {
  Need(object, method);
  jobject v = env_->CallObjectMethod(object, method);
  Check();
  if (v == nullptr) Throw(kStatusJniMethodInvoke);
  return v;
}

Utf8Chars::Utf8Chars(Call& call, jstring text) : env_(call.env()), text_(text) {
  if (text == nullptr) return;
  chars_ = env_->GetStringUTFChars(text, nullptr);
  if (chars_ == nullptr) {
    env_->ExceptionClear();
    Throw(kStatusJniObjectAlloc);
  }
}

Utf8Chars::~Utf8Chars() {
  if (chars_ != nullptr) env_->ReleaseStringUTFChars(text_, chars_);
}

std::vector<uint8_t> ListBuffer(size_t bytes) {
  try {
    return std::vector<uint8_t>(bytes);
  } catch (const std::bad_alloc&) {
    Throw(kStatusBufferAllocation);
  }
}

ThreadNotice::ThreadNotice(bool announce) : announce_(announce) {
  if (announce_) RM_NewThread(0);
}

ThreadNotice::~ThreadNotice() {
  if (announce_) RM_ThreadExit(0);
}

}  // namespace jnibridge
