#include "ReplyXml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "cimclient/Exceptions.h"

namespace kvtcim {

namespace {

[[noreturn]] void unreadable(const std::string& why) {
  throw CIMException(CIM_ERR_FAILED, String("unreadable reply: " + why));
}

bool named(const xmlNode* n, const char* tag) {
  return n && n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), tag) == 0;
}

const char* tagOf(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// An attribute's text, or null when absent.
const char* attr(const xmlNode* n, const char* name) {
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    if (std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0) {
      const xmlNode* t = a->children;
      if (!t) return "";
      if (t->type != XML_TEXT_NODE || t->next) unreadable("attribute " + std::string(name) + " is not plain text");
      return reinterpret_cast<const char*>(t->content);
    }
  }
  return nullptr;
}

std::string needAttr(const xmlNode* n, const char* name) {
  const char* v = attr(n, name);
  if (!v) unreadable(std::string(tagOf(n)) + " without " + name);
  return v;
}

xmlNode* firstElement(xmlNode* n) {
  for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}
xmlNode* nextElement(xmlNode* n) {
  for (xmlNode* c = n->next; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}
xmlNode* child(xmlNode* n, const char* tag) {
  for (xmlNode* c = firstElement(n); c; c = nextElement(c))
    if (named(c, tag)) return c;
  return nullptr;
}
xmlNode* needChild(xmlNode* n, const char* tag) {
  xmlNode* c = child(n, tag);
  if (!c) unreadable(std::string(tagOf(n)) + " without " + tag);
  return c;
}

// The character data of an element.
std::string textOf(const xmlNode* n) {
  std::string out;
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
      out += reinterpret_cast<const char*>(c->content);
    else if (c->type == XML_ENTITY_REF_NODE || c->type == XML_ENTITY_NODE)
      unreadable("entity reference");
    else if (c->type == XML_ELEMENT_NODE)
      unreadable(std::string(tagOf(n)) + " holds an element");
  }
  return out;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

template <typename T>
T integer(const std::string& raw) {
  std::string s = trimmed(raw);
  if (s.empty()) unreadable("empty number");
  bool negative = s[0] == '-';
  const char* p = s.c_str();
  int base = 10;
  std::string digits = s;
  if (s.size() > 2 && (s.compare(negative ? 1 : 0, 2, "0x") == 0 || s.compare(negative ? 1 : 0, 2, "0X") == 0))
    base = 16;
  char* end = nullptr;
  errno = 0;
  if constexpr (std::is_signed_v<T>) {
    long long v = std::strtoll(p, &end, base);
    if (errno || *end || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
      unreadable("bad number " + s);
    return static_cast<T>(v);
  } else {
    if (negative) unreadable("negative unsigned number " + s);
    unsigned long long v = std::strtoull(p, &end, base);
    if (errno || *end || v > std::numeric_limits<T>::max()) unreadable("bad number " + s);
    return static_cast<T>(v);
  }
}

template <typename T>
T real(const std::string& raw) {
  std::string s = trimmed(raw);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) unreadable("bad real number " + s);
  return static_cast<T>(v);
}

CIMObjectPath referenceOf(xmlNode* valueReference, int depth);

// One scalar of 'type' from its text.
template <typename T>
T scalarOf(const std::string& text) {
  if constexpr (std::is_same_v<T, Boolean>) {
    std::string s = trimmed(text);
    if (String::equalNoCase(String(s), "TRUE")) return true;
    if (String::equalNoCase(String(s), "FALSE")) return false;
    unreadable("bad boolean " + s);
  } else if constexpr (std::is_same_v<T, Real32> || std::is_same_v<T, Real64>) {
    return real<T>(text);
  } else if constexpr (std::is_same_v<T, Char16>) {
    String s(text);
    if (s.size() != 1) unreadable("bad char16 value");
    return s[0];
  } else if constexpr (std::is_same_v<T, String>) {
    return String(text);
  } else if constexpr (std::is_same_v<T, CIMDateTime>) {
    try {
      return CIMDateTime(String(trimmed(text)));
    } catch (const InvalidDateTimeFormatException&) {
      unreadable("bad datetime " + text);
    }
  } else {
    return integer<T>(text);
  }
}

// The value in 'holder' (its VALUE, VALUE.ARRAY, VALUE.REFERENCE or
// VALUE.REFARRAY child) as 'type'; null when there is none.
template <typename T>
CIMValue valueAs(xmlNode* holder, CIMType type) {
  if constexpr (std::is_same_v<T, CIMObjectPath>) {
    if (xmlNode* ref = child(holder, "VALUE.REFERENCE")) return CIMValue(referenceOf(ref, 0));
    if (xmlNode* refs = child(holder, "VALUE.REFARRAY")) {
      Array<CIMObjectPath> out;
      for (xmlNode* r = firstElement(refs); r; r = nextElement(r)) {
        if (!named(r, "VALUE.REFERENCE")) unreadable("VALUE.REFARRAY holds " + std::string(tagOf(r)));
        out.append(referenceOf(r, 0));
      }
      return CIMValue(std::move(out));
    }
    return CIMValue(type, false);
  } else {
    if (xmlNode* v = child(holder, "VALUE")) return CIMValue(scalarOf<T>(textOf(v)));
    if (xmlNode* a = child(holder, "VALUE.ARRAY")) {
      Array<T> out;
      for (xmlNode* e = firstElement(a); e; e = nextElement(e)) {
        if (!named(e, "VALUE")) unreadable("VALUE.ARRAY holds " + std::string(tagOf(e)));
        out.append(scalarOf<T>(textOf(e)));
      }
      return CIMValue(std::move(out));
    }
    return CIMValue(type, false);
  }
}

CIMValue typedValue(xmlNode* holder, CIMType type, bool isArray) {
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
  if (v.isNull()) v.setNullValue(type, isArray);
  else if (v.isArray() != isArray) unreadable("array form does not match the declaration");
  return v;
}

CIMType typeAttr(const xmlNode* n, const char* name) {
  const char* t = attr(n, name);
  if (!t) return CIMTYPE_STRING;
  CIMType type;
  if (!cimTypeFromString(t, type)) unreadable("unknown type " + std::string(t));
  return type;
}

void namespaceOf(xmlNode* localNamespacePath, std::u16string& out) {
  for (xmlNode* ns = firstElement(localNamespacePath); ns; ns = nextElement(ns)) {
    if (!named(ns, "NAMESPACE")) unreadable("LOCALNAMESPACEPATH holds " + std::string(tagOf(ns)));
    if (!out.empty()) out += u'/';
    out += String(needAttr(ns, "NAME")).u16();
  }
}

CIMNamespaceName namespaceName(xmlNode* localNamespacePath) {
  std::u16string ns;
  namespaceOf(localNamespacePath, ns);
  try {
    return CIMNamespaceName(String(ns));
  } catch (const InvalidNamespaceNameException&) {
    unreadable("bad namespace");
  }
}

CIMObjectPath instanceNameOf(xmlNode* n, int depth) {
  if (depth > 16) unreadable("references nested too deep");
  CIMObjectPath path;
  path.setClassName(CIMName(String(needAttr(n, "CLASSNAME"))));
  Array<CIMKeyBinding> keys;
  for (xmlNode* k = firstElement(n); k; k = nextElement(k)) {
    if (!named(k, "KEYBINDING")) unreadable("INSTANCENAME holds " + std::string(tagOf(k)));
    CIMName name(String(needAttr(k, "NAME")));
    xmlNode* v = firstElement(k);
    if (named(v, "KEYVALUE")) {
      const char* kind = attr(v, "VALUETYPE");
      CIMKeyBinding::Type type = CIMKeyBinding::STRING;
      if (kind && std::strcmp(kind, "boolean") == 0) type = CIMKeyBinding::BOOLEAN;
      else if (kind && std::strcmp(kind, "numeric") == 0) type = CIMKeyBinding::NUMERIC;
      else if (kind && std::strcmp(kind, "string") != 0) unreadable("bad VALUETYPE " + std::string(kind));
      keys.append(CIMKeyBinding(name, String(textOf(v)), type));
    } else if (named(v, "VALUE.REFERENCE")) {
      keys.append(CIMKeyBinding(name, referenceOf(v, depth + 1).toString(), CIMKeyBinding::REFERENCE));
    } else {
      unreadable("KEYBINDING without a value");
    }
  }
  path.setKeyBindings(keys);
  return path;
}

// INSTANCEPATH, LOCALINSTANCEPATH, INSTANCENAME, CLASSPATH, LOCALCLASSPATH
// or CLASSNAME.
CIMObjectPath pathOf(xmlNode* n, int depth) {
  if (named(n, "INSTANCENAME")) return instanceNameOf(n, depth);
  if (named(n, "CLASSNAME")) return CIMObjectPath(String(), CIMNamespaceName(), CIMName(String(needAttr(n, "NAME"))));
  bool instance = named(n, "INSTANCEPATH") || named(n, "LOCALINSTANCEPATH");
  bool local = named(n, "LOCALINSTANCEPATH") || named(n, "LOCALCLASSPATH");
  if (!instance && !named(n, "CLASSPATH") && !local) unreadable("unexpected " + std::string(tagOf(n)));
  String host;
  CIMNamespaceName ns;
  if (local) {
    ns = namespaceName(needChild(n, "LOCALNAMESPACEPATH"));
  } else {
    xmlNode* nsPath = needChild(n, "NAMESPACEPATH");
    host = String(textOf(needChild(nsPath, "HOST")));
    ns = namespaceName(needChild(nsPath, "LOCALNAMESPACEPATH"));
  }
  CIMObjectPath path = instance ? instanceNameOf(needChild(n, "INSTANCENAME"), depth)
                                : CIMObjectPath(String(), CIMNamespaceName(),
                                                CIMName(String(needAttr(needChild(n, "CLASSNAME"), "NAME"))));
  path.setHost(host);
  path.setNameSpace(ns);
  return path;
}

CIMObjectPath referenceOf(xmlNode* valueReference, int depth) {
  xmlNode* inner = firstElement(valueReference);
  if (!inner) unreadable("empty VALUE.REFERENCE");
  return pathOf(inner, depth);
}

CIMInstance instanceOf(xmlNode* n) {
  if (!named(n, "INSTANCE")) unreadable("expected INSTANCE, got " + std::string(n ? tagOf(n) : "nothing"));
  CIMInstance inst{CIMName(String(needAttr(n, "CLASSNAME")))};
  for (xmlNode* p = firstElement(n); p; p = nextElement(p)) {
    if (named(p, "QUALIFIER")) continue;
    CIMName name(String(needAttr(p, "NAME")));
    const char* origin = attr(p, "CLASSORIGIN");
    const char* propagated = attr(p, "PROPAGATED");
    CIMName classOrigin = origin ? CIMName(String(origin)) : CIMName();
    bool isPropagated = propagated && String::equalNoCase(String(propagated), "true");
    if (named(p, "PROPERTY")) {
      inst.addProperty(CIMProperty(name, typedValue(p, typeAttr(p, "TYPE"), false), 0, CIMName(), classOrigin,
                                   isPropagated));
    } else if (named(p, "PROPERTY.ARRAY")) {
      const char* size = attr(p, "ARRAYSIZE");
      inst.addProperty(CIMProperty(name, typedValue(p, typeAttr(p, "TYPE"), true), size ? integer<Uint32>(size) : 0,
                                   CIMName(), classOrigin, isPropagated));
    } else if (named(p, "PROPERTY.REFERENCE")) {
      const char* refClass = attr(p, "REFERENCECLASS");
      inst.addProperty(CIMProperty(name, typedValue(p, CIMTYPE_REFERENCE, false), 0,
                                   refClass ? CIMName(String(refClass)) : CIMName(), classOrigin, isPropagated));
    } else {
      unreadable("INSTANCE holds " + std::string(tagOf(p)));
    }
  }
  return inst;
}

// Nesting depth of the document, without recursion.
bool deeperThan(xmlNode* root, uint32_t limit) {
  uint32_t depth = 1;
  xmlNode* n = root;
  while (n) {
    if (depth > limit) return true;
    xmlNode* down = n->type == XML_ELEMENT_NODE ? n->children : nullptr;
    if (down) {
      n = down;
      ++depth;
      continue;
    }
    while (n && !n->next) {
      n = n->parent;
      --depth;
      if (n == root || depth == 0) return false;
    }
    if (n) n = n->next;
  }
  return false;
}

struct ParseState {
  bool declaredEntity = false;
  bool referencedEntity = false;
};

// A reply that declares entities is refused before any could be used.
void refuseEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<ParseState*>(parser->_private)->declaredEntity = true;
  xmlStopParser(parser);
}

