/*
 * Turns a CIM-XML request body into a CimRequest and builds the XML text of replies. parseRequest
 * has libxml2 build a tree, then walks it with the small element helpers, which end in
 * RequestError wherever the shape is not one the reader knows. Paths and keys refer to each other,
 * so pathFrom and instanceNameFrom recurse on the way in, as referenceXml and instanceNameXml do
 * on the way out. The writers join strings: values pass through xmlEscape once, at the point where
 * they enter the markup, and finished fragments are then nested unchanged up to replyDocument.
 */
#include "ServerXml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace cimsim {

namespace {

[[noreturn]] void reject(const std::string& why) { throw RequestError(why); }

// A null node is simply no match, so callers can pass the result of first() or sub() without
// checking it.
bool is(const xmlNode* n, const char* tag) {
  return n && n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), tag) == 0;
}
// The "nothing" for a null node lets error texts name a missing child without a separate case.
std::string tag(const xmlNode* n) { return n ? reinterpret_cast<const char*>(n->name) : "nothing"; }

// Only element children count, so the whitespace and comments between tags never reach the
// callers' checks on what a parent holds.
std::vector<xmlNode*> elements(xmlNode* n) {
  std::vector<xmlNode*> out;
  for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.push_back(c);
  return out;
}
xmlNode* first(xmlNode* n) {
  auto e = elements(n);
  return e.empty() ? nullptr : e[0];
}
xmlNode* sub(xmlNode* n, const char* name) {
  for (xmlNode* c : elements(n))
    if (is(c, name)) return c;
  return nullptr;
}
xmlNode* needSub(xmlNode* n, const char* name) {
  xmlNode* c = sub(n, name);
  if (!c) reject(tag(n) + " without " + name);
  return c;
}
// An absent optional attribute and one that is present but empty both come back as "". The libxml2
// string is a copy owned here, hence the xmlFree.
std::string attribute(const xmlNode* n, const char* name, bool required = true) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  if (!v) {
    if (required) reject(tag(n) + " without " + name);
    return "";
  }
  std::string out(reinterpret_cast<char*>(v));
  xmlFree(v);
  return out;
}
// Joins the direct text and CDATA pieces and skips comments, so "a", a comment and "b" read as
// "ab". A child element or an entity reference node is refused rather than dropped. Unlike
// elements(), this needs a node that is not null.
std::string content(const xmlNode* n) {
  std::string out;
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) out += reinterpret_cast<const char*>(c->content);
    else if (c->type != XML_COMMENT_NODE) reject(tag(n) + " holds more than text");
  }
  return out;
}

// NAMESPACE elements root and cimv2, in that order, become "root/cimv2"; localNamespace does the
// reverse for replies.
std::string namespaceOf(xmlNode* localNamespacePath) {
  std::string ns;
  for (xmlNode* n : elements(localNamespacePath)) {
    if (!is(n, "NAMESPACE")) reject("LOCALNAMESPACEPATH holds " + tag(n));
    if (!ns.empty()) ns += "/";
    ns += attribute(n, "NAME");
  }
  return ns;
}

// Declared ahead because a key can hold a reference, whose path can again hold keys.
Path pathFrom(xmlNode* n, int depth);

