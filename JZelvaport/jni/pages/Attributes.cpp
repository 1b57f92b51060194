// The attribute pages of a host, an adapter and an adapter port: one list
// read from the library, each parameter of the holder's one setter taken
// from the list by id in its Java form, a fixed default for every missing
// attribute. The rows below are the setters' parameters in order; the
// descriptors are built from them.
#include <jni.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/Frame.h"
#include "frame/ListWalk.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Args;
using jnibridge::AttributeList;
using jnibridge::Call;

enum class Form {
  Wwn,          // eight bytes; zeros
  Text,         // text; the row's default text
  Int,          // 32-bit; the row's default
  Mask64,       // one bit of a 64-bit word; false
  Mask32,       // one bit of a 32-bit word; false
  Temperature,  // the board temperature word: the degrees
  TempState,    // the board temperature word: the state
  NumberText,   // a number held as text; -1
  Classes,      // the classes of service as "F123" letters; mask 1
  Map32,        // 32 bytes as a new byte array; zeros
  FunctionType, // a 16- or 32-bit value by its length; 0
  Flag,         // true when the 32-bit value is not 0; false
};

struct Param {
  Form form;
  uint16_t id;
  int32_t number = 0;          // the default of an Int, the bit of a mask
  const char* text = nullptr;  // the default of a Text
};

constexpr const char* kUnknown = "Unknown";
constexpr const char* kNotAvailable = "Not Available";

Param T(uint16_t id, const char* dflt = kUnknown) { return {Form::Text, id, 0, dflt}; }
Param N(uint16_t id, const char* dflt = kNotAvailable) { return {Form::Text, id, 0, dflt}; }
Param I(uint16_t id, int32_t dflt = 0) { return {Form::Int, id, dflt}; }
Param W(uint16_t id) { return {Form::Wwn, id}; }

const std::array kServerParams = {T(0x101), T(0x102), T(0x103), T(0x104), T(0x108), I(0x10A, -1)};

const std::array kAdapterParams = {
    W(0x206),      T(0x201),      T(0x202),      T(0x203),      T(0x204),      T(0x219),
    T(0x205),      T(0x207),      T(0x208),      T(0x215),      T(0x209),      T(0x20A),
    T(0x210),      T(0x24F),      N(0x211),      N(0x212),      N(0x224),      I(0x20B),
    T(0x20D),      I(0x214),      T(0x216),      I(0x20E),      I(0x220),      N(0x221),
    N(0x222),      Param{Form::Mask64, 0x226, 0}, Param{Form::Mask64, 0x226, 1},
    Param{Form::Mask64, 0x226, 2}, Param{Form::Mask64, 0x226, 7}, Param{Form::Mask64, 0x226, 3},
    Param{Form::Mask32, 0x228, 0}, Param{Form::Mask32, 0x228, 1}, Param{Form::Mask64, 0x226, 10},
    Param{Form::Temperature, 0x227}, Param{Form::TempState, 0x227}, I(0x225, 3), I(0x22C),
    N(0x233),      N(0x234),      N(0x235),      N(0x236),      I(0x232, 2),   I(0x231),
    I(0x22D),      N(0x24B),      N(0x24C),      N(0x24D),      N(0x24E),      N(0x23E),
    N(0x23F),      N(0x240),      N(0x241),      N(0x242),      N(0x243),      N(0x244),
    N(0x245),      N(0x23C),      N(0x23D),      I(0x248, -1),  I(0x22B, -1),  N(0x246),
    N(0x247),      Param{Form::NumberText, 0x24A}, I(0x230, -1), T(0x250),     T(0x251),
    I(0x255),      I(0x256, -1),
};
static_assert(kAdapterParams.size() == 68);