// So is one that refers to an entity it did not declare (which an
// external subset, never loaded, would leave in place, in attributes as
// silently empty text). The predefined entities and character references
// are not asked for here.
xmlEntityPtr refuseEntityRef(void* ctx, const xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<ParseState*>(parser->_private)->referencedEntity = true;
  xmlStopParser(parser);
  return nullptr;
}

void quiet(void*, const char*, ...) {}

// What the value classes refuse while a reply is read (a property twice, a
// name that is empty) is the reply's fault: the caller gets the one answer
// for an unreadable reply, not the value class's exception.
template <typename F>
auto guarded(F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const CIMException&) {
    throw;
  } catch (const Exception& e) {
    unreadable(e.getMessage().getCString());
  }
}

}  // namespace

ReplyXml::ReplyXml(const std::string& body, uint32_t depthLimit) {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  if (body.size() > static_cast<size_t>(std::numeric_limits<int>::max())) unreadable("too large");
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(body.data(), static_cast<int>(body.size()));
  if (!ctxt) unreadable("no parser");
  ParseState state;
  ctxt->_private = &state;
  ctxt->sax->entityDecl = &refuseEntityDecl;
  ctxt->sax->getEntity = &refuseEntityRef;
  ctxt->sax->error = &quiet;
  ctxt->sax->warning = &quiet;
  ctxt->vctxt.error = &quiet;
  ctxt->vctxt.warning = &quiet;
  // No network, no external DTD, no entity substitution, no default
  // attributes from a DTD.
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseDocument(ctxt);
  bool ok = ctxt->wellFormed && !state.declaredEntity && !state.referencedEntity;
  doc_ = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (!ok) {
    if (doc_) xmlFreeDoc(doc_);
    doc_ = nullptr;
    unreadable(state.declaredEntity     ? "the reply declares entities"
               : state.referencedEntity ? "the reply refers to an entity"
                                        : "malformed XML");
  }
  xmlNode* root = xmlDocGetRootElement(doc_);
  if (!named(root, "CIM")) unreadable("no CIM element");
  if (deeperThan(root, depthLimit)) unreadable("nested deeper than " + std::to_string(depthLimit));
}