Path instanceNameFrom(xmlNode* n, int depth) {
  // Bounds the recursion that a request can cause. The outermost name has depth 0 and each
  // reference key adds 1, so depth 8 is still read and depth 9 is refused.
  if (depth > 8) reject("references nested too deep");
  if (!is(n, "INSTANCENAME")) reject("expected INSTANCENAME, got " + tag(n));
  Path p;
  p.className = attribute(n, "CLASSNAME");
  for (xmlNode* kb : elements(n)) {
    if (!is(kb, "KEYBINDING")) reject("INSTANCENAME holds " + tag(kb));
    Key k;
    k.name = attribute(kb, "NAME");
    xmlNode* v = first(kb);
    if (is(v, "KEYVALUE")) {
      std::string kind = attribute(v, "VALUETYPE", false);
      // A KEYVALUE with no VALUETYPE counts as a string; other than that, only the three kinds
      // checked next are let through.
      k.kind = kind.empty() ? "string" : kind;
      if (k.kind != "string" && k.kind != "numeric" && k.kind != "boolean") reject("bad VALUETYPE " + kind);
      k.value = content(v);
    } else if (is(v, "VALUE.REFERENCE")) {
      k.kind = "reference";
      // The referenced path is kept as the single entry of ref, which is where instanceNameXml
      // looks for it.
      k.ref.push_back(pathFrom(first(v), depth + 1));
    } else {
      reject("KEYBINDING without a value");
    }
    p.keys.push_back(k);
  }
  return p;
}

// Accepts a bare name or a full or local path. Bare names leave ns empty, and a HOST inside
// NAMESPACEPATH is not looked at.
Path pathFrom(xmlNode* n, int depth) {
  if (is(n, "INSTANCENAME")) return instanceNameFrom(n, depth);
  if (is(n, "CLASSNAME")) {
    Path p;
    p.className = attribute(n, "NAME");
    return p;
  }
  Path p;
  if (is(n, "INSTANCEPATH") || is(n, "CLASSPATH")) {
    p.ns = namespaceOf(needSub(needSub(n, "NAMESPACEPATH"), "LOCALNAMESPACEPATH"));
  } else if (is(n, "LOCALINSTANCEPATH") || is(n, "LOCALCLASSPATH")) {
    p.ns = namespaceOf(needSub(n, "LOCALNAMESPACEPATH"));
  } else {
    reject("not a path: " + tag(n));
  }
  // instanceNameFrom returns a whole new Path that replaces p, so the namespace is held aside here
  // and put back at the end.
  std::string ns = p.ns;
  if (is(n, "INSTANCEPATH") || is(n, "LOCALINSTANCEPATH")) {
    p = instanceNameFrom(needSub(n, "INSTANCENAME"), depth);
  } else {
    p.className = attribute(needSub(n, "CLASSNAME"), "NAME");
  }
  p.ns = ns;
  return p;
}

// The value inside a PROPERTY*, PARAMVALUE or IPARAMVALUE.
Value valueIn(xmlNode* holder, const std::string& type, bool isArray) {
  // The element found decides the result more than the arguments do: either array form sets array,
  // and either reference form sets the type to "reference" whatever the caller passed. With none
  // of the four elements, v.null keeps its initial state, which is how an empty PROPERTY stays
  // apart from one holding an empty VALUE. Each reference starts again at depth 0.
  Value v;
  v.type = type;
  v.array = isArray;
  if (xmlNode* x = sub(holder, "VALUE")) {
    v.null = false;
    v.items.push_back(content(x));
  } else if (xmlNode* a = sub(holder, "VALUE.ARRAY")) {
    v.null = false;
    v.array = true;
    for (xmlNode* e : elements(a)) {
      if (!is(e, "VALUE")) reject("VALUE.ARRAY holds " + tag(e));
      v.items.push_back(content(e));
    }
  } else if (xmlNode* r = sub(holder, "VALUE.REFERENCE")) {
    v.null = false;
    v.type = "reference";
    v.refs.push_back(pathFrom(first(r), 0));
  } else if (xmlNode* ra = sub(holder, "VALUE.REFARRAY")) {
    v.null = false;
    v.type = "reference";
    v.array = true;
    for (xmlNode* e : elements(ra)) v.refs.push_back(pathFrom(first(e), 0));
  }
  return v;
}

