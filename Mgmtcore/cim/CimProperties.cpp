#include "cim/CimProperties.h"

#include "mgmtcore/rm_api.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

// The value of a property an instance or object has, in place; null when
// it has none.
template <class Holder>
const CIMValue* ValueOf(const Holder* holder, const char* name) {
  if (holder == nullptr || holder->isUninitialized() || name == nullptr) return nullptr;
  return holder->findValue(name);
}

template <class T>
const T* ScalarOfValue(const CIMValue* value) {
  if (value == nullptr || value->isNull() || value->isArray()) return nullptr;
  return std::get_if<T>(&value->data());
}

template <class T, class Holder>
const T* ScalarIn(const Holder* holder, const char* name) {
  return ScalarOfValue<T>(ValueOf(holder, name));
}

template <class T, class Holder>
T Scalar(const Holder* holder, const char* name, T sentinel) {
  const T* held = ScalarIn<T>(holder, name);
  return held ? *held : sentinel;
}

template <class T>
uint32_t ArrayIn(const CIMInstance* instance, const char* name, const Array<T>*& held) {
  if (instance == nullptr || instance->isUninitialized()) return kStatusCimNotFound;
  const CIMValue* value = ValueOf(instance, name);
  if (value == nullptr) return kStatusCimNoSuchProperty;
  held = std::get_if<Array<T>>(&value->data());
  if (value->isNull() || held == nullptr) return kStatusCimTypeMismatch;
  return kStatusOk;
}

template <class T>
uint32_t ArrayOf(const CIMInstance* instance, const char* name, Array<T>& out) {
  const Array<T>* held = nullptr;
  const uint32_t status = ArrayIn(instance, name, held);
  if (status == kStatusOk) out = *held;
  return status;
}

}  // namespace

uint8_t GetUint8Property(const CIMInstance* instance, const char* name) {
  return Scalar<kvtcim::Uint8>(instance, name, 0xFF);
}
uint16_t GetUint16Property(const CIMInstance* instance, const char* name) {
  return Scalar<kvtcim::Uint16>(instance, name, 0xFFFF);
}
uint32_t GetUint32Property(const CIMInstance* instance, const char* name) {
  return Scalar<kvtcim::Uint32>(instance, name, 0xFFFFFFFFu);
}
uint32_t GetUint32Property(const kvtcim::CIMObject* object, const char* name) {
  return Scalar<kvtcim::Uint32>(object, name, 0xFFFFFFFFu);
}
uint64_t GetUint64Property(const CIMInstance* instance, const char* name) {
  return Scalar<kvtcim::Uint64>(instance, name, ~uint64_t{0});
}
int32_t GetSint32Property(const CIMInstance* instance, const char* name) {
  return Scalar<kvtcim::Sint32>(instance, name, -1);
}
int32_t GetBooleanProperty(const CIMInstance* instance, const char* name) {
  const kvtcim::Boolean* held = ScalarIn<kvtcim::Boolean>(instance, name);
  return held ? (*held ? 1 : 0) : -1;
}
String GetStringProperty(const CIMInstance* instance, const char* name) {
  return Scalar<String>(instance, name, String(kCimNotAvailable));
}
String GetStringProperty(const kvtcim::CIMObject* object, const char* name) {
  return Scalar<String>(object, name, String(kCimNotAvailable));
}

const String* StringPropertyIn(const CIMInstance& instance, const char* name) {
  return ScalarIn<String>(&instance, name);
}

const Array<kvtcim::Uint32>* Uint32ArrayPropertyIn(const CIMInstance& instance, const char* name) {
  const Array<kvtcim::Uint32>* held = nullptr;
  return ArrayIn(&instance, name, held) == kStatusOk ? held : nullptr;
}

const String* StringIn(const CIMValue* value) { return ScalarOfValue<String>(value); }

const Array<kvtcim::Uint32>* Uint32ArrayIn(const CIMValue* value) {
  if (value == nullptr || value->isNull()) return nullptr;
  return std::get_if<Array<kvtcim::Uint32>>(&value->data());
}

uint32_t Uint32Of(const CIMValue* value) {
  const kvtcim::Uint32* held = ScalarOfValue<kvtcim::Uint32>(value);
  return held ? *held : 0xFFFFFFFFu;
}