ReplyXml::~ReplyXml() {
  if (doc_) xmlFreeDoc(doc_);
}

xmlNode* ReplyXml::response(const char* tag, const std::string& method) {
  xmlNode* message = needChild(xmlDocGetRootElement(doc_), "MESSAGE");
  xmlNode* rsp = needChild(message, "SIMPLERSP");
  xmlNode* r = needChild(rsp, tag);
  if (!String::equalNoCase(String(needAttr(r, "NAME")), String(method)))
    unreadable("reply to another method: " + needAttr(r, "NAME"));
  if (xmlNode* error = child(r, "ERROR")) {
    Uint32 code = integer<Uint32>(needAttr(error, "CODE"));
    // An ERROR that reports success is no answer a caller may take as one.
    if (code == CIM_ERR_SUCCESS) unreadable("ERROR with code 0");
    const char* description = attr(error, "DESCRIPTION");
    throw CIMException(static_cast<CIMStatusCode>(code), String(description ? description : ""));
  }
  return r;
}

xmlNode* ReplyXml::returnValue(const char* method) { return child(response("IMETHODRESPONSE", method), "IRETURNVALUE"); }

xmlNode* ReplyXml::methodResponse(const std::string& method) { return response("METHODRESPONSE", method); }

Array<CIMInstance> readNamedInstances(xmlNode* rv) {
  return guarded([&] {
    Array<CIMInstance> out;
    for (xmlNode* n = firstElement(rv); n; n = nextElement(n)) {
      if (!named(n, "VALUE.NAMEDINSTANCE")) unreadable("expected VALUE.NAMEDINSTANCE, got " + std::string(tagOf(n)));
      CIMObjectPath path = instanceNameOf(needChild(n, "INSTANCENAME"), 0);
      CIMInstance inst = instanceOf(needChild(n, "INSTANCE"));
      inst.setPath(std::move(path));
      out.append(std::move(inst));
    }
    return out;
  });
}