Instance instanceFrom(xmlNode* n) {
  if (!is(n, "INSTANCE")) reject("expected INSTANCE, got " + tag(n));
  Instance i;
  i.className = attribute(n, "CLASSNAME");
  for (xmlNode* p : elements(n)) {
    // Qualifiers are dropped before the NAME lookup and the final check, so they neither fail the
    // request nor reach the Instance.
    if (is(p, "QUALIFIER")) continue;
    std::string name = attribute(p, "NAME");
    if (is(p, "PROPERTY"))
      i.properties.push_back({name, valueIn(p, attribute(p, "TYPE", false).empty() ? "string" : attribute(p, "TYPE"), false)});
    else if (is(p, "PROPERTY.ARRAY"))
      i.properties.push_back({name, valueIn(p, attribute(p, "TYPE", false).empty() ? "string" : attribute(p, "TYPE"), true)});
    else if (is(p, "PROPERTY.REFERENCE"))
      i.properties.push_back({name, valueIn(p, "reference", false)});
    else
      reject("INSTANCE holds " + tag(p));
  }
  return i;
}

struct Parse {
  bool entity = false;
};
// Called by libxml2 for an entity declaration. It sets the flag and stops the parse, so a document
// that declares entities is refused before its content is read. The flag is reached through
// _private, which parseRequest must point at a live Parse first.
void noEntities(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<Parse*>(parser->_private)->entity = true;
  xmlStopParser(parser);
}
// Stands in for the error and warning handlers, so that a malformed body ends in a RequestError
// alone and not in libxml2's own messages too.
void silent(void*, const char*, ...) {}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

}  // namespace

// Names compare without regard to case and the first match wins. An absent parameter and one sent
// empty both give "".
std::string CimRequest::text(const std::string& name) const {
  for (const auto& [n, v] : texts)
    if (lowerName(n) == lowerName(name)) return v;
  return "";
}

CimRequest parseRequest(const std::string& body) {
  static std::once_flag once;
  // libxml2's global setup is run once, before the first parse, even if several threads send their
  // first request together.
  std::call_once(once, [] { xmlInitParser(); });
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(body.data(), static_cast<int>(body.size()));
  if (!ctxt) reject("no parser");
  Parse state;
  // state lives on this stack frame, which is enough because the context that points to it is
  // freed before the function returns.
  ctxt->_private = &state;
  ctxt->sax->entityDecl = &noEntities;
  ctxt->sax->error = &silent;
  ctxt->sax->warning = &silent;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseDocument(ctxt);
  bool ok = ctxt->wellFormed && !state.entity;
  // Freeing a parser context does not free its document, so the tree is taken over here and the
  // context's pointer cleared. Both happen before the check below, so a refusal releases the
  // context and any partial tree.
  std::unique_ptr<xmlDoc, DocFree> doc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (!ok || !doc) reject("not well-formed XML");

  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!is(root, "CIM")) reject("no CIM element");
  xmlNode* message = needSub(root, "MESSAGE");
  CimRequest req;
  // A message without an ID overwrites the default with "", and replyDocument then answers with
  // "1".
  req.messageId = attribute(message, "ID", false);
  xmlNode* simple = needSub(message, "SIMPLEREQ");
  xmlNode* call = first(simple);
  if (is(call, "IMETHODCALL")) {
    req.intrinsic = true;
    req.method = attribute(call, "NAME");
    req.ns = namespaceOf(needSub(call, "LOCALNAMESPACEPATH"));
    for (xmlNode* p : elements(call)) {
      if (is(p, "LOCALNAMESPACEPATH")) continue;
      if (!is(p, "IPARAMVALUE")) reject("IMETHODCALL holds " + tag(p));
      std::string name = attribute(p, "NAME");
      xmlNode* v = first(p);
      std::string lower = lowerName(name);
      if (is(v, "CLASSNAME")) {
        std::string cls = attribute(v, "NAME");
        // Only these two parameters name the class the call is about. Any other parameter holding
        // a CLASSNAME, such as a result filter, is kept by name in texts so that it cannot replace
        // the target class.
        if (lower == "classname" || lower == "objectname") req.className = cls;
        else req.texts.emplace_back(name, cls);
      } else if (is(v, "INSTANCENAME")) {
        req.instanceName = instanceNameFrom(v, 0);
        req.className = req.instanceName->className;
      } else if (is(v, "INSTANCE")) {
        req.instance = instanceFrom(v);
        req.className = req.instance->className;
      } else if (is(v, "VALUE.NAMEDINSTANCE")) {
        req.instanceName = instanceNameFrom(needSub(v, "INSTANCENAME"), 0);
        req.instance = instanceFrom(needSub(v, "INSTANCE"));
        // With a named instance, the class is taken from the INSTANCE and not from the
        // INSTANCENAME beside it.
        req.className = req.instance->className;
      } else if (is(v, "VALUE")) {
        req.texts.emplace_back(name, content(v));
      } else if (is(v, "VALUE.ARRAY")) {
        std::string joined;
        // A list travels as one text: items "Name" and "Caption" become "Name,Caption".
        for (xmlNode* e : elements(v)) joined += (joined.empty() ? "" : ",") + content(e);
        req.texts.emplace_back(name, joined);
      } else if (!v) {
        req.texts.emplace_back(name, "");
      } else {
        reject("IPARAMVALUE holds " + tag(v));
      }
    }
  } else if (is(call, "METHODCALL")) {
    req.intrinsic = false;
    req.method = attribute(call, "NAME");
    // The target must be the first child element; the loop below skips it by pointer, and whatever
    // else it finds must be a PARAMVALUE.
    xmlNode* target = first(call);
    Path p = pathFrom(target, 0);
    req.ns = p.ns;
    req.className = p.className;
    // A class path target leaves instanceName unset, which is how a call on a class is told from a
    // call on an instance.
    if (is(target, "LOCALINSTANCEPATH")) req.instanceName = p;
    for (xmlNode* pv : elements(call)) {
      if (pv == target) continue;
      if (!is(pv, "PARAMVALUE")) reject("METHODCALL holds " + tag(pv));
      std::string type = attribute(pv, "PARAMTYPE", false);
      bool array = sub(pv, "VALUE.ARRAY") || sub(pv, "VALUE.REFARRAY");
      req.params.push_back({attribute(pv, "NAME"), valueIn(pv, type.empty() ? "" : type, array)});
    }
  } else {
    reject("SIMPLEREQ holds " + tag(call));
  }
  return req;
}

