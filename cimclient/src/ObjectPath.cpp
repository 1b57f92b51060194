#include <cstdlib>

#include "cimclient/Exceptions.h"
#include "cimclient/Value.h"

namespace kvtcim {

namespace {

bool digitOrStar(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'*'; }

bool validDateTime(const std::u16string& t) {
  if (t.size() != 25 || t[14] != u'.') return false;
  for (size_t i = 0; i < 14; ++i)
    if (!digitOrStar(t[i])) return false;
  for (size_t i = 15; i < 21; ++i)
    if (!digitOrStar(t[i])) return false;
  if (t[21] == u':') return t.compare(22, 3, u"000") == 0;
  if (t[21] != u'+' && t[21] != u'-') return false;
  for (size_t i = 22; i < 25; ++i)
    if (t[i] < u'0' || t[i] > u'9') return false;
  return true;
}

CIMKeyBinding::Type bindingTypeOf(CIMType type) {
  switch (type) {
    case CIMTYPE_BOOLEAN:
      return CIMKeyBinding::BOOLEAN;
    case CIMTYPE_STRING:
    case CIMTYPE_CHAR16:
    case CIMTYPE_DATETIME:
      return CIMKeyBinding::STRING;
    case CIMTYPE_REFERENCE:
      return CIMKeyBinding::REFERENCE;
    default:
      return CIMKeyBinding::NUMERIC;
  }
}

bool sameNumber(const String& a, const String& b) {
  std::string x = a.getCString(), y = b.getCString();
  if (x == y) return true;
  char* endX = nullptr;
  char* endY = nullptr;
  if (!x.empty() && x[0] == '-') {
    long long vx = std::strtoll(x.c_str(), &endX, 0), vy = std::strtoll(y.c_str(), &endY, 0);
    if (*endX == 0 && *endY == 0) return vx == vy;
  } else {
    unsigned long long vx = std::strtoull(x.c_str(), &endX, 0), vy = std::strtoull(y.c_str(), &endY, 0);
    if (*endX == 0 && *endY == 0 && !x.empty() && !y.empty()) return vx == vy;
  }
  double dx = std::strtod(x.c_str(), &endX), dy = std::strtod(y.c_str(), &endY);
  return *endX == 0 && *endY == 0 && dx == dy;
}

void appendQuoted(std::u16string& out, const std::u16string& value) {
  out += u'"';
  for (char16_t c : value) {
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  out += u'"';
}

bool isInstanceId(const CIMKeyBinding& k) { return k.getName() == CIMName("InstanceID"); }

[[noreturn]] void malformed(const String& text) { throw MalformedObjectNameException(text); }

}  // namespace

CIMDateTime::CIMDateTime() : text_("00000000000000.000000:000") {}

CIMDateTime::CIMDateTime(const String& text) : text_(text) {
  if (!validDateTime(text.u16())) throw InvalidDateTimeFormatException(text);
}

bool CIMDateTime::isInterval() const { return text_.u16()[21] == u':'; }

CIMKeyBinding::CIMKeyBinding(const CIMName& name, const String& value, Type type)
    : name_(name), value_(value), type_(type) {}

CIMKeyBinding::CIMKeyBinding(const CIMName& name, const CIMValue& value)
    : name_(name), value_(value.toString()), type_(bindingTypeOf(value.getType())) {
  if (value.isArray()) throw TypeMismatchException(String("a key binding takes no array"));
}

bool operator==(const CIMKeyBinding& a, const CIMKeyBinding& b) {
  if (a.name_ != b.name_) return false;
  switch (a.type_) {
    case CIMKeyBinding::NUMERIC:
      return b.type_ == CIMKeyBinding::NUMERIC && sameNumber(a.value_, b.value_);
    case CIMKeyBinding::BOOLEAN:
      return b.type_ == CIMKeyBinding::BOOLEAN && String::equalNoCase(a.value_, b.value_);
    case CIMKeyBinding::REFERENCE:
      if (b.type_ == CIMKeyBinding::REFERENCE) {
        try {
          return CIMObjectPath(a.value_).identical(CIMObjectPath(b.value_));
        } catch (const Exception&) {
          return a.value_ == b.value_;
        }
      }
      return b.type_ == CIMKeyBinding::STRING && a.value_ == b.value_;
    case CIMKeyBinding::STRING:
      return (b.type_ == CIMKeyBinding::STRING || b.type_ == CIMKeyBinding::REFERENCE) && a.value_ == b.value_;
  }
  return false;
}

CIMObjectPath::CIMObjectPath(const String& text) { set(text); }

CIMObjectPath::CIMObjectPath(const String& host, const CIMNamespaceName& nameSpace, const CIMName& className,
                             const Array<CIMKeyBinding>& keyBindings)
    : host_(host), nameSpace_(nameSpace), className_(className), keyBindings_(keyBindings) {}

void CIMObjectPath::clear() { *this = CIMObjectPath(); }

void CIMObjectPath::set(const String& text) {
  const std::u16string& t = text.u16();
  CIMObjectPath path;
  size_t pos = 0;
  if (t.compare(0, 2, u"//") == 0) {
    size_t slash = t.find(u'/', 2);
    if (slash == std::u16string::npos || slash == 2) malformed(text);
    path.host_ = String(t.substr(2, slash - 2));
    pos = slash + 1;
  }
  // The namespace ends at the first ':' ahead of the class name's '.' and
  // of any quoted value.
  size_t stop = t.find_first_of(u".\"", pos);
  size_t colon = t.find(u':', pos);
  if (colon != std::u16string::npos && (stop == std::u16string::npos || colon < stop)) {
    path.nameSpace_ = CIMNamespaceName(String(t.substr(pos, colon - pos)));
    pos = colon + 1;
  }
  size_t dot = t.find(u'.', pos);
  std::u16string className = t.substr(pos, dot == std::u16string::npos ? std::u16string::npos : dot - pos);
  if (className.empty() || className.find_first_of(u"=\",/: ") != std::u16string::npos) malformed(text);
  path.className_ = CIMName(String(className));
  if (dot != std::u16string::npos) {
    pos = dot + 1;
    for (;;) {
      size_t eq = t.find(u'=', pos);
      if (eq == std::u16string::npos || eq == pos) malformed(text);
      CIMName name(String(t.substr(pos, eq - pos)));
      pos = eq + 1;
      if (pos < t.size() && t[pos] == u'"') {
        std::u16string value;
        ++pos;
        bool closed = false;
        while (pos < t.size()) {
          char16_t c = t[pos++];
          if (c == u'\\' && pos < t.size()) {
            value += t[pos++];
          } else if (c == u'"') {
            closed = true;
            break;
          } else {
            value += c;
          }
        }
        if (!closed) malformed(text);
        path.keyBindings_.append(CIMKeyBinding(name, String(value), CIMKeyBinding::STRING));
      } else {
        size_t end = t.find(u',', pos);
        std::u16string value = t.substr(pos, end == std::u16string::npos ? std::u16string::npos : end - pos);
        if (value.empty()) malformed(text);
        String v(value);
        bool boolean = String::equalNoCase(v, "TRUE") || String::equalNoCase(v, "FALSE");
        if (!boolean) {
          std::string n = v.getCString();
          char* end2 = nullptr;
          std::strtod(n.c_str(), &end2);
          if (*end2 != 0 && !(n.size() > 2 && (n[1] == 'x' || n[1] == 'X'))) malformed(text);
        }
        path.keyBindings_.append(CIMKeyBinding(name, v, boolean ? CIMKeyBinding::BOOLEAN : CIMKeyBinding::NUMERIC));
        pos = end == std::u16string::npos ? t.size() : end;
      }
      if (pos >= t.size()) break;
      if (t[pos] != u',') malformed(text);
      ++pos;
    }
  }
  *this = path;
}

String CIMObjectPath::toString() const {
  std::u16string out;
  if (!host_.empty()) {
    out += u"//";
    out += host_.u16();
    out += u'/';
  }
  if (!nameSpace_.isNull()) {
    out += nameSpace_.getString().u16();
    out += u':';
  }
  out += className_.getString().u16();
  bool first = true;
  auto put = [&](const CIMKeyBinding& k) {
    out += first ? u'.' : u',';
    first = false;
    out += k.getName().getString().u16();
    out += u'=';
    if (k.getType() == CIMKeyBinding::STRING || k.getType() == CIMKeyBinding::REFERENCE)
      appendQuoted(out, k.getValue().u16());
    else
      out += k.getValue().u16();
  };
  for (const CIMKeyBinding& k : keyBindings_)
    if (!isInstanceId(k)) put(k);
  for (const CIMKeyBinding& k : keyBindings_)
    if (isInstanceId(k)) put(k);
  return String(out);
}

bool CIMObjectPath::identical(const CIMObjectPath& other) const {
  if (!String::equalNoCase(host_, other.host_) || !(nameSpace_ == other.nameSpace_) ||
      className_ != other.className_ || keyBindings_.size() != other.keyBindings_.size())
    return false;
  for (const CIMKeyBinding& k : keyBindings_) {
    bool found = false;
    for (const CIMKeyBinding& o : other.keyBindings_) {
      if (k == o) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace kvtcim
