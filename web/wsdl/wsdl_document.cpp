/*
 * Builds the WSDL document of one port type, or the schema of one type namespace, as XML text. For
 * a port type, a builder first collects the record and array types its operations use and settles
 * the namespace prefixes. It then writes the root element and, inside it, the types, messages,
 * port type, binding and service. The prefixes must be complete before the root is opened, because
 * they are declared there. The sections refer to each other by names that are put together anew in
 * each, so a changed name form must be changed wherever it is used.
 */
#include "web/wsdl/wsdl_document.h"

#include "web/soap/soap_namespaces.h"
#include "web/wsdl/type_definitions.h"
#include "web/wsdl/wsdl_namespaces.h"
#include "web/wsdl/xml_tree_writer.h"

namespace vantel::wsdl {
namespace {

// One message with its parts in writing order. The type pointers are borrowed from the operation's
// description, not owned.
struct Message {
  std::string name;
  std::vector<std::pair<std::string, const TypeInfo*>> parts;
};

// The request and the response message of the operation with that index.
std::pair<Message, Message> messagesOf(const OperationInfo& op, std::size_t index) {
  // The index keeps operations of the same name apart: two operations Add at positions 0 and 3
  // give Add0Request and Add3Request.
  std::string stem = op.name + std::to_string(index);
  Message request{stem + "Request", {}};
  Message response{stem + "Response", {}};
  if (op.result != nullptr) response.parts.emplace_back("return", op.result);
  for (const auto& p : op.params) {
    // An out argument goes into the response only, a var argument into both messages, and any
    // other mode into the request only. With a as In, b as Var, c as Out and a result, the request
    // has a, b and the response has return, b, c.
    if (p.mode != ParamMode::Out) request.parts.emplace_back(p.name, p.type);
    if (p.mode == ParamMode::Out || p.mode == ParamMode::Var) response.parts.emplace_back(p.name, p.type);
  }
  return {std::move(request), std::move(response)};
}

// Good for one document, since build ends by moving the text out of the writer. The port type and
// the registry are held by reference and must outlive the builder; the target namespace is copied.
class WsdlBuilder {
 public:
  WsdlBuilder(const soap::InterfaceEntry& portType, soap::TypeRegistry& types, std::string_view targetNamespace)
      : portType_(portType), types_(types), targetNamespace_(targetNamespace), collection_(types) {
    // The fixed prefixes are declared before others are made on demand, so a type in one of these
    // namespaces uses the fixed prefix. The build method writes the same pairs on the root by
    // hand, so both lists must agree.
    prefixes_.declare("xs", soap::kXsdNs);
    if (!targetNamespace_.empty()) prefixes_.declare("tns", targetNamespace_);
    prefixes_.declare("soap", kWsdlSoapNs);
    prefixes_.declare("soapenc", soap::kEncodingNs);
    prefixes_.declare("mime", kWsdlMimeNs);
    collection_.addOperations(portType_.operations);
    for (const auto& ns : collection_.namespaces()) prefixes_.prefixFor(ns);
    // Every part type is XML Schema or collected, so its prefix is known before the root is written.
    for (const OperationInfo* op : portType_.operations) {
      // Called only for its side effect of making a missing prefix; the returned name is dropped.
      for (const auto& p : op->params) qualifiedName(*p.type, types_, prefixes_);
      if (op->result != nullptr) qualifiedName(*op->result, types_, prefixes_);
    }
  }

  std::string build(const std::vector<Port>& ports) {
    const std::string& name = portType_.name();
    w_.open("definitions");
    w_.attribute("xmlns", kWsdlNs);
    w_.attribute("xmlns:xs", soap::kXsdNs);
    w_.attribute("name", name + "service");
    if (!targetNamespace_.empty()) {
      w_.attribute("targetNamespace", targetNamespace_);
      w_.attribute("xmlns:tns", targetNamespace_);
    }
    w_.attribute("xmlns:soap", kWsdlSoapNs);
    w_.attribute("xmlns:soapenc", soap::kEncodingNs);
    w_.attribute("xmlns:mime", kWsdlMimeNs);
    for (const auto& [prefix, ns] : prefixes_.generated()) w_.attribute("xmlns:" + prefix, ns);
    writeTypes();
    writeMessages();
    writePortType();
    writeBinding();
    writeService(ports);
    return w_.finish();
  }

 private:
  // Adds the prefix under the same condition as build declares it, so no reference uses an
  // undeclared tns.
  std::string reference(const std::string& localName) const {
    return targetNamespace_.empty() ? localName : "tns:" + localName;
  }

  void writeTypes() {
    if (collection_.entries().empty()) return;
    w_.open("types");
    for (const auto& ns : collection_.namespaces()) {
      w_.open("xs:schema");
      w_.attribute("targetNamespace", ns);
      // Within the schema the default namespace becomes that of its types instead of WSDL's, which
      // is why the schema elements carry the xs prefix.
      w_.attribute("xmlns", ns);
      for (const auto& entry : collection_.entries()) {
        // All entries are scanned again for each namespace, which groups the definitions by schema
        // and keeps their collected order within it.
        if (entry.xmlNamespace == ns) writeTypeDefinition(w_, entry, types_, prefixes_);
      }
      w_.close();
    }
    w_.close();
  }