// Works character by character on the input, so an ampersand it has just written is not escaped
// again: a<b&c becomes a&lt;b&amp;c. Text that is already escaped must not be passed in. The
// double quote is covered because the writers put attribute values in double quotes.
std::string xmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

std::string localNamespace(const std::string& ns) {
  std::string out = "<LOCALNAMESPACEPATH>";
  size_t pos = 0;
  // The bound includes ns.size() so that a trailing slash ends cleanly with an empty part. Empty
  // parts are left out, so "/root//cimv2" gives the same two elements as "root/cimv2".
  while (pos <= ns.size()) {
    size_t slash = ns.find('/', pos);
    std::string part = ns.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!part.empty()) out += "<NAMESPACE NAME=\"" + xmlEscape(part) + "\"/>";
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return out + "</LOCALNAMESPACEPATH>";
}

std::string referenceXml(const Path& p) {
  // Without a namespace the bare INSTANCENAME is written; pathFrom reads both this form and the
  // local path below.
  if (p.ns.empty()) return "<VALUE.REFERENCE>" + instanceNameXml(p) + "</VALUE.REFERENCE>";
  return "<VALUE.REFERENCE><LOCALINSTANCEPATH>" + localNamespace(p.ns) + instanceNameXml(p) +
         "</LOCALINSTANCEPATH></VALUE.REFERENCE>";
}

std::string keyQualifier() { return "<QUALIFIER NAME=\"Key\" TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER>"; }

}  // namespace