Array<CIMObjectPath> readInstanceNames(xmlNode* rv) {
  return guarded([&] {
    Array<CIMObjectPath> out;
    for (xmlNode* n = firstElement(rv); n; n = nextElement(n)) {
      if (!named(n, "INSTANCENAME")) unreadable("expected INSTANCENAME, got " + std::string(tagOf(n)));
      out.append(instanceNameOf(n, 0));
    }
    return out;
  });
}

CIMInstance readInstance(xmlNode* rv) {
  return guarded([&] {
    if (!rv) unreadable("no instance in the reply");
    return instanceOf(firstElement(rv));
  });
}

Array<CIMObject> readObjectsWithPath(xmlNode* rv) {
  return guarded([&] {
    Array<CIMObject> out;
    for (xmlNode* n = firstElement(rv); n; n = nextElement(n)) {
      if (!named(n, "VALUE.OBJECTWITHPATH")) unreadable("expected VALUE.OBJECTWITHPATH, got " + std::string(tagOf(n)));
      xmlNode* pathNode = firstElement(n);
      if (!named(pathNode, "INSTANCEPATH")) unreadable("an associated object that is no instance");
      CIMObjectPath path = pathOf(pathNode, 0);
      CIMInstance inst = instanceOf(needChild(n, "INSTANCE"));
      inst.setPath(std::move(path));
      out.append(CIMObject(std::move(inst)));
    }
    return out;
  });
}