const std::array kPortParams = {
    W(0x301),      W(0x302),      I(0x304),      I(0x305),      I(0x306),      I(0x322),
    Param{Form::Classes, 0x307}, Param{Form::Map32, 0x308}, Param{Form::Map32, 0x309},
    T(0x303),      T(0x30D),      I(0x30A),      I(0x30B),      N(0x34A),      I(0x30C),
    W(0x30F),      I(0x30E),      Param{Form::FunctionType, 0x320}, I(0x310),  I(0x311),
    I(0x312),      I(0x321),      I(0x325),      T(0x323),      T(0x324),      T(0x331),
    T(0x32F),      T(0x358),      T(0x330),      T(0x32C),      T(0x32D),      T(0x32E),
    T(0x34C),      T(0x34B),      N(0x359),      Param{Form::Flag, 0x332}, T(0x333),
    I(0x334),      T(0x336),      T(0x335),      I(0x337),      Param{Form::Flag, 0x338},
    Param{Form::Flag, 0x348}, Param{Form::Flag, 0x349}, I(0x339), I(0x33A),  I(0x33B),
    I(0x33C),      I(0x33D),      I(0x33E),      I(0x33F),      I(0x340),      I(0x341),
    I(0x342),      I(0x343),      I(0x344),      I(0x347),      I(0x357),      I(0x345),
    I(0x346),      T(0x34E),      T(0x34D),      I(0x354),      T(0x34F),      T(0x350),
    T(0x351),      I(0x352),      I(0x353, -1),  I(0x355, 2),   I(0x361, 2),
    Param{Form::Flag, 0x356}, I(0x362),
};
static_assert(kPortParams.size() == 72);

template <size_t N>
std::string Descriptor(const std::array<Param, N>& params) {
  std::string d = "(";
  for (const Param& p : params) {
    switch (p.form) {
      case Form::Wwn: d += "LWwn;"; break;
      case Form::Text:
      case Form::Classes: d += "Ljava/lang/String;"; break;
      case Form::Mask64:
      case Form::Mask32:
      case Form::Flag: d += "Z"; break;
      case Form::Map32: d += "[B"; break;
      default: d += "I"; break;
    }
  }
  return d + ")V";
}

// The setters' descriptors, made once.
const std::string kServerSetter = Descriptor(kServerParams);
const std::string kAdapterSetter = Descriptor(kAdapterParams);
const std::string kPortSetter = Descriptor(kPortParams);

// The board temperature word: current degrees in bits 0-7, critical
// threshold in 8-15, warning threshold in 16-23.
struct Temperature {
  int32_t degrees = 0;
  int32_t state = 0;
};

Temperature ReadTemperature(const AttributeList& list) {
  const auto value = list.u32(0x227);
  if (!value) {
    jnibridge::Trace("JniGetAdapterAttributes: HA_BOARD_TEMP: 0. (Attribute NOT FOUND)\n");
    return {};
  }
  const uint32_t word = *value;
  jnibridge::Trace("JniGetAdapterAttributes: HA_BOARD_TEMP: 0x%x\n", word);
  if (word == 0) {
    jnibridge::Trace("JniGetAdapterAttributes: Temperature NOT SUPPORTED (0x0)\n");
    return {};
  }
  if (word == 0xFFFFFF) {
    // The library's answer for an adapter stopped for its temperature.
    jnibridge::Trace("JniGetAdapterAttributes: Temperature CRITICAL (0xFFFFFFFF)\n");
    return {static_cast<int32_t>(word), 3};
  }
  const uint32_t t = word & 0xFF, critical = (word >> 8) & 0xFF, warning = (word >> 16) & 0xFF;
  if (t < warning) {
    jnibridge::Trace("currentTemp=%d (Normal)\n", static_cast<int>(t));
    return {static_cast<int32_t>(t), 1};
  }
  if (t < critical) {
    jnibridge::Trace("currentTemp=%d (Warning)\n", static_cast<int>(t));
    return {static_cast<int32_t>(t), 2};
  }
  jnibridge::Trace("currentTemp=%d (Critical)\n", static_cast<int>(t));
  return {static_cast<int32_t>(t), 3};
}