std::string instanceNameXml(const Path& p) {
  std::string out = "<INSTANCENAME CLASSNAME=\"" + xmlEscape(p.className) + "\">";
  for (const Key& k : p.keys) {
    out += "<KEYBINDING NAME=\"" + xmlEscape(k.name) + "\">";
    if (k.kind == "reference" && !k.ref.empty())
      out += referenceXml(k.ref[0]);
    else
      out += "<KEYVALUE VALUETYPE=\"" + k.kind + "\">" + xmlEscape(k.value) + "</KEYVALUE>";
    out += "</KEYBINDING>";
  }
  return out + "</INSTANCENAME>";
}

std::string valueXml(const Value& v) {
  // A null value has no element at all, whereas an empty string gives an empty VALUE, so the
  // reader can tell the two apart.
  if (v.null) return "";
  if (v.type == "reference") {
    if (!v.array) return v.refs.empty() ? "" : referenceXml(v.refs[0]);
    std::string out = "<VALUE.REFARRAY>";
    for (const Path& p : v.refs) out += referenceXml(p);
    return out + "</VALUE.REFARRAY>";
  }
  if (!v.array) return "<VALUE>" + xmlEscape(v.items.empty() ? "" : v.items[0]) + "</VALUE>";
  std::string out = "<VALUE.ARRAY>";
  for (const std::string& item : v.items) out += "<VALUE>" + xmlEscape(item) + "</VALUE>";
  return out + "</VALUE.ARRAY>";
}

std::string instanceXml(const Store& store, const Instance& i) {
  std::string out = "<INSTANCE CLASSNAME=\"" + xmlEscape(i.className) + "\">";
  for (const Property& p : i.properties) {
    const Value& v = p.value;
    std::string name = xmlEscape(p.name);
    if (v.type == "reference" && !v.array) {
      out += "<PROPERTY.REFERENCE NAME=\"" + name + "\">" + valueXml(v) + "</PROPERTY.REFERENCE>";
    } else {
      const char* element = v.array ? "PROPERTY.ARRAY" : "PROPERTY";
      out += std::string("<") + element + " NAME=\"" + name + "\" TYPE=\"" + v.type + "\">" + valueXml(v) + "</" +
             element + ">";
    }
  }
  (void)store;
  return out + "</INSTANCE>";
}

std::string namedInstanceXml(const Store& store, const Instance& i) {
  return "<VALUE.NAMEDINSTANCE>" + instanceNameXml(store.pathOf(i)) + instanceXml(store, i) + "</VALUE.NAMEDINSTANCE>";
}

std::string objectWithPathXml(const Store& store, const std::string& host, const Instance& i) {
  return "<VALUE.OBJECTWITHPATH><INSTANCEPATH><NAMESPACEPATH><HOST>" + xmlEscape(host) + "</HOST>" +
         localNamespace(i.ns) + "</NAMESPACEPATH>" + instanceNameXml(store.pathOf(i)) + "</INSTANCEPATH>" +
         instanceXml(store, i) + "</VALUE.OBJECTWITHPATH>";
}