CIMObjectPath readInstanceName(xmlNode* rv) {
  return guarded([&] {
    if (!rv) unreadable("no instance name in the reply");
    xmlNode* n = firstElement(rv);
    if (!named(n, "INSTANCENAME")) unreadable("expected INSTANCENAME");
    return instanceNameOf(n, 0);
  });
}

CIMValue readMethodResult(xmlNode* response, Array<CIMParamValue>& outParameters) {
  return guarded([&] {
    CIMValue result;
    Array<CIMParamValue> out;
    for (xmlNode* n = firstElement(response); n; n = nextElement(n)) {
      if (named(n, "RETURNVALUE")) {
        result = typedValue(n, typeAttr(n, "PARAMTYPE"), false);
      } else if (named(n, "PARAMVALUE")) {
        const char* type = attr(n, "PARAMTYPE");
        bool isArray = child(n, "VALUE.ARRAY") || child(n, "VALUE.REFARRAY");
        CIMType t = type ? typeAttr(n, "PARAMTYPE")
                         : (child(n, "VALUE.REFERENCE") || child(n, "VALUE.REFARRAY") ? CIMTYPE_REFERENCE : CIMTYPE_STRING);
        out.append(CIMParamValue(String(needAttr(n, "NAME")), typedValue(n, t, isArray), type != nullptr));
      } else {
        unreadable("METHODRESPONSE holds " + std::string(tagOf(n)));
      }
    }
    outParameters = std::move(out);
    return result;
  });
}

}  // namespace kvtcim
