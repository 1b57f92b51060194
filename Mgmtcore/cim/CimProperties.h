// Reading one property of a provider's instance: the getters every CIM
// method and operation wrapper shares (one copy; the wrappers add theirs
// beside these).
//
// A scalar getter accepts exactly one CIM type, without widening (a uint16
// getter does not read a uint8 or uint32 property), and answers its
// sentinel when the instance is absent or uninitialized, the property is
// missing (names match without regard to case) or null, or of another
// type. A sentinel reads like a real value of the same bits: callers take
// it as "not reported". An array getter answers a status instead and
// replaces the caller's array only on 0. None of them throws.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "cimclient/Cim.h"

namespace cim {

// What a missing text reads as.
inline constexpr const char* kCimNotAvailable = "Not Available";

uint8_t GetUint8Property(const kvtcim::CIMInstance* instance, const char* name);     // 255
uint16_t GetUint16Property(const kvtcim::CIMInstance* instance, const char* name);   // 0xFFFF
uint32_t GetUint32Property(const kvtcim::CIMInstance* instance, const char* name);   // 0xFFFFFFFF
uint32_t GetUint32Property(const kvtcim::CIMObject* object, const char* name);
uint64_t GetUint64Property(const kvtcim::CIMInstance* instance, const char* name);   // all ones
int32_t GetSint32Property(const kvtcim::CIMInstance* instance, const char* name);    // -1
// 1 true, 0 false; -1 not reported.
int32_t GetBooleanProperty(const kvtcim::CIMInstance* instance, const char* name);
kvtcim::String GetStringProperty(const kvtcim::CIMInstance* instance, const char* name);  // "Not Available"
kvtcim::String GetStringProperty(const kvtcim::CIMObject* object, const char* name);

// 0 and the array; 412 no instance, 418 no such property, 419 null, not an
// array or another element type (the array is left as it was).
uint32_t GetStringArrayProperty(const kvtcim::CIMInstance* instance, const char* name,
                                kvtcim::Array<kvtcim::String>& out);
uint32_t GetUint32ArrayProperty(const kvtcim::CIMInstance* instance, const char* name,
                                kvtcim::Array<kvtcim::Uint32>& out);
uint32_t GetUint8ArrayProperty(const kvtcim::CIMInstance* instance, const char* name,
                               kvtcim::Array<kvtcim::Uint8>& out);
uint32_t GetSint8ArrayProperty(const kvtcim::CIMInstance* instance, const char* name,
                               kvtcim::Array<kvtcim::Sint8>& out);

// The same reads in place, for a reader that only looks (valid while the
// instance is unchanged): what the getter would answer, or null where it
// answers its sentinel or a non-zero status.
const kvtcim::String* StringPropertyIn(const kvtcim::CIMInstance& instance, const char* name);
const kvtcim::Array<kvtcim::Uint32>* Uint32ArrayPropertyIn(const kvtcim::CIMInstance& instance, const char* name);

// The values of the properties a reader takes from one instance, found
// together (in place, valid while the instance is unchanged; null for a
// missing property or an uninitialized instance), and what the getters
// answer for a value found so.
template <size_t N>
class PropertyValues {
 public:
  PropertyValues(const kvtcim::CIMInstance& instance, const kvtcim::PropertyKey (&names)[N]) {
    values_.fill(nullptr);
    if (!instance.isUninitialized()) instance.findValues(names, N, values_.data());
  }
  const kvtcim::CIMValue* operator[](size_t i) const { return values_[i]; }

 private:
  std::array<const kvtcim::CIMValue*, N> values_;
};
const kvtcim::String* StringIn(const kvtcim::CIMValue* value);                   // StringPropertyIn
const kvtcim::Array<kvtcim::Uint32>* Uint32ArrayIn(const kvtcim::CIMValue* value);  // Uint32ArrayPropertyIn
uint32_t Uint32Of(const kvtcim::CIMValue* value);                                // GetUint32Property

// The identifying information an instance gives for a description: every
// element of IdentifyingDescriptions equal to it (without regard to case)
// assigns the OtherIdentifyingInfo element of the same index, so the last
// match wins. 'out' stays as it was when either property is missing, the
// descriptions are no array, nothing matches, or OtherIdentifyingInfo has
// no element at the matched index. Throws a client exception (not a
// CIMException) when a property holds another type.
void GetOtherIdentifyingInfo(const kvtcim::CIMInstance* instance, const kvtcim::String& description,
                             kvtcim::String& out);
// The same lookup over two string arrays the caller names: the value at the
// index where 'keysProperty' holds 'key' (IdentityInfoType and
// IdentityInfoValue of a software identity); true when it assigned one.
bool GetIdentityInfoValue(const kvtcim::CIMInstance* instance, const kvtcim::String& key, const char* keysProperty,
                          const char* valuesProperty, kvtcim::String& out);

// The first description of the list that gives a non-empty text (its
// GetOtherIdentifyingInfo); empty when none does.
kvtcim::String FirstIdentifyingInfo(const kvtcim::CIMInstance& instance, std::initializer_list<const char*> descriptions);

// The descriptions of an adapter's serial number, and the orders the
// lookups try them in.
inline constexpr const char* kSerialAndSubAdapter = "SerialNumber + Sub-AdapterID";
inline constexpr const char* kSerialNumber = "SerialNumber";
inline constexpr const char* kVpdSerialNumber = "VPD:SERIAL_NUMBER";
// The serial key of a port: its adapter (or sub-adapter) as the provider
// names it; its part before the first ':' is the serial number.
kvtcim::String SerialKeyOf(const kvtcim::CIMInstance& port);
kvtcim::String SerialNumberOfKey(const kvtcim::String& key);

// A number the two providers publish with different widths (uint16 or
// uint32): its value either way, 0xFFFFFFFF otherwise.
uint32_t GetUint16Or32Property(const kvtcim::CIMInstance* instance, const char* name);

// The property's value as text ("" when the instance or property is
// missing), and whether it holds 'text' (case-sensitive; an empty text is
// held by nothing, so an empty port text never picks an arbitrary port).
kvtcim::String PropertyText(const kvtcim::CIMInstance& instance, const char* name);
bool HasProperty(const kvtcim::CIMInstance& instance, const char* name);
bool PropertyHolds(const kvtcim::CIMInstance& instance, const char* name, const kvtcim::String& text);
// The first instance, in order, whose property holds 'text' as above; null
// when none does.
const kvtcim::CIMInstance* FirstHolding(const kvtcim::Array<kvtcim::CIMInstance>& instances, const char* name,
                                        const kvtcim::String& text);

// Replaces a property of a method's copy of an instance: any property of
// that name is removed, then a plain one (no array size, reference class
// or class origin, not propagated) is added with the value.
void SetProperty(kvtcim::CIMInstance& instance, const char* name, const kvtcim::CIMValue& value);

// Contains, equal without regard to case: the texts' comparisons.
bool Holds(const kvtcim::String& haystack, const kvtcim::String& needle);
bool EqualNoCase(const kvtcim::String& a, const char* b);

}  // namespace cim