std::string classXml(const Store& store, const ClassDecl& decl) {
  std::string out = "<CLASS NAME=\"" + xmlEscape(decl.name) + "\"";
  if (!decl.superclass.empty()) out += " SUPERCLASS=\"" + xmlEscape(decl.superclass) + "\"";
  out += ">";
  if (decl.association) out += "<QUALIFIER NAME=\"Association\" TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER>";
  std::vector<std::string> keys = store.keysOf(decl.name);
  // Keys are matched without regard to case, since the declared key and property names may differ
  // in it.
  auto isKey = [&](const std::string& n) {
    for (const std::string& k : keys)
      if (lowerName(k) == lowerName(n)) return true;
    return false;
  };
  for (const Store::PropertyDecl& p : store.propertiesOf(decl.name)) {
    // An array type is marked by a trailing "[]": "uint16[]" has 8 characters, so the first 6,
    // "uint16", become the TYPE and the element becomes the ARRAY form.
    bool array = p.type.size() > 2 && p.type.compare(p.type.size() - 2, 2, "[]") == 0;
    std::string type = array ? p.type.substr(0, p.type.size() - 2) : p.type;
    std::string common = " NAME=\"" + xmlEscape(p.name) + "\" CLASSORIGIN=\"" + xmlEscape(p.origin) + "\"" +
                         (lowerName(p.origin) != lowerName(decl.name) ? " PROPAGATED=\"true\"" : "");
    std::string qualifiers = isKey(p.name) ? keyQualifier() : "";
    if (type == "reference" && !array)
      out += "<PROPERTY.REFERENCE" + common + ">" + qualifiers + "</PROPERTY.REFERENCE>";
    else if (array)
      out += "<PROPERTY.ARRAY" + common + " TYPE=\"" + type + "\">" + qualifiers + "</PROPERTY.ARRAY>";
    else
      out += "<PROPERTY" + common + " TYPE=\"" + type + "\">" + qualifiers + "</PROPERTY>";
  }
  std::vector<const ClassDecl*> chain;
  // Collects the class first and then its ancestors. The walk ends at an empty or unknown
  // superclass, and the limit of 64 ends it even if the declarations form a loop.
  for (const ClassDecl* c = &decl; c && chain.size() < 64; c = store.findClass(c->superclass)) {
    chain.push_back(c);
    if (c->superclass.empty()) break;
  }
  std::vector<std::string> seen;
  for (const ClassDecl* c : chain) {
    for (const auto& [lname, m] : c->methods) {
      bool dup = false;
      // The chain runs from the class itself upwards, so the nearest declaration of a method is
      // written and the same name in an ancestor is passed over.
      for (const std::string& s : seen) dup = dup || s == lname;
      if (dup) continue;
      seen.push_back(lname);
      out += "<METHOD NAME=\"" + xmlEscape(m.name.empty() ? lname : m.name) + "\" TYPE=\"" + m.returnType + "\" CLASSORIGIN=\"" +
             xmlEscape(c->name) + "\">";
      std::string in = "<QUALIFIER NAME=\"IN\" TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER>";
      for (const auto& [pname, ptype] : m.in) {
        bool array = ptype.size() > 2 && ptype.compare(ptype.size() - 2, 2, "[]") == 0;
        std::string type = array ? ptype.substr(0, ptype.size() - 2) : ptype;
        if (type == "reference")
          out += std::string(array ? "<PARAMETER.REFARRAY" : "<PARAMETER.REFERENCE") + " NAME=\"" + xmlEscape(pname) +
                 "\">" + in + (array ? "</PARAMETER.REFARRAY>" : "</PARAMETER.REFERENCE>");
        else
          out += std::string(array ? "<PARAMETER.ARRAY" : "<PARAMETER") + " NAME=\"" + xmlEscape(pname) +
                 "\" TYPE=\"" + type + "\">" + in + (array ? "</PARAMETER.ARRAY>" : "</PARAMETER>");
      }
      out += "</METHOD>";
    }
  }
  return out + "</CLASS>";
}

std::string errorContent(uint32_t code, const std::string& description) {
  return "<ERROR CODE=\"" + std::to_string(code) + "\" DESCRIPTION=\"" + xmlEscape(description) + "\"/>";
}

// content is placed as it stands, so it must already be XML, as errorContent and the other writers
// return it. The method name and message ID are echoed from the request and are escaped here.
std::string replyDocument(const CimRequest& req, const std::string& content) {
  const char* element = req.intrinsic ? "IMETHODRESPONSE" : "METHODRESPONSE";
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"" +
         xmlEscape(req.messageId.empty() ? "1" : req.messageId) + "\" PROTOCOLVERSION=\"1.0\"><SIMPLERSP><" +
         element + " NAME=\"" + xmlEscape(req.method) + "\">" + content + "</" + element +
         "></SIMPLERSP></MESSAGE></CIM>\n";
}

}  // namespace cimsim
