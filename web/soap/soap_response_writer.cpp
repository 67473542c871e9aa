// Writing response and fault envelopes as text, byte for byte in the layout the handhelds read:
// fixed prefixes on the Envelope, NS1 on the response element, record namespaces on the Body,
// records once each as multi-reference values after the response element.
//
// A response is written into one buffer, reserved from the size of the operation's previous
// response. The Body's namespace declarations are inserted into its start tag the moment a
// namespace is first met, which is while the first array or record of that namespace is begun,
// so only the few bytes written after the start tag move. Records of a flat array take
// consecutive multi-reference ids and are written straight from its cells.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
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
constexpr std::string_view kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// The size of each operation's last response, from which the next response of the operation
// reserves its buffer. A fixed table keyed by the operation's address, shared by all writers
// without a lock: a slot is claimed once and keeps its operation. An operation that finds no
// slot, or reads a size another thread is replacing, merely reserves a less fitting buffer.
class ResponseSizeHints {
 public:
  std::size_t get(const OperationInfo& operation) {
    const Slot* slot = find(operation, false);
    return slot != nullptr ? slot->bytes.load(std::memory_order_relaxed) : 0;
  }
  void set(const OperationInfo& operation, std::size_t bytes) {
    if (Slot* slot = find(operation, true)) slot->bytes.store(bytes, std::memory_order_relaxed);
  }

 private:
  static constexpr std::size_t kSlots = 256;
  struct Slot {
    std::atomic<const OperationInfo*> operation{nullptr};
    std::atomic<std::size_t> bytes{0};
  };

  // The operation's slot; with `claim`, a free slot becomes its own when it has none yet.
  Slot* find(const OperationInfo& operation, bool claim) {
    const auto key = reinterpret_cast<std::uintptr_t>(&operation);
    std::size_t start = (key >> 4) ^ (key >> 12);
    for (std::size_t probe = 0; probe < kSlots; ++probe) {
      Slot& slot = slots_[(start + probe) % kSlots];
      const OperationInfo* owner = slot.operation.load(std::memory_order_acquire);
      if (owner == nullptr) {
        if (!claim) return nullptr;
        if (slot.operation.compare_exchange_strong(owner, &operation, std::memory_order_acq_rel)) return &slot;
        // `owner` now holds the operation that claimed the slot first.
      }
      if (owner == &operation) return &slot;
    }
    return nullptr;
  }

  std::array<Slot, kSlots> slots_;
};

ResponseSizeHints& responseSizeHints() {
  static ResponseSizeHints hints;
  return hints;
}

constexpr std::size_t kFirstResponseReserve = 1024;

