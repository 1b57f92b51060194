// Basic types of the CIM client: the scalar CIM types, texts, CIM names and
// the array container every list of the interface uses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cimclient/Export.h"

namespace kvtcim {

using Boolean = bool;
using Uint8 = uint8_t;
using Sint8 = int8_t;
using Uint16 = uint16_t;
using Sint16 = int16_t;
using Uint32 = uint32_t;
using Sint32 = int32_t;
using Uint64 = uint64_t;
using Sint64 = int64_t;
using Real32 = float;
using Real64 = double;
using Char16 = char16_t;

// What an index search answers when nothing matched.
inline constexpr Uint32 CIM_NOT_FOUND = 0xFFFFFFFFu;

// The CIM types (DSP0004), scalar or array alike.
enum CIMType {
  CIMTYPE_BOOLEAN,
  CIMTYPE_UINT8,
  CIMTYPE_SINT8,
  CIMTYPE_UINT16,
  CIMTYPE_SINT16,
  CIMTYPE_UINT32,
  CIMTYPE_SINT32,
  CIMTYPE_UINT64,
  CIMTYPE_SINT64,
  CIMTYPE_REAL32,
  CIMTYPE_REAL64,
  CIMTYPE_CHAR16,
  CIMTYPE_STRING,
  CIMTYPE_DATETIME,
  CIMTYPE_REFERENCE,
};

// The CIM-XML name of a type ("uint32", "string", "reference", ...).
KVTCIM_API const char* cimTypeToString(CIMType type);
// The type of a CIM-XML type name; false for an unknown name.
KVTCIM_API bool cimTypeFromString(std::string_view name, CIMType& out);

// A text of 16-bit characters. Conversions to and from 8-bit texts are UTF-8.
class KVTCIM_API String {
 public:
  String() = default;
  String(const char* utf8);
  String(const std::string& utf8);
  String(std::u16string text) : text_(std::move(text)) {}
  String(const char16_t* text);

  Uint32 size() const { return static_cast<Uint32>(text_.size()); }
  bool empty() const { return text_.empty(); }
  Char16 operator[](Uint32 index) const;  // IndexOutOfBoundsException past the end
  // The text in UTF-8.
  std::string getCString() const;
  const std::u16string& u16() const { return text_; }

  String& append(const String& more);
  String& append(Char16 c);
  String& operator+=(const String& more) { return append(more); }
  // The first position of 'needle' at or after 'from', CIM_NOT_FOUND when absent.
  Uint32 find(const String& needle, Uint32 from = 0) const;
  Uint32 find(Char16 c, Uint32 from = 0) const;
  // 'count' characters from 'pos' (to the end by default).
  String subString(Uint32 pos, Uint32 count = CIM_NOT_FOUND) const;
  // ASCII letters folded to lower case, other characters unchanged.
  void toLower();
  void clear() { text_.clear(); }

  static bool equalNoCase(const String& a, const String& b);
  static int compareNoCase(const String& a, const String& b);

  friend bool operator==(const String& a, const String& b) { return a.text_ == b.text_; }
  friend bool operator!=(const String& a, const String& b) { return a.text_ != b.text_; }
  friend bool operator<(const String& a, const String& b) { return a.text_ < b.text_; }
  friend String operator+(String a, const String& b) { return a.append(b); }

  static const String EMPTY;

 private:
  std::u16string text_;
};

// A CIM name (class, property, method, parameter): names equal without
// regard to case. A default name is null.
class KVTCIM_API CIMName {
 public:
  CIMName() = default;
  CIMName(const String& name) : name_(name) {}
  CIMName(String&& name) : name_(std::move(name)) {}
  CIMName(const char* name) : name_(name) {}
  const String& getString() const { return name_; }
  bool isNull() const { return name_.empty(); }
  bool equal(const CIMName& other) const { return String::equalNoCase(name_, other.name_); }
  friend bool operator==(const CIMName& a, const CIMName& b) { return a.equal(b); }
  friend bool operator!=(const CIMName& a, const CIMName& b) { return !a.equal(b); }

 private:
  String name_;
};

// A namespace name ("root/korvat"); equal without regard to case, as names.
class KVTCIM_API CIMNamespaceName {
 public:
  CIMNamespaceName() = default;
  CIMNamespaceName(const String& name);
  CIMNamespaceName(const char* name) : CIMNamespaceName(String(name)) {}
  const String& getString() const { return name_; }
  bool isNull() const { return name_.empty(); }
  friend bool operator==(const CIMNamespaceName& a, const CIMNamespaceName& b) {
    return String::equalNoCase(a.name_, b.name_);
  }

 private:
  String name_;
};

// An ordered list. Elements are kept one per slot so that every element
// type, Boolean included, hands out real references.
template <typename T>
class Array {
 public:
  Array() = default;
  Array(std::initializer_list<T> items) {
    for (const T& item : items) append(item);
  }
  Uint32 size() const { return static_cast<Uint32>(slots_.size()); }
  void append(const T& item) { slots_.push_back(Slot{item}); }
  void append(T&& item) { slots_.push_back(Slot{std::move(item)}); }
  void appendArray(const Array& more) { slots_.insert(slots_.end(), more.slots_.begin(), more.slots_.end()); }
  void insert(Uint32 index, const T& item);
  void remove(Uint32 index, Uint32 count = 1);
  void clear() { slots_.clear(); }
  void reserveCapacity(Uint32 capacity) { slots_.reserve(capacity); }
  T& operator[](Uint32 index);
  const T& operator[](Uint32 index) const;
  friend bool operator==(const Array& a, const Array& b) {
    if (a.size() != b.size()) return false;
    for (Uint32 i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

  // Range-for over the elements.
  template <typename A, typename V>
  class Iter {
   public:
    Iter(A* array, Uint32 index) : array_(array), index_(index) {}
    V& operator*() const { return (*array_)[index_]; }
    Iter& operator++() {
      ++index_;
      return *this;
    }
    bool operator!=(const Iter& other) const { return index_ != other.index_; }

   private:
    A* array_;
    Uint32 index_;
  };
  Iter<Array, T> begin() { return {this, 0}; }
  Iter<Array, T> end() { return {this, size()}; }
  Iter<const Array, const T> begin() const { return {this, 0}; }
  Iter<const Array, const T> end() const { return {this, size()}; }

 private:
  struct Slot {
    T value;
  };
  std::vector<Slot> slots_;
};

// Thrown by Array and String for an index past the end (defined with the
// other exception classes).
[[noreturn]] KVTCIM_API void throwIndexOutOfBounds(Uint32 index, Uint32 size);

template <typename T>
void Array<T>::insert(Uint32 index, const T& item) {
  if (index > size()) throwIndexOutOfBounds(index, size());
  slots_.insert(slots_.begin() + index, Slot{item});
}
template <typename T>
void Array<T>::remove(Uint32 index, Uint32 count) {
  if (index > size() || count > size() - index) throwIndexOutOfBounds(index, size());
  slots_.erase(slots_.begin() + index, slots_.begin() + index + count);
}
template <typename T>
T& Array<T>::operator[](Uint32 index) {
  if (index >= size()) throwIndexOutOfBounds(index, size());
  return slots_[index].value;
}
template <typename T>
const T& Array<T>::operator[](Uint32 index) const {
  if (index >= size()) throwIndexOutOfBounds(index, size());
  return slots_[index].value;
}

}  // namespace kvtcim
