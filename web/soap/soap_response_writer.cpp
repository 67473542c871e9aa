// Writing response and fault envelopes as text, byte for byte in the layout the handhelds read:
// fixed prefixes on the Envelope, NS1 on the response element, record namespaces on the Body,
// records once each as multi-reference values after the response element.
#include <charconv>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "web/soap/soap_codec.h"
#include "web/soap/soap_namespaces.h"
#include "web/soap/xml_writer.h"

namespace vantel::soap {
namespace {

const std::string kEnvelopeStart = std::string("<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kEnvelopeNs +
                                   "\" xmlns:xsd=\"" + kXsdNs + "\" xmlns:xsi=\"" + kXsiNs + "\" xmlns:SOAP-ENC=\"" +
                                   kEncodingNs + "\">";
constexpr const char* kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// One envelope being written: its counters, the declarations made on the Body and the records
// waiting to be written as multi-reference values.
class EnvelopeWriter {
 public:
  explicit EnvelopeWriter(TypeRegistry& types) : types_(types) {}

  std::string newPrefix() { return "NS" + std::to_string(++prefixCounter_); }

  void writeValue(std::string& out, const std::string& name, const TypeInfo& type, const Value& value) {
    switch (type.kind) {
      case TypeKind::Integer:
        scalar(out, name, "xsd:int", decimal(value.asInteger()));
        return;
      case TypeKind::Text:
        scalar(out, name, "xsd:string", value.asText());
        return;
      case TypeKind::Variant:
        writeVariant(out, name, value);
        return;
      case TypeKind::Array:
        writeArray(out, name, type, value);
        return;
      case TypeKind::Record:
        writeRecordReference(out, name, value);
        return;
    }
  }

  // The Body's declarations and the pending multi-reference values, once the response element is done.
  std::string bodyDeclarations() const {
    std::string out;
    for (const auto& [ns, prefix] : bodyPrefixes_) {
      out += " xmlns:" + prefix + "=\"";
      appendXmlAttribute(out, ns);
      out += "\"";
    }
    return out;
  }

  void writePendingRecords(std::string& out) {
    for (size_t i = 0; i < pending_.size(); ++i) {  // records may add records while being written
      const RecordValue& record = *pending_[i];
      const std::string& qname = qualifiedName(*record.type);
      out += '<';
      out += qname;
      out += " id=\"";
      out += decimal(static_cast<std::int64_t>(i + 1));
      out += "\" xsi:type=\"";
      out += qname;
      out += "\">";
      for (size_t f = 0; f < record.type->fields.size(); ++f) {
        const FieldInfo& field = record.type->fields[f];
        writeValue(out, field.name, *field.type, f < record.fields.size() ? record.fields[f] : Value{});
      }
      out += "</";
      out += qname;
      out += '>';
    }
  }

 private:
  static void scalar(std::string& out, const std::string& name, const char* xsiType, std::string_view text) {
    out += '<';
    out += name;
    out += " xsi:type=\"";
    out += xsiType;
    out += "\">";
    appendXmlText(out, text);
    out += "</";
    out += name;
    out += '>';
  }

  void writeVariant(std::string& out, const std::string& name, const Value& value) {
    if (value.isNil()) {
      out += "<" + name + " xsi:nil=\"true\"/>";
    } else if (std::holds_alternative<std::int32_t>(value.data)) {
      scalar(out, name, "xsd:int", decimal(value.asInteger()));
    } else if (const auto* array = std::get_if<std::shared_ptr<ArrayValue>>(&value.data)) {
      writeArray(out, name, *(*array)->type, value);
    } else if (const auto* record = std::get_if<std::shared_ptr<RecordValue>>(&value.data)) {
      writeRecordReference(out, name, Value{*record});
    } else {
      scalar(out, name, "xsd:string", value.asText());
    }
  }

  void writeArray(std::string& out, const std::string& name, const TypeInfo& type, const Value& value) {
    const auto* array = std::get_if<std::shared_ptr<ArrayValue>>(&value.data);
    size_t count = array != nullptr && *array ? (*array)->items.size() : 0;
    const TypeInfo& element = *type.element;
    out += "<" + name + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"" + qualifiedName(element) + "[" +
           std::to_string(count) + "]\"";
    if (count == 0) {
      out += "/>";
      return;
    }
    out += ">";
    for (const Value& item : (*array)->items) {
      if (element.kind == TypeKind::Record) {
        writeRecordReference(out, "item", item);
      } else {
        writeValue(out, "item", element, item);
      }
    }
    out += "</" + name + ">";
  }

  void writeRecordReference(std::string& out, const std::string& name, const Value& value) {
    const auto* record = std::get_if<std::shared_ptr<RecordValue>>(&value.data);
    if (record == nullptr || !*record) {
      out += "<" + name + " xsi:nil=\"true\"/>";
      return;
    }
    auto [it, added] = ids_.try_emplace(record->get(), pending_.size() + 1);
    if (added) pending_.push_back(record->get());
    out += '<';
    out += name;
    out += " href=\"#";
    out += decimal(static_cast<std::int64_t>(it->second));
    out += "\"/>";
  }

  // The type's XML name with the prefix bound to its namespace (declared on the Body if new).
  const std::string& qualifiedName(const TypeInfo& type) {
    if (auto known = qualifiedNames_.find(&type); known != qualifiedNames_.end()) return known->second;
    TypeEntry entry = types_.lookup(type);
    std::string qname;
    if (isXmlSchemaNamespace(entry.xmlNamespace)) {
      qname = "xsd:" + entry.xmlName;
    } else {
      for (const auto& [ns, prefix] : bodyPrefixes_) {
        if (ns == entry.xmlNamespace) qname = prefix + ":" + entry.xmlName;
      }
      if (qname.empty()) {
        bodyPrefixes_.emplace_back(entry.xmlNamespace, newPrefix());
        qname = bodyPrefixes_.back().second + ":" + entry.xmlName;
      }
    }
    return qualifiedNames_.emplace(&type, std::move(qname)).first->second;
  }

  static std::string_view decimal(std::int64_t value) {
    thread_local char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string_view(buffer, static_cast<size_t>(end - buffer));
  }

  TypeRegistry& types_;
  int prefixCounter_ = 0;
  std::vector<std::pair<std::string, std::string>> bodyPrefixes_;  // namespace, prefix
  std::unordered_map<const RecordValue*, size_t> ids_;
  std::unordered_map<const TypeInfo*, std::string> qualifiedNames_;
  std::vector<const RecordValue*> pending_;
};

}  // namespace

std::string writeResponse(const InterfaceEntry& entry, const OperationInfo& operation, const CallValues& values,
                          TypeRegistry& types) {
  EnvelopeWriter writer(types);
  std::string responsePrefix = writer.newPrefix();
  std::string element = responsePrefix + ":" + operation.name + "Response";
  std::string content;
  if (const auto* array = std::get_if<std::shared_ptr<ArrayValue>>(&values.result.data); array != nullptr && *array) {
    content.reserve(512 + (*array)->items.size() * 256);  // grown once, not page by page
  }
  content += "<" + element + " xmlns:" + responsePrefix + "=\"";
  appendXmlAttribute(content, entry.xmlNamespace);
  content += "\">";
  if (operation.result != nullptr) writer.writeValue(content, "return", *operation.result, values.result);
  for (size_t i = 0; i < operation.params.size(); ++i) {
    const ParamInfo& p = operation.params[i];
    if (p.mode != ParamMode::Out && p.mode != ParamMode::Var) continue;
    writer.writeValue(content, p.name, *p.type, i < values.arguments.size() ? values.arguments[i] : Value{});
  }
  content += "</" + element + ">";
  writer.writePendingRecords(content);

  std::string out;
  out.reserve(kEnvelopeStart.size() + content.size() + 256);
  out += kEnvelopeStart;
  out += "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"";
  out += kEncodingNs;
  out += "\"" + writer.bodyDeclarations() + ">";
  out += content;
  out += kEnvelopeEnd;
  return out;
}

std::string writeFault(const SoapFault& fault) {
  std::string out = kEnvelopeStart;
  out += "<SOAP-ENV:Body><SOAP-ENV:Fault><faultactor></faultactor><faultcode>SOAP-ENV:";
  appendXmlText(out, fault.faultCode);
  out += "</faultcode><faultstring>";
  appendXmlText(out, fault.what());
  out += "</faultstring>";
  if (fault.remoteException) {
    out += std::string("<detail><NS1:ERemotableException xmlns:NS1=\"") + kInvokeRegistryNs +
           "\" xsi:type=\"NS1:ERemotableException\"></NS1:ERemotableException></detail>";
  }
  out += "</SOAP-ENV:Fault>";
  out += kEnvelopeEnd;
  return out;
}

std::string writeDispatchFault(const std::string& message) {
  std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") +
                    kEnvelopeNs + "\"><SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>";
  appendXmlText(out, message);
  out += "</faultstring></SOAP-ENV:Fault>";
  out += kEnvelopeEnd;
  return out;
}

}  // namespace vantel::soap