// A number held as text: base 16 when it holds a letter (so "0x1a" too),
// else base 10; -1 when missing or empty.
int32_t NumberText(const AttributeList& list, uint16_t id) {
  const auto text = list.text(id);
  if (!text || text->empty()) return -1;
  const std::string s(*text);
  bool letter = false;
  for (char c : s) letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return static_cast<int32_t>(std::strtoul(s.c_str(), nullptr, letter ? 16 : 10));
}

std::string Classes(uint32_t mask) {
  std::string text;
  for (int i = 0; i < 4; ++i)
    if (mask & (1u << i)) text += "F123"[i];
  return text;
}

int32_t FunctionType(const AttributeList& list, uint16_t id) {
  const auto value = list.find(id);
  if (!value) return 0;
  if (value->size() == 2) return static_cast<uint16_t>((*value)[0] | ((*value)[1] << 8));
  if (value->size() == 4) return static_cast<int32_t>(*list.u32(id));
  return 0;
}

// The Java objects of the WWN parameters: new Wwn objects filled from one
// byte array.
struct WwnMaker {
  jnibridge::WwnMethods wwn;
  jbyteArray bytes;
  jobject Make(Call& call, const AttributeList& list, uint16_t id) const {
    jobject object = call.New(wwn.cls, wwn.ctor);
    uint8_t value[8] = {};
    if (auto v = list.bytes(id, 8)) std::copy(v->begin(), v->end(), value);
    call.Fill(bytes, value, 8);
    call.Void(object, wwn.setWwn, Args().obj(bytes));
    return object;
  }
};

// The page's strings: a text several parameters carry (a default, mostly)
// is made once and handed to each of them. A page has at most 72 texts, so
// the open-addressed table never fills.
class PageTexts {
 public:
  PageTexts(Call& call, uint32_t failure) : call_(call), failure_(failure) {}
  // 'text' must live as long as the page (a list value or a row's default).
  static constexpr size_t kSlots = 128;
  jstring Get(std::string_view text) {
    size_t k = std::hash<std::string_view>{}(text) % kSlots;
    for (; slots_[k].string != nullptr; k = (k + 1) % kSlots)
      if (slots_[k].text == text) return slots_[k].string;
    slots_[k] = {text, call_.Text(text, failure_)};
    return slots_[k].string;
  }

 private:
  struct Slot {
    std::string_view text;
    jstring string = nullptr;
  };
  Call& call_;
  uint32_t failure_;
  std::array<Slot, kSlots> slots_{};
};

// The setter's arguments from the rows; WWN objects first, then the rest.
template <size_t N>
Args Build(Call& call, const std::array<Param, N>& params, const AttributeList& list, const WwnMaker* wwns,
           uint32_t textFailure) {
  static_assert(N < PageTexts::kSlots);
  PageTexts texts(call, textFailure);
  std::array<jobject, N> objects{};
  for (size_t k = 0; k < N; ++k)
    if (params[k].form == Form::Wwn) objects[k] = wwns->Make(call, list, params[k].id);
  Temperature temperature;
  bool temperatureRead = false;
  Args args(N);
  for (size_t k = 0; k < N; ++k) {
    const Param& p = params[k];
    switch (p.form) {
      case Form::Wwn: args.obj(objects[k]); break;
      case Form::Text: {
        const auto text = list.text(p.id);
        args.obj(texts.Get(text ? *text : std::string_view(p.text)));
        break;
      }
      case Form::Int: args.i(static_cast<int32_t>(list.u32(p.id).value_or(static_cast<uint32_t>(p.number)))); break;
      case Form::Mask64: args.z(((list.u64(p.id).value_or(0) >> p.number) & 1) != 0); break;
      case Form::Mask32: args.z(((list.u32(p.id).value_or(0) >> p.number) & 1) != 0); break;
      case Form::Temperature:
      case Form::TempState:
        if (!temperatureRead) temperature = ReadTemperature(list), temperatureRead = true;
        args.i(p.form == Form::Temperature ? temperature.degrees : temperature.state);
        break;
      case Form::NumberText: args.i(NumberText(list, p.id)); break;
      case Form::Classes: args.obj(call.Text(Classes(list.u32(p.id).value_or(1)), textFailure)); break;
      case Form::Map32: {
        uint8_t map[32] = {};
        if (auto v = list.bytes(p.id, 32)) std::copy(v->begin(), v->end(), map);
        args.obj(call.Bytes(map, 32));
        break;
      }
      case Form::FunctionType: args.i(FunctionType(list, p.id)); break;
      case Form::Flag: args.z(list.u32(p.id).value_or(0) != 0); break;
    }
  }
  return args;
}