uint32_t GetStringArrayProperty(const CIMInstance* instance, const char* name, Array<String>& out) {
  return ArrayOf(instance, name, out);
}
uint32_t GetUint32ArrayProperty(const CIMInstance* instance, const char* name, Array<kvtcim::Uint32>& out) {
  return ArrayOf(instance, name, out);
}

uint32_t GetUint8ArrayProperty(const CIMInstance* instance, const char* name, Array<kvtcim::Uint8>& out) {
  return ArrayOf(instance, name, out);
}
uint32_t GetSint8ArrayProperty(const CIMInstance* instance, const char* name, Array<kvtcim::Sint8>& out) {
  return ArrayOf(instance, name, out);
}

namespace {

// The elements of a string array value in place, as CIMValue::get reads
// them: another element type throws, a null value reads as none.
const Array<String>& StringsIn(const CIMValue& value) {
  static const Array<String> kNone;
  const Array<String>* held = std::get_if<Array<String>>(&value.data());
  if (held == nullptr) kvtcim::throwTypeMismatch(value);
  return value.isNull() ? kNone : *held;
}

}  // namespace

bool GetIdentityInfoValue(const CIMInstance* instance, const String& key, const char* keysProperty,
                          const char* valuesProperty, String& out) {
  const CIMValue* keys = ValueOf(instance, keysProperty);
  if (keys == nullptr || !keys->isArray()) return false;
  bool assigned = false;
  const Array<String>& names = StringsIn(*keys);
  for (kvtcim::Uint32 i = 0; i < names.size(); ++i) {
    if (!String::equalNoCase(names[i], key)) continue;
    const CIMValue* values = ValueOf(instance, valuesProperty);
    if (values == nullptr || !values->isArray()) continue;
    const Array<String>& texts = StringsIn(*values);
    if (i >= texts.size()) continue;  // no value for this description
    out = texts[i];
    assigned = true;
  }
  return assigned;
}

void GetOtherIdentifyingInfo(const CIMInstance* instance, const String& description, String& out) {
  GetIdentityInfoValue(instance, description, "IdentifyingDescriptions", "OtherIdentifyingInfo", out);
}

String FirstIdentifyingInfo(const CIMInstance& instance, std::initializer_list<const char*> descriptions) {
  for (const char* description : descriptions) {
    String text;
    GetOtherIdentifyingInfo(&instance, description, text);
    if (!text.empty()) return text;
  }
  return String();
}

String SerialKeyOf(const CIMInstance& port) {
  return FirstIdentifyingInfo(port, {kSerialAndSubAdapter, kSerialNumber, kVpdSerialNumber});
}

String SerialNumberOfKey(const String& key) {
  const kvtcim::Uint32 colon = key.find(kvtcim::Char16(':'));
  return colon == kvtcim::CIM_NOT_FOUND ? key : key.subString(0, colon);
}

uint32_t GetUint16Or32Property(const CIMInstance* instance, const char* name) {
  const uint16_t narrow = GetUint16Property(instance, name);
  if (narrow != 0xFFFF) return narrow;
  return GetUint32Property(instance, name);
}

bool HasProperty(const CIMInstance& instance, const char* name) {
  return !instance.isUninitialized() && instance.findProperty(name) != kvtcim::CIM_NOT_FOUND;
}

String PropertyText(const CIMInstance& instance, const char* name) {
  if (instance.isUninitialized()) return String();
  const kvtcim::Uint32 at = instance.findProperty(name);
  if (at == kvtcim::CIM_NOT_FOUND) return String();
  return instance.getProperty(at).getValue().toString();
}

bool Holds(const String& haystack, const String& needle) {
  return !needle.empty() && haystack.find(needle) != kvtcim::CIM_NOT_FOUND;
}

bool EqualNoCase(const String& a, const char* b) { return String::equalNoCase(a, String(b)); }

bool PropertyHolds(const CIMInstance& instance, const char* name, const String& text) {
  return HasProperty(instance, name) && Holds(PropertyText(instance, name), text);
}

const CIMInstance* FirstHolding(const Array<CIMInstance>& instances, const char* name, const String& text) {
  for (const CIMInstance& instance : instances)
    if (PropertyHolds(instance, name, text)) return &instance;
  return nullptr;
}

void SetProperty(CIMInstance& instance, const char* name, const CIMValue& value) {
  const kvtcim::Uint32 at = instance.findProperty(name);
  if (at != kvtcim::CIM_NOT_FOUND) instance.removeProperty(at);
  instance.addProperty(kvtcim::CIMProperty(name, value));
}

}  // namespace cim