  void writeMessage(const Message& m) {
    w_.open("message");
    w_.attribute("name", m.name);
    for (const auto& [partName, type] : m.parts) {
      w_.open("part");
      w_.attribute("name", partName);
      w_.attribute("type", qualifiedName(*type, types_, prefixes_));
      w_.close();
    }
    w_.close();
  }

  void writeMessages() {
    for (std::size_t i = 0; i < portType_.operations.size(); ++i) {
      auto [request, response] = messagesOf(*portType_.operations[i], i);
      writeMessage(request);
      writeMessage(response);
    }
  }

  void writePortType() {
    w_.open("portType");
    w_.attribute("name", portType_.name());
    for (std::size_t i = 0; i < portType_.operations.size(); ++i) {
      const OperationInfo& op = *portType_.operations[i];
      // Computed from the same operation and index as in writeMessages, so the references match
      // the message names written there.
      auto [request, response] = messagesOf(op, i);
      w_.open("operation");
      w_.attribute("name", op.name);
      w_.open("input");
      w_.attribute("message", reference(request.name));
      w_.close();
      w_.open("output");
      w_.attribute("message", reference(response.name));
      w_.close();
      w_.close();
    }
    w_.close();
  }

  void writeBody(const char* direction) {
    w_.open(direction);
    w_.open("soap:body");
    w_.attribute("use", "encoded");
    w_.attribute("encodingStyle", soap::kEncodingNs);
    // This is the port type's own namespace, which can differ from the document's target
    // namespace.
    w_.attribute("namespace", portType_.xmlNamespace);
    w_.close();
    w_.close();
  }

  void writeBinding() {
    w_.open("binding");
    // The ports in writeService refer to this name, so both must be formed alike.
    w_.attribute("name", portType_.name() + "binding");
    w_.attribute("type", reference(portType_.name()));
    w_.open("soap:binding");
    w_.attribute("style", "rpc");
    w_.attribute("transport", kSoapHttpTransport);
    w_.close();
    for (const OperationInfo* op : portType_.operations) {
      w_.open("operation");
      w_.attribute("name", op->name);
      w_.open("soap:operation");
      w_.attribute("soapAction", portType_.soapActionOf(op->name));
      w_.attribute("style", "rpc");
      w_.close();
      writeBody("input");
      writeBody("output");
      w_.close();
    }
    w_.close();
  }

  void writeService(const std::vector<Port>& ports) {
    w_.open("service");
    w_.attribute("name", portType_.name() + "service");
    // With no ports the loop adds nothing and the service is written as an empty element.
    for (const auto& port : ports) {
      w_.open("port");
      w_.attribute("name", port.name);
      w_.attribute("binding", reference(portType_.name() + "binding"));
      w_.open("soap:address");
      w_.attribute("location", port.address);
      w_.close();
      w_.close();
    }
    w_.close();
  }

  const soap::InterfaceEntry& portType_;
  soap::TypeRegistry& types_;
  std::string targetNamespace_;
  TypeCollection collection_;
  NamespacePrefixes prefixes_;
  XmlTreeWriter w_;
};

}  // namespace

std::string wsdlDocument(const soap::InterfaceEntry& portType, soap::TypeRegistry& types,
                         std::string_view targetNamespace, const std::vector<Port>& ports) {
  return WsdlBuilder(portType, types, targetNamespace).build(ports);
}

std::string wsdlDocument(const soap::InvokableRegistry& interfaces, soap::TypeRegistry& types,
                         std::string_view portTypeName, std::string_view targetNamespace,
                         const std::vector<Port>& ports) {
  // An unknown name gives an empty string, which the WSDL route answers with its not-found page.
  auto entry = interfaces.find(std::string(portTypeName));
  return entry ? wsdlDocument(*entry, types, targetNamespace, ports) : std::string();
}

std::string schemaDocument(soap::TypeRegistry& types, const std::string& typeSystem) {
  // Works on a copy of the entries, because collecting a type can enter further types in the
  // registry while the loop runs.
  std::vector<soap::TypeEntry> registered = types.entries();
  bool known = false;
  TypeCollection collection(types);
  for (const auto& entry : registered) {
    if (entry.xmlNamespace != typeSystem) continue;
    // Set even for a type that needs no definition, so a namespace holding only such types yields
    // a schema without definitions instead of an empty string.
    known = true;
    collection.add(*entry.type);
  }
  if (!known) return {};
  NamespacePrefixes prefixes;
  prefixes.declare("xs", soap::kXsdNs);
  prefixes.declare("soapenc", soap::kEncodingNs);
  for (const auto& ns : collection.namespaces()) prefixes.prefixFor(ns);
  XmlTreeWriter w;
  w.open("xs:schema");
  w.attribute("xmlns:xs", soap::kXsdNs);
  w.attribute("targetNamespace", typeSystem);
  w.attribute("xmlns", typeSystem);
  w.attribute("xmlns:soapenc", soap::kEncodingNs);
  for (const auto& [prefix, ns] : prefixes.generated()) w.attribute("xmlns:" + prefix, ns);
  for (const auto& entry : collection.entries()) {
    // Collecting may have pulled in field or element types of other namespaces. They get a prefix
    // for references but no definition here, since a schema defines only its own target namespace.
    if (entry.xmlNamespace == typeSystem) writeTypeDefinition(w, entry, types, prefixes);
  }
  return w.finish();
}

}  // namespace vantel::wsdl
