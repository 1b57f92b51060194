// The natives of the Java test harness (class Harness): the fake library's
// script and log (found in the loaded libMgmtcore.so when it is the fake),
// the platform's fake clock, a capture of the process's standard output,
// and, with the real library, its attribute lists as raw bytes and the
// entries of CIM hosts.
#include <dlfcn.h>
#include <fcntl.h>
#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"
#include "plat/clock.h"

namespace {

void* Management() {
  static void* handle = dlopen("libMgmtcore.so", RTLD_NOW | RTLD_NOLOAD);
  return handle;
}

template <class F>
F Symbol(const char* name) {
  void* handle = Management();
  return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

struct Capture {
  int saved = -1;
  std::string path;
};
Capture g_capture;

// A case's fake clock ends with the case. The clock itself stays: a
// thread of the library may still be leaving a wait on it.
plat::FakeClock g_fakeClock;
std::optional<plat::ScopedClock> g_fakeClockInstalled;

std::vector<uint8_t> Bytes(JNIEnv* env, jbyteArray array) {
  std::vector<uint8_t> out(static_cast<size_t>(env->GetArrayLength(array)));
  env->GetByteArrayRegion(array, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(out.data()));
  return out;
}

// A Java text into a fixed field of a record, cut to leave its NUL.
void CopyField(JNIEnv* env, jstring text, char* field, size_t capacity) {
  std::memset(field, 0, capacity);
  if (text == nullptr) return;
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars == nullptr) return;
  std::strncpy(field, chars, capacity - 1);
  env->ReleaseStringUTFChars(text, chars);
}

// The secret of a file into a field: its first line, cut to leave the NUL.
bool ReadSecret(const char* path, char* field, size_t capacity) {
  std::memset(field, 0, capacity);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = read(fd, field, capacity - 1);
  close(fd);
  if (n <= 0) return false;
  field[std::strcspn(field, "\r\n")] = '\0';
  return true;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_Harness_answer(JNIEnv* env, jclass, jstring name, jint status, jobjectArray outs) {
  using AnswerFn = void (*)(const char*, uint32_t, const uint8_t* const*, const uint32_t*, uint32_t);
  auto answer = Symbol<AnswerFn>("KvtFakeRm_Answer");
  if (answer == nullptr) return;
  std::vector<std::vector<uint8_t>> data;
  const jsize n = outs ? env->GetArrayLength(outs) : 0;
  for (jsize i = 0; i < n; ++i) {
    auto element = static_cast<jbyteArray>(env->GetObjectArrayElement(outs, i));
    data.push_back(Bytes(env, element));
    env->DeleteLocalRef(element);
  }
  std::vector<const uint8_t*> pointers;
  std::vector<uint32_t> lengths;
  for (const auto& d : data) pointers.push_back(d.data()), lengths.push_back(static_cast<uint32_t>(d.size()));
  const char* text = env->GetStringUTFChars(name, nullptr);
  answer(text, static_cast<uint32_t>(status), pointers.data(), lengths.data(), static_cast<uint32_t>(n));
  env->ReleaseStringUTFChars(name, text);
}

JNIEXPORT void JNICALL Java_Harness_reset(JNIEnv*, jclass) {
  if (auto reset = Symbol<void (*)()>("KvtFakeRm_Reset")) reset();
  g_fakeClockInstalled.reset();
}

JNIEXPORT jstring JNICALL Java_Harness_log(JNIEnv* env, jclass) {
  auto log = Symbol<size_t (*)(char*, size_t)>("KvtFakeRm_Log");
  if (log == nullptr) return env->NewStringUTF("");
  std::vector<char> text(log(nullptr, 0));
  log(text.data(), text.size());
  return env->NewStringUTF(text.data());
}

JNIEXPORT jboolean JNICALL Java_Harness_isFake(JNIEnv*, jclass) {
  return Symbol<void (*)()>("KvtFakeRm_Reset") != nullptr ? JNI_TRUE : JNI_FALSE;
}

// An auto-advancing fake clock for the rest of the case.
JNIEXPORT void JNICALL Java_Harness_fakeClock(JNIEnv*, jclass) {
  if (!g_fakeClockInstalled) g_fakeClockInstalled.emplace(g_fakeClock);
}

JNIEXPORT jlong JNICALL Java_Harness_sleptMs(JNIEnv*, jclass) {
  return g_fakeClockInstalled ? static_cast<jlong>(g_fakeClock.sleptMs()) : -1;
}

JNIEXPORT void JNICALL Java_Harness_captureStdout(JNIEnv*, jclass) {
  std::fflush(stdout);
  char name[] = "/tmp/kvt-jni-stdout-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return;
  g_capture.path = name;
  g_capture.saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

JNIEXPORT jstring JNICALL Java_Harness_capturedStdout(JNIEnv* env, jclass) {
  if (g_capture.saved < 0) return env->NewStringUTF("");
  std::fflush(stdout);
  dup2(g_capture.saved, STDOUT_FILENO);
  close(g_capture.saved);
  g_capture.saved = -1;
  std::string text;
  if (FILE* f = std::fopen(g_capture.path.c_str(), "rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
  }
  std::remove(g_capture.path.c_str());
  return env->NewStringUTF(text.c_str());
}

// The real library's list of one page ("adapter", "port", "server",
// "statistics") for a host address and WWN; null when it refuses.
JNIEXPORT jbyteArray JNICALL Java_Harness_list(JNIEnv* env, jclass, jstring page, jbyteArray host,
                                               jbyteArray wwn) {
  using ListFn = RM_STATUS (*)(RM_HostAddr, HBA_WWN, RM_AttributeList*, uint32_t*);
  const char* text = env->GetStringUTFChars(page, nullptr);
  const std::string which = text;
  env->ReleaseStringUTFChars(page, text);
  const char* name = which == "adapter"      ? "RM_GetHBAAttributes"
                     : which == "port"       ? "RM_GetPortAttributes"
                     : which == "server"     ? "RM_GetServerAttributes"
                                             : "RM_GetPortStatistics";
  auto op = Symbol<ListFn>(name);
  if (op == nullptr) return nullptr;
  RM_HostAddr h{};
  HBA_WWN w{};
  env->GetByteArrayRegion(host, 0, 8, reinterpret_cast<jbyte*>(&h));
  env->GetByteArrayRegion(wwn, 0, 8, reinterpret_cast<jbyte*>(w.wwn));
  std::vector<uint8_t> buffer(4096);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  if (op(h, w, reinterpret_cast<RM_AttributeList*>(buffer.data()), &size) != 0) return nullptr;
  jbyteArray out = env->NewByteArray(static_cast<jsize>(size));
  env->SetByteArrayRegion(out, 0, static_cast<jsize>(size), reinterpret_cast<const jbyte*>(buffer.data()));
  return out;
}

// A record operation of the real library (host, WWN, record): the record
// after the call, 'in' its bytes before; null when the operation fails.
JNIEXPORT jbyteArray JNICALL Java_Harness_record(JNIEnv* env, jclass, jstring operation, jbyteArray host,
                                                 jbyteArray wwn, jbyteArray in) {
  using RecordFn = RM_STATUS (*)(RM_HostAddr, HBA_WWN, void*);
  const char* text = env->GetStringUTFChars(operation, nullptr);
  auto op = Symbol<RecordFn>(text);
  env->ReleaseStringUTFChars(operation, text);
  if (op == nullptr) return nullptr;
  RM_HostAddr h{};
  HBA_WWN w{};
  env->GetByteArrayRegion(host, 0, 8, reinterpret_cast<jbyte*>(&h));
  env->GetByteArrayRegion(wwn, 0, 8, reinterpret_cast<jbyte*>(w.wwn));
  std::vector<uint8_t> record = Bytes(env, in);
  if (op(h, w, record.data()) != 0) return nullptr;
  jbyteArray out = env->NewByteArray(static_cast<jsize>(record.size()));
  env->SetByteArrayRegion(out, 0, static_cast<jsize>(record.size()), reinterpret_cast<const jbyte*>(record.data()));
  return out;
}

// A CIM host for the real library: its entry put in the library's CIM host
// table (the password read from 'secretFile', an owner-only file, so it is
// on no command line and in no Java string; wiped here once the library
// holds its copy) and its host address; null when the library refuses
// either.
JNIEXPORT jbyteArray JNICALL Java_Harness_cimHost(JNIEnv* env, jclass, jstring address, jint port, jstring user,
                                                  jstring nameSpace, jstring secretFile) {
  using EntryFn = RM_STATUS (*)(CIMCredentials*, uint32_t);
  using AddressFn = RM_STATUS (*)(const char*, uint16_t, RM_HostAddr*);
  auto handleEntry = Symbol<EntryFn>("RM_HandleCimHostEntry");
  auto cimAddress = Symbol<AddressFn>("RM_RemoteCimHostAddr");
  if (handleEntry == nullptr || cimAddress == nullptr) return nullptr;
  CIMCredentials entry{};
  CopyField(env, address, entry.IpAddress, sizeof entry.IpAddress);
  CopyField(env, user, entry.UserName, sizeof entry.UserName);
  CopyField(env, nameSpace, entry.NameSpace, sizeof entry.NameSpace);
  entry.PortNumber = static_cast<uint32_t>(port);
  char secretPath[4096];
  CopyField(env, secretFile, secretPath, sizeof secretPath);
  if (!ReadSecret(secretPath, entry.Password, sizeof entry.Password)) return nullptr;
  const RM_STATUS added = handleEntry(&entry, RM_CIM_ENTRY_REPLACE);
  explicit_bzero(entry.Password, sizeof entry.Password);
  RM_HostAddr host{};
  if (added != 0 || cimAddress(entry.IpAddress, static_cast<uint16_t>(port), &host) != 0) return nullptr;
  constexpr jsize kBytes = sizeof host;
  jbyteArray out = env->NewByteArray(kBytes);
  if (out != nullptr) env->SetByteArrayRegion(out, 0, kBytes, reinterpret_cast<const jbyte*>(&host));
  return out;
}

}  // extern "C"