using ListOperation = RM_STATUS (*)(RM_HostAddr, HBA_WWN, RM_AttributeList*, uint32_t*);

struct Page {
  const char* holderClass;
  const char* setter;
  const std::string& descriptor;
  size_t listBytes;
  ListOperation operation;
  bool wwns;  // the page carries WWN objects (and the frame's byte array)
  uint32_t textFailure;
};

template <size_t N>
jint ReadPage(Call& call, const Page& page, const std::array<Param, N>& params, jobject hostArg,
              jobject portArg, jobject holder) {
  // The setter's strings and objects all live until it is called.
  call.Reserve(static_cast<jint>(N + 16));
  WwnMaker wwns{};
  jmethodID getWwnByte;
  if (page.wwns) {
    wwns.wwn = jnibridge::LookUpWwnMethods(call);
    getWwnByte = wwns.wwn.getWwnByte;
  } else {
    getWwnByte = call.Method(call.FindClass("Wwn"), "getWwnByte", "(I)B");
  }
  jclass holderClass = call.FindClass(page.holderClass);
  call.Method(holderClass, "<init>", "()V");
  jmethodID setter = call.Method(holderClass, page.setter, page.descriptor.c_str());
  if (page.wwns) wwns.bytes = call.NewBytes(8);
  const auto [host, port] = jnibridge::ReadAddresses(call, getWwnByte, hostArg, portArg);
  call.Need(holder);

  std::vector<uint8_t> buffer = jnibridge::ListBuffer(page.listBytes);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  const uint32_t status = page.operation(host, port, reinterpret_cast<RM_AttributeList*>(buffer.data()), &size);
  if (status != 0) return static_cast<jint>(status);
  const AttributeList list(buffer.data(), buffer.size(), size);
  const Args args = Build(call, params, list, page.wwns ? &wwns : nullptr, page.textFailure);
  call.Void(holder, setter, args);
  return 0;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetServerAttributes(JNIEnv* env, jobject, jobject host, jobject port,
                                                                jobject holder) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetServerAttributes()\n", [&](Call& call) {
    // A string that cannot be made is 1001 on this page.
    const Page page{"HostInfo", "SetHostInfo", kServerSetter, 1024, RM_GetServerAttributes, false,
                    kStatusJniMethodSetup};
    return ReadPage(call, page, kServerParams, host, port, holder);
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetAdapterAttributes(JNIEnv* env, jobject, jobject host, jobject port,
                                                                 jobject holder, jboolean thread) {
  return jnibridge::Run(env, thread, " JNI: Java_MgmtcoreJni_JniGetAdapterAttributes()\n", [&](Call& call) {
    const Page page{"HbaAttributes", "SetHbaAttributes", kAdapterSetter, 4096, RM_GetHBAAttributes, true,
                    kStatusJniObjectAlloc};
    return ReadPage(call, page, kAdapterParams, host, port, holder);
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetAdapterPortAttributes(JNIEnv* env, jobject, jobject host,
                                                                     jobject port, jobject holder, jboolean thread) {
  return jnibridge::Run(env, thread, " JNI: Java_MgmtcoreJni_JniGetAdapterPortAttributes()\n", [&](Call& call) {
    const Page page{"HbaPortAttributes", "SetHbaPortAttributes", kPortSetter, 2048, RM_GetPortAttributes, true,
                    kStatusJniObjectAlloc};
    return ReadPage(call, page, kPortParams, host, port, holder);
  });
}

}  // extern "C"
