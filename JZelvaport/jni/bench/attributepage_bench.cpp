// The adapter attribute page through the bridge against the library's own
// call, in one run: RM_GetHBAAttributes of a port of the default lab (a
// 4,096-byte buffer) called from C++, and JniGetAdapterAttributes of the
// same port called from Java in a VM this program embeds (the fixtures'
// class path, the real library). Goal: java_us / cpp_us at most 1.3.
//
//   build/bench/attributepage_bench --benchmark_filter=BM_AttributePage --benchmark_repetitions=5
//
// The kinds run in alternating blocks of 64 (the wake-up cost of a shared
// machine drifts within seconds) and the medians are reported.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "JvmPaths.h"
#include "LoopbackPair.h"
#include "mgmtcore/rm_api.h"
#include "plat/root.h"
#include "simhw/Lab.h"

namespace {

namespace fs = std::filesystem;

JNIEnv* g_env = nullptr;
jclass g_bench = nullptr;
jmethodID g_pages = nullptr;
jobject g_host = nullptr, g_port = nullptr;
HBA_WWN g_wwn{};

bool CppPage() {
  static uint8_t buffer[4096];
  uint32_t size = sizeof buffer;
  return RM_GetHBAAttributes(RM_HostAddr{}, g_wwn, reinterpret_cast<RM_AttributeList*>(buffer), &size) == 0;
}

bool JavaPage() { return g_env->CallStaticIntMethod(g_bench, g_pages, g_host, g_port, 1) == 0; }

void BM_AttributePage(benchmark::State& state) {
  constexpr int kBlock = 64;
  std::vector<double> cppUs, javaUs;
  for (auto _ : state) {
    if (!kvtbench::timedBlock(kBlock, CppPage, cppUs) || !kvtbench::timedBlock(kBlock, JavaPage, javaUs)) {
      state.SkipWithError("a page was refused");
      break;
    }
  }
  const double c = kvtbench::median(cppUs);
  state.counters["cpp_us"] = c;
  state.counters["java_us"] = kvtbench::median(javaUs);
  state.counters["ratio"] = c > 0 ? kvtbench::median(javaUs) / c : 0;
}

BENCHMARK(BM_AttributePage)->UseRealTime()->Unit(benchmark::kMillisecond);

// A root with the default lab, set up with the staged kvtroot.
fs::path SetUpRoot() {
  char pattern[] = "/tmp/kvt-bench-XXXXXX";
  if (!mkdtemp(pattern)) return {};
  const fs::path root = pattern;
  setenv(plat::kSystemRootEnv, root.c_str(), 1);
  plat::setSystemRoot(root);
  const std::string command = std::string(jnitest::kStageCommon) + "/../kvtroot setup > " + (root / "kvtroot.out").string() + " 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return root;
}

jobject NewWwn(JNIEnv* env, const uint8_t* bytes) {
  jclass cls = env->FindClass("Wwn");
  jobject w = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  jbyteArray array = env->NewByteArray(8);
  env->SetByteArrayRegion(array, 0, 8, reinterpret_cast<const jbyte*>(bytes));
  env->CallVoidMethod(w, env->GetMethodID(cls, "setWwn", "([B)V"), array);
  return env->NewGlobalRef(w);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = SetUpRoot();
  if (root.empty()) {
    std::fprintf(stderr, "attributepage_bench: no root\n");
    return 1;
  }
  const simhw::Lab lab = simhw::loadLabFile((root / "simhw" / "lab.json").string());
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fc && g_wwn.wwn[0] == 0) std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), g_wwn.wwn);

  std::string classPath = std::string("-Djava.class.path=") + jnitest::kFixturesJar;
  std::string libraryPath = std::string("-Djava.library.path=") + jnitest::kStageCommon + ":" + jnitest::kHarnessDir;
  // A heap of fixed size, touched at start: growing it and first touches of
  // its pages would be counted against the Java side's blocks only.
  std::string heapMin = "-Xms256m", heapMax = "-Xmx256m", preTouch = "-XX:+AlwaysPreTouch";
  JavaVMOption options[] = {{classPath.data(), nullptr}, {libraryPath.data(), nullptr}, {heapMin.data(), nullptr},
                            {heapMax.data(), nullptr}, {preTouch.data(), nullptr}};
  JavaVMInitArgs init{JNI_VERSION_1_8, static_cast<jint>(std::size(options)), options, JNI_FALSE};
  JavaVM* vm = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&g_env), &init) != JNI_OK) {
    std::fprintf(stderr, "attributepage_bench: no VM\n");
    return 1;
  }
  g_bench = g_env->FindClass("Bench");
  g_pages = g_bench ? g_env->GetStaticMethodID(g_bench, "adapterPages", "(LWwn;LWwn;I)I") : nullptr;
  if (g_pages == nullptr) {
    g_env->ExceptionDescribe();
    return 1;
  }
  static const uint8_t kThisHost[8] = {};
  g_host = NewWwn(g_env, kThisHost);
  g_port = NewWwn(g_env, g_wwn.wwn);
  // The first page loads the bridge, which starts the library.
  if (!JavaPage() || !CppPage()) {
    std::fprintf(stderr, "attributepage_bench: the page was refused\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (!std::getenv("KVT_KEEP_BENCH_ROOTS")) fs::remove_all(root, ec);
  return 0;
}
