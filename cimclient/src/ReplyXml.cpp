/*
 * Parses a CIM-XML reply through libxml2's SAX callbacks into a flat tree, then turns parts of
 * that tree into CIM values, paths and instances. The ReplyXml constructor does the whole parse:
 * callbacks append to the vectors of one Tree, using indexes while those vectors can still move,
 * and link() then sets the pointers. After that the tree is read and not changed: returnValue()
 * and methodResponse() check the reply's envelope and hand out a node, and the read functions walk
 * down from it. Nodes point into the Tree, so a ReplyXml must outlive the nodes taken from it.
 * Content the readers reject ends in unreadable(), while an ERROR element is thrown with the code
 * it carries.
 */
#include "ReplyXml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "cimclient/Exceptions.h"
#include "plat/text.h"

namespace kvtcim {

namespace {

// Being noreturn, it lets value-returning functions end in a call to it without a return
// statement, and lets a caller use a pointer straight after the check that refused null.
[[noreturn]] void unreadable(const std::string& why) {
  throw CIMException(CIM_ERR_FAILED, String("unreadable reply: " + why));
}

}  // namespace

// An element of the reply: its name, attributes, character data and the
// elements it holds. Every text is in the tree's one buffer.
struct XmlAttribute {
  const char* name = nullptr;  // in the parser's dictionary
  const char* value = nullptr;
  // Offset of the value in Tree::texts. 'value' stays null until link(), because texts may move
  // its buffer whenever it grows.
  size_t valueAt = 0;
};

// Nodes lie in Tree::elements in the order of their start tags, so the root has index 0 and a
// parent comes before what it holds. The pointers hold because nothing is added to the vectors
// after link().
struct XmlElement {
  const char* name = nullptr;  // in the parser's dictionary
  const XmlElement* first = nullptr;  // first element held
  const XmlElement* next = nullptr;   // next element beside it
  // The first of attributeCount neighbouring entries in Tree::attributes, or null when there are
  // none. They are neighbours because startElement() adds all attributes of one element before
  // another element can start.
  const XmlAttribute* attributes = nullptr;
  uint32_t attributeCount = 0;
  std::string_view text;  // the character data (read only when it holds no element)
  bool holdsElement = false;
  // While the tree is built: positions instead of pointers.
  size_t textAt = 0, textSize = 0, attributeAt = 0;
  // lastAt lets a new child be chained on without a walk over its siblings.
  uint32_t firstAt = 0, lastAt = 0, nextAt = 0;  // 0: none (the root is never a child)
};

// Working state of one parse and, once link() has run, the finished tree. It lives on the heap
// behind ReplyXml::tree_, and the callbacks find it through the parser context's _private pointer.
struct ReplyXml::Tree {
  std::vector<XmlElement> elements;
  std::vector<XmlAttribute> attributes;
  std::string texts;
  std::vector<uint32_t> open;  // the elements being read, innermost last
  uint32_t maxDepth = 0;       // of elements and the character data, comments and PIs in them
  bool declaredEntity = false;
  bool referencedEntity = false;
  bool failed = false;  // no memory for the tree
  xmlParserCtxtPtr parser = nullptr;
  // Names are pointers into this dictionary, not copies. The reference held here keeps them alive
  // after the parser context is freed.
  xmlDictPtr names = nullptr;  // the parser's, kept for the names

  ~Tree() {
    // Null when the constructor gave up before it took its reference, so there is nothing to give
    // back then.
    if (names) xmlDictFree(names);
  }