void appendDecimal(std::string& out, std::int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Writes a run of many small pieces at the end of a string through a raw cursor: room for a few
// pieces is made with one check, and the string is cut back to what was written when the cursor
// goes. The string runs ahead of the cursor a few KB at a time (resizing clears what it adds) and
// within its reserved capacity while that suffices.
class RawOutput {
 public:
  explicit RawOutput(std::string& out) : out_(out), end_(out.size()) {}
  ~RawOutput() { out_.resize(end_); }
  RawOutput(const RawOutput&) = delete;
  RawOutput& operator=(const RawOutput&) = delete;

  // Where the next `bytes` bytes go; what is written there counts once advance() is told its end.
  char* room(std::size_t bytes) {
    if (out_.size() - end_ < bytes) grow(bytes);
    return out_.data() + end_;
  }
  void advance(const char* to) { end_ = static_cast<std::size_t>(to - out_.data()); }

 private:
  static constexpr std::size_t kAhead = 4096;

  void grow(std::size_t bytes) {
    std::size_t size = end_ + std::max(bytes, kAhead);
    if (size > out_.capacity() && end_ + bytes <= out_.capacity()) size = out_.capacity();
    out_.resize(size);
  }

  std::string& out_;
  std::size_t end_;
};

constexpr std::size_t kDecimalBound = 20;  // the digits and sign of any 64-bit integer

char* put(char* to, std::string_view piece) {
  std::memcpy(to, piece.data(), piece.size());
  return to + piece.size();
}

char* putDecimal(char* to, std::int64_t value) { return std::to_chars(to, to + kDecimalBound, value).ptr; }

void appendTag(std::string& out, std::string_view before, std::string_view name, std::string_view after) {
  out += before;
  out += name;
  out += after;
}

// The markup that every record of a flat array repeats, put together once for the array: the
// fixed text before its id, between the id and the first field's value, between one field's value
// and the next, and after the last one.
class FlatRecordMarkup {
 public:
  FlatRecordMarkup(const std::string& qname, const TypeInfo& type) {
    std::vector<std::size_t> ends;  // the pieces are viewed once the text no longer moves
    ends.reserve(type.fields.size() + 2);
    appendTag(text_, "<", qname, " id=\"");
    ends.push_back(text_.size());
    appendTag(text_, "\" xsi:type=\"", qname, "\">");
    for (const FieldInfo& field : type.fields) {
      const bool integer = field.type->kind == TypeKind::Integer;
      appendTag(text_, "<", field.name, integer ? " xsi:type=\"xsd:int\">" : " xsi:type=\"xsd:string\">");
      ends.push_back(text_.size());
      appendTag(text_, "</", field.name, ">");
      integer_.push_back(integer);
    }
    appendTag(text_, "</", qname, ">");
    ends.push_back(text_.size());
    std::size_t start = 0;
    for (std::size_t end : ends) {
      pieces_.push_back(std::string_view(text_).substr(start, end - start));
      start = end;
    }
  }
  FlatRecordMarkup(const FlatRecordMarkup&) = delete;
  FlatRecordMarkup& operator=(const FlatRecordMarkup&) = delete;

  // "<NS2:TTable id=\""; "\" xsi:type=\"NS2:TTable\"><iID xsi:type=\"xsd:int\">"; ...;
  // "</sName></NS2:TTable>": one more than the fields.
  std::string_view piece(std::size_t i) const { return pieces_[i]; }
  bool isInteger(std::size_t field) const { return integer_[field] != 0; }

 private:
  std::string text_;
  std::vector<std::string_view> pieces_;
  std::vector<char> integer_;  // of each field
};

// One envelope being written: its counters, the declarations made on the Body and the records
// waiting to be written as multi-reference values.
class EnvelopeWriter {
 public:
  EnvelopeWriter(TypeRegistry& types, std::string& out) : types_(types), out_(out) {}

  std::string newPrefix() {
    std::string prefix = "NS";
    appendDecimal(prefix, ++prefixCounter_);
    return prefix;
  }

  // The envelope up to the end of the Body's start tag, which takes its declarations later.
  void openBody() {
    out_ += kEnvelopeStart;
    out_ += "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"";
    out_ += kEncodingNs;
    out_ += '"';
    declarationsEnd_ = out_.size();
    out_ += '>';
  }

  void closeBody() { out_ += kEnvelopeEnd; }

  void writeValue(std::string_view name, const TypeInfo& type, const Value& value) {
    switch (type.kind) {
      case TypeKind::Integer:
        writeInteger(name, value.asInteger());
        return;
      case TypeKind::Text:
        writeText(name, value.asText());
        return;
      case TypeKind::Variant:
        writeVariant(name, value);
        return;
      case TypeKind::Array:
        writeArray(name, type, value);
        return;
      case TypeKind::Record:
        writeRecordReference(name, value);
        return;
    }
  }

  void writePendingRecords() {
    std::size_t id = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i) {  // records may add records while being written
      const Pending next = pending_[i];
      if (next.record != nullptr) {
        writeRecord(*next.record, ++id);
      } else {
        writeFlatRecords(*next.flat, id + 1);
        id += next.flat->size();
      }
    }
  }

 private:
  // Records waiting to be written, in the order of their ids: one record, or every record of a
  // flat array.
  struct Pending {
    const RecordValue* record = nullptr;
    const FlatArrayValue* flat = nullptr;
  };

  void writeInteger(std::string_view name, std::int64_t value) {
    appendTag(out_, "<", name, " xsi:type=\"xsd:int\">");
    appendDecimal(out_, value);
    appendTag(out_, "</", name, ">");
  }

  void writeText(std::string_view name, std::string_view text) {
    appendTag(out_, "<", name, " xsi:type=\"xsd:string\">");
    appendXmlText(out_, text);
    appendTag(out_, "</", name, ">");
  }

  void writeNil(std::string_view name) { appendTag(out_, "<", name, " xsi:nil=\"true\"/>"); }

  void writeVariant(std::string_view name, const Value& value) {
    if (value.isNil()) {
      writeNil(name);
    } else if (std::holds_alternative<std::int32_t>(value.data)) {
      writeInteger(name, value.asInteger());
    } else if (const auto* array = std::get_if<std::shared_ptr<ArrayValue>>(&value.data)) {
      if (*array) {
        writeArray(name, *(*array)->type, value);
      } else {
        writeNil(name);
      }
    } else if (const auto* flat = std::get_if<std::shared_ptr<FlatArrayValue>>(&value.data)) {
      if (*flat) {
        writeFlatArray(name, (*flat)->recordType(), **flat);
      } else {
        writeNil(name);
      }
    } else if (std::holds_alternative<std::shared_ptr<RecordValue>>(value.data)) {
      writeRecordReference(name, value);
    } else {
      writeText(name, value.asText());
    }
  }

  // `<name xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS2:TTable[240]"`, the tag left open.
  void openArray(std::string_view name, const TypeInfo& element, std::size_t count) {
    const std::string& elementName = qualifiedName(element);  // may declare a namespace on the Body
    appendTag(out_, "<", name, " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"");
    out_ += elementName;
    out_ += '[';
    appendDecimal(out_, static_cast<std::int64_t>(count));
    out_ += "]\"";
  }

  void writeArray(std::string_view name, const TypeInfo& type, const Value& value) {
    if (const auto* flat = std::get_if<std::shared_ptr<FlatArrayValue>>(&value.data); flat != nullptr && *flat) {
      writeFlatArray(name, *type.element, **flat);
      return;
    }
    const auto* array = std::get_if<std::shared_ptr<ArrayValue>>(&value.data);
    std::size_t count = array != nullptr && *array ? (*array)->items.size() : 0;
    const TypeInfo& element = *type.element;
    openArray(name, element, count);
    if (count == 0) {
      out_ += "/>";
      return;
    }
    out_ += '>';
    for (const Value& item : (*array)->items) {
      if (element.kind == TypeKind::Record) {
        writeRecordReference("item", item);
      } else {
        writeValue("item", element, item);
      }
    }
    appendTag(out_, "</", name, ">");
  }

  void writeFlatArray(std::string_view name, const TypeInfo& element, const FlatArrayValue& flat) {
    const std::size_t count = flat.size();
    openArray(name, element, count);
    if (count == 0) {
      out_ += "/>";
      return;
    }
    out_ += '>';
    const std::size_t first = firstIdOf(flat);
    {
      constexpr std::string_view kItemStart = "<item href=\"#", kItemEnd = "\"/>";
      RawOutput raw(out_);
      for (std::size_t i = 0; i < count; ++i) {
        char* to = raw.room(kItemStart.size() + kDecimalBound + kItemEnd.size());
        to = put(to, kItemStart);
        to = putDecimal(to, static_cast<std::int64_t>(first + i));
        raw.advance(put(to, kItemEnd));
      }
    }
    appendTag(out_, "</", name, ">");
  }

  // The id of a flat array's first record; the array's records take the ids that follow.
  std::size_t firstIdOf(const FlatArrayValue& flat) {
    for (const auto& [known, first] : flatIds_) {
      if (known == &flat) return first;
    }
    const std::size_t first = nextId_;
    nextId_ += flat.size();
    flatIds_.emplace_back(&flat, first);
    pending_.push_back(Pending{nullptr, &flat});
    return first;
  }

  void writeRecordReference(std::string_view name, const Value& value) {
    const auto* record = std::get_if<std::shared_ptr<RecordValue>>(&value.data);
    if (record == nullptr || !*record) {
      writeNil(name);
      return;
    }
    auto [it, added] = recordIds_.try_emplace(record->get(), nextId_);
    if (added) {
      ++nextId_;
      pending_.push_back(Pending{record->get(), nullptr});
    }
    appendTag(out_, "<", name, " href=\"#");
    appendDecimal(out_, static_cast<std::int64_t>(it->second));
    out_ += "\"/>";
  }

  void writeRecord(const RecordValue& record, std::size_t id) {
    const std::string& qname = qualifiedName(*record.type);
    appendTag(out_, "<", qname, " id=\"");
    appendDecimal(out_, static_cast<std::int64_t>(id));
    appendTag(out_, "\" xsi:type=\"", qname, "\">");
    for (std::size_t f = 0; f < record.type->fields.size(); ++f) {
      const FieldInfo& field = record.type->fields[f];
      writeValue(field.name, *field.type, f < record.fields.size() ? record.fields[f] : Value{});
    }
    appendTag(out_, "</", qname, ">");
  }

  // The records of a flat array with ids from `firstId` on.
  void writeFlatRecords(const FlatArrayValue& flat, std::size_t firstId) {
    const FlatRecordMarkup markup(qualifiedName(flat.recordType()), flat.recordType());
    const std::size_t count = flat.size();
    const std::size_t fields = flat.fieldCount();
    RawOutput raw(out_);
    for (std::size_t r = 0; r < count; ++r) {
      char* to = raw.room(markup.piece(0).size() + kDecimalBound);
      to = put(to, markup.piece(0));
      raw.advance(putDecimal(to, static_cast<std::int64_t>(firstId + r)));
      for (std::size_t f = 0; f < fields; ++f) {
        const std::string_view before = markup.piece(f + 1);
        if (markup.isInteger(f)) {
          to = put(raw.room(before.size() + kDecimalBound), before);
          raw.advance(putDecimal(to, flat.integer(r, f)));
        } else {
          const std::string_view text = flat.text(r, f);
          to = put(raw.room(before.size() + xmlTextBound(text.size())), before);
          raw.advance(writeXmlText(to, text));
        }
      }
      const std::string_view end = markup.piece(fields + 1);
      raw.advance(put(raw.room(end.size()), end));
    }
  }

  // The type's XML name with the prefix bound to its namespace, declared on the Body if new.
  const std::string& qualifiedName(const TypeInfo& type) {
    for (const auto& [known, qname] : qualifiedNames_) {
      if (known == &type) return qname;
    }
    TypeEntry entry = types_.lookup(type);
    std::string qname;
    if (isXmlSchemaNamespace(entry.xmlNamespace)) {
      qname = "xsd:";
    } else {
      for (const auto& [ns, prefix] : bodyPrefixes_) {
        if (ns == entry.xmlNamespace) qname = prefix + ":";
      }
      if (qname.empty()) qname = declareOnBody(entry.xmlNamespace) + ":";
    }
    qname += entry.xmlName;
    qualifiedNames_.emplace_back(&type, std::move(qname));
    return qualifiedNames_.back().second;
  }

  // Binds a new prefix to the namespace on the Body's start tag, after the declarations made so far.
  std::string declareOnBody(const std::string& ns) {
    std::string prefix = newPrefix();
    std::string declaration = " xmlns:" + prefix + "=\"";
    appendXmlAttribute(declaration, ns);
    declaration += '"';
    out_.insert(declarationsEnd_, declaration);
    declarationsEnd_ += declaration.size();
    bodyPrefixes_.emplace_back(ns, prefix);
    return prefix;
  }

  TypeRegistry& types_;
  std::string& out_;
  std::size_t declarationsEnd_ = 0;  // where the Body's next declaration goes
  int prefixCounter_ = 0;
  std::size_t nextId_ = 1;
  std::vector<std::pair<std::string, std::string>> bodyPrefixes_;  // namespace, prefix
  std::unordered_map<const RecordValue*, std::size_t> recordIds_;
  std::vector<std::pair<const FlatArrayValue*, std::size_t>> flatIds_;
  // A few per envelope; a deque, as the names handed out stay in use while others are added.
  std::deque<std::pair<const TypeInfo*, std::string>> qualifiedNames_;
  std::vector<Pending> pending_;
};

}  // namespace

