// A typed CIM value: one of the CIM types, scalar or array, possibly null.
#pragma once
#include <variant>

#include "cimclient/ObjectPath.h"

namespace kvtcim {

class KVTCIM_API CIMValue {
 public:
  // A null string.
  CIMValue();
  // A null value of the given type; an array when 'isArray'.
  CIMValue(CIMType type, Boolean isArray, Uint32 arraySize = 0);

  CIMValue(Boolean x) : data_(x) {}
  CIMValue(Uint8 x) : data_(x) {}
  CIMValue(Sint8 x) : data_(x) {}
  CIMValue(Uint16 x) : data_(x) {}
  CIMValue(Sint16 x) : data_(x) {}
  CIMValue(Uint32 x) : data_(x) {}
  CIMValue(Sint32 x) : data_(x) {}
  CIMValue(Uint64 x) : data_(x) {}
  CIMValue(Sint64 x) : data_(x) {}
  CIMValue(Real32 x) : data_(x) {}
  CIMValue(Real64 x) : data_(x) {}
  CIMValue(Char16 x) : data_(x) {}
  CIMValue(const String& x) : data_(x) {}
  CIMValue(String&& x) : data_(std::move(x)) {}
  CIMValue(const char* x) : data_(String(x)) {}
  CIMValue(const CIMDateTime& x) : data_(x) {}
  CIMValue(const CIMObjectPath& x) : data_(x) {}
  CIMValue(const Array<Boolean>& x) : data_(x) {}
  CIMValue(const Array<Uint8>& x) : data_(x) {}
  CIMValue(const Array<Sint8>& x) : data_(x) {}
  CIMValue(const Array<Uint16>& x) : data_(x) {}
  CIMValue(const Array<Sint16>& x) : data_(x) {}
  CIMValue(const Array<Uint32>& x) : data_(x) {}
  CIMValue(const Array<Sint32>& x) : data_(x) {}
  CIMValue(const Array<Uint64>& x) : data_(x) {}
  CIMValue(const Array<Sint64>& x) : data_(x) {}
  CIMValue(const Array<Real32>& x) : data_(x) {}
  CIMValue(const Array<Real64>& x) : data_(x) {}
  CIMValue(const Array<Char16>& x) : data_(x) {}
  CIMValue(const Array<String>& x) : data_(x) {}
  CIMValue(const Array<CIMDateTime>& x) : data_(x) {}
  CIMValue(const Array<CIMObjectPath>& x) : data_(x) {}
  // An array handed over without a copy.
  template <typename T>
  CIMValue(Array<T>&& x) : data_(std::move(x)) {}

  CIMType getType() const;
  Boolean isArray() const;
  Boolean isNull() const { return null_; }
  // Elements of an array value (0 for a scalar or a null value).
  Uint32 getArraySize() const;
  void setNullValue(CIMType type, Boolean isArray, Uint32 arraySize = 0);

  // Typed reads: TypeMismatchException when the value holds another type
  // (or the scalar form of an array type, or the reverse); a null value of
  // the right type leaves 'out' as it was.
  template <typename T>
  void get(T& out) const;
  // Replaces type and value.
  template <typename T>
  void set(const T& x) {
    data_ = Data(x);
    null_ = false;
  }

  // Text form: booleans TRUE/FALSE, integers in decimal, reals in their
  // shortest exact form, references as path texts; an array joins its
  // elements with ',' (so a one-element array reads as its element);
  // a null value is empty.
  String toString() const;
  CIMValue clone() const { return *this; }
  // Same type, array form, null state and value.
  Boolean equal(const CIMValue& other) const;
  friend bool operator==(const CIMValue& a, const CIMValue& b) { return a.equal(b); }

  // One alternative per CIM type, scalars first, in CIMType order.
  using Data = std::variant<Boolean, Uint8, Sint8, Uint16, Sint16, Uint32, Sint32, Uint64, Sint64, Real32, Real64,
                            Char16, String, CIMDateTime, CIMObjectPath, Array<Boolean>, Array<Uint8>, Array<Sint8>,
                            Array<Uint16>, Array<Sint16>, Array<Uint32>, Array<Sint32>, Array<Uint64>,
                            Array<Sint64>, Array<Real32>, Array<Real64>, Array<Char16>, Array<String>,
                            Array<CIMDateTime>, Array<CIMObjectPath>>;
  const Data& data() const { return data_; }

 private:
  Data data_;
  Boolean null_ = false;
};

[[noreturn]] KVTCIM_API void throwTypeMismatch(const CIMValue& value);

template <typename T>
void CIMValue::get(T& out) const {
  const T* held = std::get_if<T>(&data_);
  if (!held) throwTypeMismatch(*this);
  if (!null_) out = *held;
}

}  // namespace kvtcim
