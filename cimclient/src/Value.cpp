/*
 * Keeps a CIM value as one variant plus a null flag, with the index of the variant's alternative
 * standing for both the CIM type and whether it is an array. The type queries decode that index,
 * and a null value still holds an empty alternative of its type so that they work on it too. Text
 * and comparison look at the flag before the data.
 */
#include <charconv>
#include <string>

#include "cimclient/Exceptions.h"
#include "cimclient/Value.h"

namespace kvtcim {

namespace {

constexpr size_t kScalarKinds = 15;  // CIMType values; arrays follow in the same order

// Turns a run-time index into a default-made alternative by trying the compile-time indexes from 0
// up; an index past the last one ends as an empty String.
template <size_t I = 0>
CIMValue::Data dataAt(size_t index) {
  if constexpr (I < std::variant_size_v<CIMValue::Data>) {
    if (index == I) return CIMValue::Data(std::in_place_index<I>);
    return dataAt<I + 1>(index);
  } else {
    return CIMValue::Data(String());
  }
}

std::u16string scalarText(const Boolean& x) { return x ? u"TRUE" : u"FALSE"; }
std::u16string scalarText(const Char16& x) { return std::u16string(1, x); }
std::u16string scalarText(const String& x) { return x.u16(); }
std::u16string scalarText(const CIMDateTime& x) { return x.toString().u16(); }
std::u16string scalarText(const CIMObjectPath& x) { return x.toString().u16(); }
template <typename T>
std::u16string scalarText(const T& x) {
  // to_chars writes the shortest digits that read back the same, so 0.25 stays "0.25", and no
  // terminator, hence the end pointer below.
  char buf[64];
  // Uint8 and Sint8 are numbers here, not characters.
  auto r = std::to_chars(buf, buf + sizeof buf, +x);
  return std::u16string(buf, r.ptr);
}

}  // namespace

CIMValue::CIMValue() : data_(String()), null_(true) {}

CIMValue::CIMValue(CIMType type, Boolean isArray, Uint32 arraySize) { setNullValue(type, isArray, arraySize); }

void CIMValue::setNullValue(CIMType type, Boolean isArray, Uint32) {
  data_ = dataAt(static_cast<size_t>(type) + (isArray ? kScalarKinds : 0));
  null_ = true;
}

CIMType CIMValue::getType() const { return static_cast<CIMType>(data_.index() % kScalarKinds); }

Boolean CIMValue::isArray() const { return data_.index() >= kScalarKinds; }

Uint32 CIMValue::getArraySize() const {
  if (null_ || !isArray()) return 0;
  return std::visit(
      [](const auto& v) -> Uint32 {
        if constexpr (requires { v.size(); } && !std::is_same_v<std::decay_t<decltype(v)>, String>)
          return v.size();
        else
          return 0;
      },
      data_);
}

String CIMValue::toString() const {
  if (null_) return String();
  return std::visit(
      [](const auto& v) -> String {
        using V = std::decay_t<decltype(v)>;
        // String can be indexed as well, so it is excluded by name or its characters would come
        // out comma-separated.
        if constexpr (requires { v[0u]; } && !std::is_same_v<V, String>) {
          std::u16string out;
          for (Uint32 i = 0; i < v.size(); ++i) {
            if (i) out += u',';
            out += scalarText(v[i]);
          }
          return String(out);
        } else {
          return String(scalarText(v));
        }
      },
      data_);
}

Boolean CIMValue::equal(const CIMValue& other) const {
  // Types must match before values do: a Uint8 of 5 differs from a Uint16 of 5, while two nulls of
  // one type are equal.
  if (data_.index() != other.data_.index() || null_ != other.null_) return false;
  return null_ || data_ == other.data_;
}

void throwTypeMismatch(const CIMValue& value) {
  throw TypeMismatchException(String(std::string("the value holds ") + cimTypeToString(value.getType()) +
                                     (value.isArray() ? "[]" : "")));
}

}  // namespace kvtcim