std::string writeResponse(const InterfaceEntry& entry, const OperationInfo& operation, const CallValues& values,
                          TypeRegistry& types) {
  ResponseSizeHints& hints = responseSizeHints();
  const std::size_t previous = hints.get(operation);
  std::string out;
  out.reserve(previous == 0 ? kFirstResponseReserve : previous + previous / 8);

  EnvelopeWriter writer(types, out);
  const std::string responsePrefix = writer.newPrefix();
  writer.openBody();
  appendTag(out, "<", responsePrefix, ":");
  out += operation.name;
  appendTag(out, "Response xmlns:", responsePrefix, "=\"");
  appendXmlAttribute(out, entry.xmlNamespace);
  out += "\">";
  if (operation.result != nullptr) writer.writeValue("return", *operation.result, values.result);
  for (std::size_t i = 0; i < operation.params.size(); ++i) {
    const ParamInfo& p = operation.params[i];
    if (p.mode != ParamMode::Out && p.mode != ParamMode::Var) continue;
    writer.writeValue(p.name, *p.type, i < values.arguments.size() ? values.arguments[i] : Value{});
  }
  appendTag(out, "</", responsePrefix, ":");
  appendTag(out, "", operation.name, "Response>");
  writer.writePendingRecords();
  writer.closeBody();

  hints.set(operation, out.size());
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