  // Something inside the innermost open element, one level deeper.
  void inside() {
    // With CIM and MESSAGE open, text or a comment inside MESSAGE counts as level 3, the same as a
    // child element there. Outside the root nothing is open and nothing is counted.
    if (!open.empty()) maxDepth = std::max<uint32_t>(maxDepth, static_cast<uint32_t>(open.size()) + 1);
  }
  void text(const char* p, size_t n) {
    inside();
    if (open.empty() || n == 0) return;
    XmlElement& e = elements[open.back()];
    // The first piece fixes where the text starts; later pieces must follow it directly in texts.
    // They do as long as no child element starts in between, since a child's attribute values and
    // text go into the same buffer. That is why textOf() refuses an element that holds another.
    if (e.textSize == 0) e.textAt = texts.size();
    texts.append(p, n);
    e.textSize += n;
  }
  // Positions become pointers once nothing moves any more.
  void link() {
    for (XmlElement& e : elements) {
      e.first = e.firstAt ? &elements[e.firstAt] : nullptr;
      e.next = e.nextAt ? &elements[e.nextAt] : nullptr;
      // The count is tested first because attributeAt of an element without attributes may equal
      // the size of the vector, which is no entry to point at.
      e.attributes = e.attributeCount ? &attributes[e.attributeAt] : nullptr;
      // This view has no terminator behind it: the next byte may belong to another text. Attribute
      // values do end in a null byte and can be used as C strings.
      e.text = e.textSize ? std::string_view(texts.data() + e.textAt, e.textSize) : std::string_view();
    }
    for (XmlAttribute& a : attributes) a.value = texts.data() + a.valueAt;
  }
};

namespace {

using Tree = ReplyXml::Tree;

// libxml2 passes the parser context itself as the callback argument, and the constructor stores
// the Tree in it before the parse starts.
Tree& treeOf(void* ctx) { return *static_cast<Tree*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

// Callbacks run inside the C parser: a failure stops it, nothing is thrown.
template <typename F>
void building(void* ctx, F&& work) {
  Tree& t = treeOf(ctx);
  // After a failure the tree may be half updated, so callbacks that still arrive leave it alone.
  if (t.failed) return;
  try {
    work(t);
  } catch (...) {
    // The flag carries the failure across the C frames; the constructor reads it after the parse
    // and throws from there.
    t.failed = true;
    xmlStopParser(t.parser);
  }
}

// An attribute value as the parser hands it over: every '&' it held comes
// back as "&#38;" (so that a tree builder can parse it again); the rest is
// decoded already.
size_t keepAttributeValue(Tree& t, const xmlChar* begin, const xmlChar* end) {
  std::string_view v(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
  const size_t at = t.texts.size();
  // The marker is 5 characters long. For "a&#38;b" it is found at 1: "a" and "&" are kept, 6
  // characters are dropped, and the rest "b" is added after the loop. The text is scanned once, so
  // "&#38;lt;" becomes "&lt;" and is not decoded a second time.
  for (size_t amp; (amp = v.find("&#38;")) != std::string_view::npos; v.remove_prefix(amp + 5)) {
    t.texts.append(v.data(), amp);
    t.texts.push_back('&');
  }
  t.texts.append(v.data(), v.size());
  // The terminator makes the value a C string for strcmp() and for the String constructor, and
  // gives an empty value a valid address. An attribute that is present but empty is therefore ""
  // and not null.
  t.texts.push_back('\0');
  return at;
}

// Adds one element with its attributes and chains it to its parent by index. Prefixes and
// namespace URIs are ignored, so elements and attributes are matched by local name alone.
void startElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**,
                  int attributeCount, int defaulted, const xmlChar** attributes) {
  building(ctx, [&](Tree& t) {
    const uint32_t index = static_cast<uint32_t>(t.elements.size());
    XmlElement e;
    e.name = reinterpret_cast<const char*>(localname);
    e.attributeAt = t.attributes.size();
    // Attributes a DTD would add are not the reply's.
    const int own = attributeCount - defaulted;
    // libxml2 puts defaulted attributes at the end of the array, so the first 'own' entries are
    // those written in the reply.
    for (int i = 0; i < own; ++i) {
      const xmlChar** a = attributes + 5 * i;  // localname, prefix, URI, value, end
      XmlAttribute attribute;
      attribute.name = reinterpret_cast<const char*>(a[0]);
      // The parser gives the value as a begin and an end pointer into its own buffer, without a
      // terminator, so it has to be copied now.
      attribute.valueAt = keepAttributeValue(t, a[3], a[4]);
      t.attributes.push_back(attribute);
    }
    e.attributeCount = static_cast<uint32_t>(own > 0 ? own : 0);
    if (!t.open.empty()) {
      // This reference is good only until the push_back below, which may move the vector. The
      // parent is therefore updated first, with the index the new element is about to get.
      XmlElement& parent = t.elements[t.open.back()];
      parent.holdsElement = true;
      // Say the root (0) holds element 1, which holds element 2, and the root's next child gets
      // index 3. The root's lastAt is 1, so element 1 gets nextAt 3 and the root's lastAt becomes
      // 3, while its firstAt stays 1.
      if (parent.lastAt)
        t.elements[parent.lastAt].nextAt = index;
      else
        parent.firstAt = index;
      parent.lastAt = index;
    }
    t.elements.push_back(e);
    t.open.push_back(index);
    t.maxDepth = std::max<uint32_t>(t.maxDepth, static_cast<uint32_t>(t.open.size()));
  });
}

void endElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  building(ctx, [](Tree& t) {
    if (!t.open.empty()) t.open.pop_back();
  });
}

// Serves plain text, whitespace and CDATA alike. The parser may deliver one text in several calls;
// Tree::text() joins them.
void characters(void* ctx, const xmlChar* text, int length) {
  building(ctx, [&](Tree& t) { t.text(reinterpret_cast<const char*>(text), static_cast<size_t>(length)); });
}

void comment(void* ctx, const xmlChar*) {
  // The comment is not kept, but it counts towards the depth. Text on both sides of it is joined:
  // 12, a comment and 34 read as 1234.
  building(ctx, [](Tree& t) { t.inside(); });
}

void instruction(void* ctx, const xmlChar*, const xmlChar*) {
  building(ctx, [](Tree& t) { t.inside(); });
}

// Accepts null, so the result of firstElement() can be tested directly, as for an empty
// KEYBINDING.
bool named(const XmlElement* n, const char* tag) { return n && std::strcmp(n->name, tag) == 0; }

const char* tagOf(const XmlElement* n) { return n->name; }

// An attribute's text, or null when absent.
const char* attr(const XmlElement* n, const char* name) {
  for (uint32_t i = 0; i < n->attributeCount; ++i)
    if (std::strcmp(n->attributes[i].name, name) == 0) return n->attributes[i].value;
  return nullptr;
}

const char* needAttr(const XmlElement* n, const char* name) {
  // An empty attribute passes here; just a missing one is refused.
  const char* v = attr(n, name);
  if (!v) unreadable(std::string(tagOf(n)) + " without " + name);
  return v;
}

// Null in gives null out, so a reader that loops over the content of a missing IRETURNVALUE sees
// an empty list. nextElement() and tagOf() need a real element.
const XmlElement* firstElement(const XmlElement* n) { return n ? n->first : nullptr; }
const XmlElement* nextElement(const XmlElement* n) { return n->next; }
// Returns the first child with that tag. Later ones with the same tag are not looked at.
const XmlElement* child(const XmlElement* n, const char* tag) {
  for (const XmlElement* c = firstElement(n); c; c = nextElement(c))
    if (named(c, tag)) return c;
  return nullptr;
}
const XmlElement* needChild(const XmlElement* n, const char* tag) {
  const XmlElement* c = child(n, tag);
  if (!c) unreadable(std::string(tagOf(n)) + " without " + tag);
  return c;
}

// The character data of an element.
std::string_view textOf(const XmlElement* n) {
  // With a child present, the stored text range could also cover the child's attribute values and
  // text, so it must not be used.
  if (n->holdsElement) unreadable(std::string(tagOf(n)) + " holds an element");
  return n->text;
}

std::string trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

// Reads a whole decimal or hexadecimal number and refuses what does not fit T. The widest type of
// the right sign is parsed first and then compared with T's limits: "256" as Uint8 parses as 256,
// exceeds 255 and is refused.
template <typename T>
T integer(std::string_view raw) {
  std::string s = trimmed(raw);
  if (s.empty()) unreadable("empty number");
  bool negative = s[0] == '-';
  const char* p = s.c_str();
  int base = 10;
  std::string digits = s;
  // The base is chosen by hand so that a leading zero does not mean octal: "010" is 10. The prefix
  // is looked for after a minus sign, so "-0x10" gives -16. A bare "0x" stays in base 10, stops at
  // the "x" and is refused.
  if (s.size() > 2 && (s.compare(negative ? 1 : 0, 2, "0x") == 0 || s.compare(negative ? 1 : 0, 2, "0X") == 0))
    base = 16;
  char* end = nullptr;
  // strtoll and strtoull report overflow through errno and do not clear it on success, so an old
  // value has to be removed first.
  errno = 0;
  if constexpr (std::is_signed_v<T>) {
    long long v = std::strtoll(p, &end, base);
    // *end is non-zero when characters are left over, as in "12abc", and also when no digit was
    // found at all.
    if (errno || *end || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
      unreadable("bad number " + s);
    return static_cast<T>(v);
  } else {
    // strtoull accepts a minus sign and wraps: "-1" would become the largest 64-bit value and pass
    // the range check for Uint64.
    if (negative) unreadable("negative unsigned number " + s);
    unsigned long long v = std::strtoull(p, &end, base);
    if (errno || *end || v > std::numeric_limits<T>::max()) unreadable("bad number " + s);
    return static_cast<T>(v);
  }
}

template <typename T>
T real(std::string_view raw) {
  std::string s = trimmed(raw);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The empty text needs its own test: strtod would stop at the terminator at once and the result
  // would pass as 0.
  if (s.empty() || *end) unreadable("bad real number " + s);
  return static_cast<T>(v);
}

CIMObjectPath referenceOf(const XmlElement* valueReference, int depth);

// One scalar of 'type' from its text.
template <typename T>
T scalarOf(std::string_view text) {
  if constexpr (std::is_same_v<T, Boolean>) {
    std::string s = trimmed(text);
    if (String::equalNoCase(String(s), "TRUE")) return true;
    if (String::equalNoCase(String(s), "FALSE")) return false;
    unreadable("bad boolean " + s);
  } else if constexpr (std::is_same_v<T, Real32> || std::is_same_v<T, Real64>) {
    return real<T>(text);
  } else if constexpr (std::is_same_v<T, Char16>) {
    // Neither this nor the String case trims: there, white space is part of the value. A char16
    // must be exactly one UTF-16 unit, so a character that needs a surrogate pair is refused.
    String s(plat::toUtf16(text));
    if (s.size() != 1) unreadable("bad char16 value");
    return s[0];
  } else if constexpr (std::is_same_v<T, String>) {
    return String(plat::toUtf16(text));
  } else if constexpr (std::is_same_v<T, CIMDateTime>) {
    try {
      return CIMDateTime(String(trimmed(text)));
    } catch (const InvalidDateTimeFormatException&) {
      unreadable("bad datetime " + std::string(text));
    }
  } else {
    return integer<T>(text);
  }
}

// The value in 'holder' (its VALUE, VALUE.ARRAY, VALUE.REFERENCE or
// VALUE.REFARRAY child) as 'type'; null when there is none.
template <typename T>
CIMValue valueAs(const XmlElement* holder, CIMType type) {
  if constexpr (std::is_same_v<T, CIMObjectPath>) {
    // The depth starts at 0 again here, since this reference is a value of its own and not a key
    // inside another path.
    if (const XmlElement* ref = child(holder, "VALUE.REFERENCE")) return CIMValue(referenceOf(ref, 0));
    if (const XmlElement* refs = child(holder, "VALUE.REFARRAY")) {
      Array<CIMObjectPath> out;
      for (const XmlElement* r = firstElement(refs); r; r = nextElement(r)) {
        if (!named(r, "VALUE.REFERENCE")) unreadable("VALUE.REFARRAY holds " + std::string(tagOf(r)));
        out.append(referenceOf(r, 0));
      }
      return CIMValue(std::move(out));
    }
    return CIMValue(type, false);
  } else {
    if (const XmlElement* v = child(holder, "VALUE")) return CIMValue(scalarOf<T>(textOf(v)));
    if (const XmlElement* a = child(holder, "VALUE.ARRAY")) {
      Array<T> out;
      for (const XmlElement* e = firstElement(a); e; e = nextElement(e)) {
        // Nothing but VALUE is taken, so an array never loses an element silently; its positions
        // match those in the reply.
        if (!named(e, "VALUE")) unreadable("VALUE.ARRAY holds " + std::string(tagOf(e)));
        out.append(scalarOf<T>(textOf(e)));
      }
      return CIMValue(std::move(out));
    }
    // The scalar form is provisional: typedValue() sets the declared form on a null value.
    return CIMValue(type, false);
  }
}

// Picks the C++ type for a CIM type at run time, then checks the outcome against the declared
// form. A VALUE.ARRAY inside a PROPERTY is refused, and so is a single VALUE inside a
// PROPERTY.ARRAY.
CIMValue typedValue(const XmlElement* holder, CIMType type, bool isArray) {
  CIMValue v;
  switch (type) {
    case CIMTYPE_BOOLEAN: v = valueAs<Boolean>(holder, type); break;
    case CIMTYPE_UINT8: v = valueAs<Uint8>(holder, type); break;
    case CIMTYPE_SINT8: v = valueAs<Sint8>(holder, type); break;
    case CIMTYPE_UINT16: v = valueAs<Uint16>(holder, type); break;
    case CIMTYPE_SINT16: v = valueAs<Sint16>(holder, type); break;
    case CIMTYPE_UINT32: v = valueAs<Uint32>(holder, type); break;
    case CIMTYPE_SINT32: v = valueAs<Sint32>(holder, type); break;
    case CIMTYPE_UINT64: v = valueAs<Uint64>(holder, type); break;
    case CIMTYPE_SINT64: v = valueAs<Sint64>(holder, type); break;
    case CIMTYPE_REAL32: v = valueAs<Real32>(holder, type); break;
    case CIMTYPE_REAL64: v = valueAs<Real64>(holder, type); break;
    case CIMTYPE_CHAR16: v = valueAs<Char16>(holder, type); break;
    case CIMTYPE_STRING: v = valueAs<String>(holder, type); break;
    case CIMTYPE_DATETIME: v = valueAs<CIMDateTime>(holder, type); break;
    case CIMTYPE_REFERENCE: v = valueAs<CIMObjectPath>(holder, type); break;
  }
  // A null value takes type and form from the declaration, as the reply holds nothing to compare
  // them with.
  if (v.isNull()) v.setNullValue(type, isArray);
  else if (v.isArray() != isArray) unreadable("array form does not match the declaration");
  return v;
}

// A type attribute's type: string when there is none.
CIMType typeOf(const char* type) {
  if (!type) return CIMTYPE_STRING;
  CIMType out;
  if (!cimTypeFromString(type, out)) unreadable("unknown type " + std::string(type));
  return out;
}

CIMType typeAttr(const XmlElement* n, const char* name) { return typeOf(attr(n, name)); }

void namespaceOf(const XmlElement* localNamespacePath, std::u16string& out) {
  for (const XmlElement* ns = firstElement(localNamespacePath); ns; ns = nextElement(ns)) {
    if (!named(ns, "NAMESPACE")) unreadable("LOCALNAMESPACEPATH holds " + std::string(tagOf(ns)));
    // NAMESPACE elements "root" and "cimv2" give "root/cimv2"; the slash goes in front of each
    // part but the first.
    if (!out.empty()) out += u'/';
    out += String(needAttr(ns, "NAME")).u16();
  }
}

CIMNamespaceName namespaceName(const XmlElement* localNamespacePath) {
  std::u16string ns;
  namespaceOf(localNamespacePath, ns);
  try {
    return CIMNamespaceName(String(ns));
  } catch (const InvalidNamespaceNameException&) {
    unreadable("bad namespace");
  }
}

// Builds a path from class name and keys alone; host and namespace are left for pathOf() to add.
// An element without a KEYBINDING gives a path without keys.
CIMObjectPath instanceNameOf(const XmlElement* n, int depth) {
  // A key may be a reference whose path has reference keys of its own, so this function calls
  // itself through referenceOf() and pathOf(). Starting at 0, the depth grows by one per nested
  // key; 16 is still read, 17 is refused. This bounds the recursion whatever depthLimit the caller
  // chose.
  if (depth > 16) unreadable("references nested too deep");
  CIMObjectPath path;
  path.setClassName(CIMName(String(needAttr(n, "CLASSNAME"))));
  Array<CIMKeyBinding> keys;
  for (const XmlElement* k = firstElement(n); k; k = nextElement(k)) {
    if (!named(k, "KEYBINDING")) unreadable("INSTANCENAME holds " + std::string(tagOf(k)));
    CIMName name(String(needAttr(k, "NAME")));
    const XmlElement* v = firstElement(k);
    if (named(v, "KEYVALUE")) {
      const char* kind = attr(v, "VALUETYPE");
      CIMKeyBinding::Type type = CIMKeyBinding::STRING;
      // A missing VALUETYPE counts as string. The last test lets the word "string" through and
      // refuses every other one; the comparison is case-sensitive.
      if (kind && std::strcmp(kind, "boolean") == 0) type = CIMKeyBinding::BOOLEAN;
      else if (kind && std::strcmp(kind, "numeric") == 0) type = CIMKeyBinding::NUMERIC;
      else if (kind && std::strcmp(kind, "string") != 0) unreadable("bad VALUETYPE " + std::string(kind));
      keys.append(CIMKeyBinding(name, String(plat::toUtf16(textOf(v))), type));
    } else if (named(v, "VALUE.REFERENCE")) {
      // A reference key is kept as the text of its path. RequestXml.cpp parses that text again
      // when it writes such a key.
      keys.append(CIMKeyBinding(name, referenceOf(v, depth + 1).toString(), CIMKeyBinding::REFERENCE));
    } else {
      unreadable("KEYBINDING without a value");
    }
  }
  path.setKeyBindings(std::move(keys));
  return path;
}

// INSTANCEPATH, LOCALINSTANCEPATH, INSTANCENAME, CLASSPATH, LOCALCLASSPATH
// or CLASSNAME.
CIMObjectPath pathOf(const XmlElement* n, int depth) {
  if (named(n, "INSTANCENAME")) return instanceNameOf(n, depth);
  if (named(n, "CLASSNAME")) return CIMObjectPath(String(), CIMNamespaceName(), CIMName(String(needAttr(n, "NAME"))));
  // 'instance' and 'local' overlap for LOCALINSTANCEPATH: the first decides whether keys are read,
  // the second whether a HOST is expected. The local forms leave the host empty.
  bool instance = named(n, "INSTANCEPATH") || named(n, "LOCALINSTANCEPATH");
  bool local = named(n, "LOCALINSTANCEPATH") || named(n, "LOCALCLASSPATH");
  if (!instance && !named(n, "CLASSPATH") && !local) unreadable("unexpected " + std::string(tagOf(n)));
  String host;
  CIMNamespaceName ns;
  if (local) {
    ns = namespaceName(needChild(n, "LOCALNAMESPACEPATH"));
  } else {
    const XmlElement* nsPath = needChild(n, "NAMESPACEPATH");
    host = String(plat::toUtf16(textOf(needChild(nsPath, "HOST"))));
    ns = namespaceName(needChild(nsPath, "LOCALNAMESPACEPATH"));
  }
  CIMObjectPath path = instance ? instanceNameOf(needChild(n, "INSTANCENAME"), depth)
                                : CIMObjectPath(String(), CIMNamespaceName(),
                                                CIMName(String(needAttr(needChild(n, "CLASSNAME"), "NAME"))));
  path.setHost(host);
  path.setNameSpace(ns);
  return path;
}

CIMObjectPath referenceOf(const XmlElement* valueReference, int depth) {
  const XmlElement* inner = firstElement(valueReference);
  if (!inner) unreadable("empty VALUE.REFERENCE");
  return pathOf(inner, depth);
}

// The attributes of a property element, found in one walk (an element
// holds each attribute once: the parser refuses a second).
struct PropertyAttributes {
  const char* name = nullptr;
  const char* type = nullptr;
  const char* classOrigin = nullptr;
  const char* propagated = nullptr;
  const char* arraySize = nullptr;
  const char* referenceClass = nullptr;
};

// The six names begin with six different letters, so the first character leaves at most one full
// comparison per attribute. Unknown attributes are passed over.
PropertyAttributes propertyAttributes(const XmlElement* p) {
  PropertyAttributes a;
  for (uint32_t i = 0; i < p->attributeCount; ++i) {
    const char* name = p->attributes[i].name;
    const char* value = p->attributes[i].value;
    const char** slot = nullptr;
    switch (name[0]) {
      case 'N': slot = std::strcmp(name, "NAME") == 0 ? &a.name : nullptr; break;
      case 'T': slot = std::strcmp(name, "TYPE") == 0 ? &a.type : nullptr; break;
      case 'C': slot = std::strcmp(name, "CLASSORIGIN") == 0 ? &a.classOrigin : nullptr; break;
      case 'P': slot = std::strcmp(name, "PROPAGATED") == 0 ? &a.propagated : nullptr; break;
      case 'A': slot = std::strcmp(name, "ARRAYSIZE") == 0 ? &a.arraySize : nullptr; break;
      case 'R': slot = std::strcmp(name, "REFERENCECLASS") == 0 ? &a.referenceClass : nullptr; break;
      default: break;
    }
    if (slot != nullptr && *slot == nullptr) *slot = value;
  }
  return a;
}

CIMInstance instanceOf(const XmlElement* n) {
  // n may be null here, when the IRETURNVALUE is empty; the message then says "nothing".
  if (!named(n, "INSTANCE")) unreadable("expected INSTANCE, got " + std::string(n ? tagOf(n) : "nothing"));
  CIMInstance inst{CIMName(String(needAttr(n, "CLASSNAME")))};
  Uint32 count = 0;
  // Counts first so that the properties can be reserved in one step. QUALIFIER elements are
  // counted too, so the number may be a little too high but not too low.
  for (const XmlElement* p = firstElement(n); p; p = nextElement(p)) ++count;
  inst.reserveProperties(count);
  for (const XmlElement* p = firstElement(n); p; p = nextElement(p)) {
    // Qualifiers of the instance are dropped. Those inside a property need no such test, because
    // typedValue() looks for the value elements alone.
    if (named(p, "QUALIFIER")) continue;
    const PropertyAttributes a = propertyAttributes(p);
    if (!a.name) unreadable(std::string(tagOf(p)) + " without NAME");
    CIMName name(String(a.name));
    CIMName classOrigin = a.classOrigin ? CIMName(String(a.classOrigin)) : CIMName();
    bool isPropagated = a.propagated && String::equalNoCase(String(a.propagated), "true");
    if (named(p, "PROPERTY")) {
      inst.addProperty(CIMProperty(std::move(name), typedValue(p, typeOf(a.type), false), 0, CIMName(),
                                   std::move(classOrigin), isPropagated));
    } else if (named(p, "PROPERTY.ARRAY")) {
      inst.addProperty(CIMProperty(std::move(name), typedValue(p, typeOf(a.type), true),
                                   a.arraySize ? integer<Uint32>(a.arraySize) : 0, CIMName(), std::move(classOrigin),
                                   isPropagated));
    } else if (named(p, "PROPERTY.REFERENCE")) {
      // The type is fixed by the element's name, so a TYPE attribute is ignored here.
      inst.addProperty(CIMProperty(std::move(name), typedValue(p, CIMTYPE_REFERENCE, false), 0,
                                   a.referenceClass ? CIMName(String(a.referenceClass)) : CIMName(),
                                   std::move(classOrigin), isPropagated));
    } else {
      // An unknown element is refused and not skipped, so that no caller takes an incomplete
      // instance for a complete one.
      unreadable("INSTANCE holds " + std::string(tagOf(p)));
    }
  }
  return inst;
}

// A reply that declares entities is refused before any could be used.
void refuseEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  treeOf(ctx).declaredEntity = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// So is one that refers to an entity it did not declare (which an
// external subset, never loaded, would leave in place, in attributes as
// silently empty text). The predefined entities and character references
// are not asked for here.
xmlEntityPtr refuseEntityRef(void* ctx, const xmlChar*) {
  treeOf(ctx).referencedEntity = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
  return nullptr;
}

// Catches references met in character data. It sets the same flag as refuseEntityRef(), so both
// lead to the same message.
void refuseReference(void* ctx, const xmlChar*) {
  treeOf(ctx).referencedEntity = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Replaces libxml2's default handlers, which print to stderr. The outcome is read from wellFormed
// and the Tree's flags instead.
void quiet(void*, const char*, ...) {}

// What the value classes refuse while a reply is read (a property twice, a
// name that is empty) is the reply's fault: the caller gets the one answer
// for an unreadable reply, not the value class's exception.
template <typename F>
auto guarded(F&& read) -> decltype(read()) {
  // CIMException is caught first and passed on unchanged, so the codes and messages set by
  // unreadable() survive. Other exceptions that are not an Exception, such as std::bad_alloc, pass
  // through as they are.
  try {
    return read();
  } catch (const CIMException&) {
    throw;
  } catch (const Exception& e) {
    unreadable(e.getMessage().getCString());
  }
}

}  // namespace

ReplyXml::ReplyXml(const std::string& body, uint32_t depthLimit) : tree_(std::make_unique<Tree>()) {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  // The parser takes the size as an int, so a longer body must be refused before the cast.
  if (body.size() > static_cast<size_t>(std::numeric_limits<int>::max())) unreadable("too large");
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(body.data(), static_cast<int>(body.size()));
  if (!ctxt) unreadable("no parser");
  Tree& t = *tree_;
  t.parser = ctxt;
  // Sized from the reply, so that the tree seldom grows while it is read:
  // an element has a start and an end tag (or one empty-element tag), and
  // seldom more than one attribute. A tree that grows moves every element
  // read so far.
  const size_t tags = static_cast<size_t>(std::count(body.begin(), body.end(), '<'));
  t.texts.reserve(body.size() / 2);
  // Half the number of "<" plus a little room for small replies: 10000 of them reserve 5016
  // elements. The numbers are estimates, not limits; a reply with more just makes the vectors
  // grow.
  t.elements.reserve(tags / 2 + 16);
  t.attributes.reserve(tags / 2 + 16);
  ctxt->_private = &t;
  // The elements go into the tree as they are read: no document is built.
  ctxt->sax->startElementNs = &startElement;
  ctxt->sax->endElementNs = &endElement;
  ctxt->sax->characters = &characters;
  ctxt->sax->ignorableWhitespace = &characters;
  ctxt->sax->cdataBlock = &characters;
  ctxt->sax->comment = &comment;
  ctxt->sax->processingInstruction = &instruction;
  ctxt->sax->reference = &refuseReference;
  ctxt->sax->entityDecl = &refuseEntityDecl;
  ctxt->sax->getEntity = &refuseEntityRef;
  ctxt->sax->error = &quiet;
  ctxt->sax->warning = &quiet;
  ctxt->vctxt.error = &quiet;
  ctxt->vctxt.warning = &quiet;
  // No network, no external DTD, no entity substitution, no default
  // attributes from a DTD.
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // The names stay in the parser's dictionary.
  if (!ctxt->dict || xmlDictReference(ctxt->dict) != 0) {
    // unreadable() throws, so the context has to be freed before the call.
    xmlFreeParserCtxt(ctxt);
    unreadable("no parser");
  }
  // Stored only after the reference was taken, so that ~Tree gives back exactly that one. This
  // also works when the constructor throws further down, since tree_ is already a complete member
  // by then.
  t.names = ctxt->dict;
  xmlParseDocument(ctxt);
  // Must be read before the context is freed. The flags are tested as well because a parse stopped
  // by a callback is refused for that reason, whatever wellFormed says.
  const bool ok = ctxt->wellFormed && !t.declaredEntity && !t.referencedEntity && !t.failed;
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);  // holds at most the internal subset
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  t.parser = nullptr;
  t.open.clear();
  if (!ok) {
    // The specific reasons come first; "malformed XML" is what remains when no callback stopped
    // the parse.
    unreadable(t.declaredEntity     ? "the reply declares entities"
               : t.referencedEntity ? "the reply refers to an entity"
               : t.failed           ? "no memory for the reply"
                                    : "malformed XML");
  }
  // Has to wait until the parse is over and accepted: an element added later could move the
  // vectors and leave the pointers dangling.
  t.link();
  // root() is null for an empty tree, which named() answers with false.
  if (!named(root(), "CIM")) unreadable("no CIM element");
  // A reply nested exactly depthLimit deep passes. Text and comments count as one level below the
  // element that holds them.
  if (t.maxDepth > depthLimit) unreadable("nested deeper than " + std::to_string(depthLimit));
}

// Defined here and not in the header because unique_ptr needs the complete Tree to delete it.
ReplyXml::~ReplyXml() = default;

const XmlElement* ReplyXml::root() const { return tree_->elements.empty() ? nullptr : &tree_->elements.front(); }

// Walks CIM, MESSAGE, SIMPLERSP down to 'tag', checks that the reply names the method asked for,
// ignoring case, and only then looks for an ERROR. An error is thus reported only for the right
// method.
const XmlElement* ReplyXml::response(const char* tag, const std::string& method) {
  const XmlElement* message = needChild(root(), "MESSAGE");
  const XmlElement* rsp = needChild(message, "SIMPLERSP");
  const XmlElement* r = needChild(rsp, tag);
  if (!String::equalNoCase(String(needAttr(r, "NAME")), String(method)))
    unreadable("reply to another method: " + std::string(needAttr(r, "NAME")));
  if (const XmlElement* error = child(r, "ERROR")) {
    Uint32 code = integer<Uint32>(needAttr(error, "CODE"));
    // An ERROR that reports success is no answer a caller may take as one.
    if (code == CIM_ERR_SUCCESS) unreadable("ERROR with code 0");
    const char* description = attr(error, "DESCRIPTION");
    throw CIMException(static_cast<CIMStatusCode>(code), String(description ? description : ""));
  }
  return r;
}

// A null result means success without a value. The list readers turn it into an empty array, while
// readInstance() and readInstanceName() refuse it.
const XmlElement* ReplyXml::returnValue(const char* method) { return child(response("IMETHODRESPONSE", method), "IRETURNVALUE"); }

const XmlElement* ReplyXml::methodResponse(const std::string& method) { return response("METHODRESPONSE", method); }

Array<CIMInstance> readNamedInstances(const XmlElement* rv) {
  return guarded([&] {
    Array<CIMInstance> out;
    for (const XmlElement* n = firstElement(rv); n; n = nextElement(n)) {
      if (!named(n, "VALUE.NAMEDINSTANCE")) unreadable("expected VALUE.NAMEDINSTANCE, got " + std::string(tagOf(n)));
      // This path has class and keys but neither host nor namespace, since a VALUE.NAMEDINSTANCE
      // is read for its INSTANCENAME alone.
      CIMObjectPath path = instanceNameOf(needChild(n, "INSTANCENAME"), 0);
      CIMInstance inst = instanceOf(needChild(n, "INSTANCE"));
      inst.setPath(std::move(path));
      out.append(std::move(inst));
    }
    return out;
  });
}

Array<CIMObjectPath> readInstanceNames(const XmlElement* rv) {
  return guarded([&] {
    Array<CIMObjectPath> out;
    for (const XmlElement* n = firstElement(rv); n; n = nextElement(n)) {
      if (!named(n, "INSTANCENAME")) unreadable("expected INSTANCENAME, got " + std::string(tagOf(n)));
      out.append(instanceNameOf(n, 0));
    }
    return out;
  });
}

CIMInstance readInstance(const XmlElement* rv) {
  return guarded([&] {
    if (!rv) unreadable("no instance in the reply");
    return instanceOf(firstElement(rv));
  });
}

Array<CIMObject> readObjectsWithPath(const XmlElement* rv) {
  return guarded([&] {
    Array<CIMObject> out;
    for (const XmlElement* n = firstElement(rv); n; n = nextElement(n)) {
      if (!named(n, "VALUE.OBJECTWITHPATH")) unreadable("expected VALUE.OBJECTWITHPATH, got " + std::string(tagOf(n)));
      const XmlElement* pathNode = firstElement(n);
      // The path must be the first element and of the full form, so these objects carry host and
      // namespace, unlike those of readNamedInstances().
      if (!named(pathNode, "INSTANCEPATH")) unreadable("an associated object that is no instance");
      CIMObjectPath path = pathOf(pathNode, 0);
      CIMInstance inst = instanceOf(needChild(n, "INSTANCE"));
      inst.setPath(std::move(path));
      out.append(CIMObject(std::move(inst)));
    }
    return out;
  });
}

CIMObjectPath readInstanceName(const XmlElement* rv) {
  return guarded([&] {
    if (!rv) unreadable("no instance name in the reply");
    const XmlElement* n = firstElement(rv);
    if (!named(n, "INSTANCENAME")) unreadable("expected INSTANCENAME");
    return instanceNameOf(n, 0);
  });
}

CIMValue readMethodResult(const XmlElement* response, Array<CIMParamValue>& outParameters) {
  return guarded([&] {
    // Stays a default CIMValue when the reply holds no RETURNVALUE.
    CIMValue result;
    Array<CIMParamValue> out;
    for (const XmlElement* n = firstElement(response); n; n = nextElement(n)) {
      if (named(n, "RETURNVALUE")) {
        result = typedValue(n, typeAttr(n, "PARAMTYPE"), false);
      } else if (named(n, "PARAMVALUE")) {
        const char* type = attr(n, "PARAMTYPE");
        // The form follows from the element found, so typedValue() cannot report a mismatch here.
        // With no value element at all, the result is a null scalar.
        bool isArray = child(n, "VALUE.ARRAY") || child(n, "VALUE.REFARRAY");
        // Without PARAMTYPE the type is inferred: reference when a reference element is present,
        // otherwise string. The last constructor argument records whether the server stated the
        // type.
        CIMType t = type ? typeAttr(n, "PARAMTYPE")
                         : (child(n, "VALUE.REFERENCE") || child(n, "VALUE.REFARRAY") ? CIMTYPE_REFERENCE : CIMTYPE_STRING);
        out.append(CIMParamValue(String(needAttr(n, "NAME")), typedValue(n, t, isArray), type != nullptr));
      } else {
        unreadable("METHODRESPONSE holds " + std::string(tagOf(n)));
      }
    }
    // Handed over at the very end, so a reply that proves unreadable halfway leaves the caller's
    // array as it was.
    outParameters = std::move(out);
    return result;
  });
}

}  // namespace kvtcim
