// The message codec: exact bytes of responses and faults, and the reading of requests.
#include <gtest/gtest.h>

#include <thread>

#include "service/VantelSOAPDataModule.h"
#include "service/VantelWebServiceIntf.h"
#include "web/soap/soap_codec.h"
#include "web/soap/text_rules.h"
#include "web/soap/xml_writer.h"
#include "web/vantel_registrations.h"
#include "tests/support/threads_test.h"

namespace vantel::soap {
namespace {

// Checks the SOAP codec in both directions. Typed call values go through writeResponse and are
// compared with complete envelopes, while request bodies go through readRequest and come back as
// argument values or as a SoapFault. The descriptors of the waiter's interface drive these tests,
// and a small contract made up here adds shapes that the interface's answers lack. The escaping
// functions have tests of their own, since the expected text for generated tables is built with
// one of them. Expected responses and call-level faults begin with the text below.
const std::string kHead =
    "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">";

// Builds the interface entry on first use and then returns the same object. The lambda returns a
// copy of the registry's entry, but the registry is static as well, so whatever the copy still
// points to stays alive. Initialising a local static is safe across threads, which the concurrency
// test needs because its threads call this function.
const InterfaceEntry& waiterService() {
  static const InterfaceEntry entry = [] {
    static InvokableRegistry registry;
    registerPublishedInterfaces(registry);
    return *registry.find("IVantelWebService");
  }();
  return entry;
}

// Finds an operation by its exact name. A misspelt name throws, so the test fails with that name
// instead of going on with a null operation.
const OperationInfo& operation(const char* name) {
  for (const auto* op : waiterService().operations) {
    if (op->name == name) return *op;
  }
  throw std::logic_error(name);
}

TEST(SoapResponse, GetTablesWithTwoRows) {
  TTables tables = {{7, 0, "Mesa 7"}, {7, 2, "Mesa 7 (Lugar 2)"}};
  // The first member holds the arguments in declared order and the second the result. On the wire
  // the order turns round: the result is written first as "return", and Msg follows it.
  CallValues values{{Value{std::string()}}, toValue(tables)};
  TypeRegistry types;
  // The array holds references alone. The records themselves follow the response element as its
  // siblings, numbered from 1 in the order of the items.
  EXPECT_EQ(writeResponse(waiterService(), operation("GetTables"), values, types),
            kHead +
                "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                "xmlns:NS2=\"urn:VantelWebServiceIntf\">"
                "<NS1:GetTablesResponse xmlns:NS1=\"urn:VantelWebServiceIntf-IVantelWebService\">"
                "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TTable[2]\"><item href=\"#1\"/><item href=\"#2\"/></return>"
                "<Msg xsi:type=\"xsd:string\"></Msg></NS1:GetTablesResponse>"
                "<NS2:TTable id=\"1\" xsi:type=\"NS2:TTable\"><iID xsi:type=\"xsd:int\">7</iID><iLugar xsi:type=\"xsd:int\">0</iLugar>"
                "<sName xsi:type=\"xsd:string\">Mesa 7</sName></NS2:TTable>"
                "<NS2:TTable id=\"2\" xsi:type=\"NS2:TTable\"><iID xsi:type=\"xsd:int\">7</iID><iLugar xsi:type=\"xsd:int\">2</iLugar>"
                "<sName xsi:type=\"xsd:string\">Mesa 7 (Lugar 2)</sName></NS2:TTable>"
                "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
  // The type registry met the record and array types on the way.
  EXPECT_EQ(types.lookup(TTableType()).xmlNamespace, "urn:VantelWebServiceIntf");
}

TEST(SoapResponse, EmptyGetTablesAndGetTotal) {
  TypeRegistry types;
  // With no rows the array closes itself and no record elements follow. NS2 is still declared,
  // because the array type names TTable even for a length of 0.
  CallValues empty{{Value{std::string("Não existem mesas ocupadas!")}}, toValue(TTables{})};
  EXPECT_EQ(writeResponse(waiterService(), operation("GetTables"), empty, types),
            kHead +
                "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                "xmlns:NS2=\"urn:VantelWebServiceIntf\">"
                "<NS1:GetTablesResponse xmlns:NS1=\"urn:VantelWebServiceIntf-IVantelWebService\">"
                "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TTable[0]\"/>"
                "<Msg xsi:type=\"xsd:string\">Não existem mesas ocupadas!</Msg></NS1:GetTablesResponse>"
                "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
  // No record type takes part in this call, so the Body carries no NS2 declaration. The first two
  // arguments, 7 and 1, are inputs and are not written back, while the text result has its markup
  // characters escaped.
  CallValues total{{Value{7}, Value{1}, Value{std::string()}}, Value{std::string("1.234,50€ & <b>")}};
  EXPECT_EQ(writeResponse(waiterService(), operation("GetTotal"), total, types),
            kHead +
                "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                "<NS1:GetTotalResponse xmlns:NS1=\"urn:VantelWebServiceIntf-IVantelWebService\">"
                "<return xsi:type=\"xsd:string\">1.234,50€ &amp; &lt;b&gt;</return><Msg xsi:type=\"xsd:string\"></Msg>"
                "</NS1:GetTotalResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

TEST(SoapResponse, RecordIdsRestartWithEveryEnvelope) {
  TypeRegistry types;
  CallValues values{{Value{std::string()}}, toValue(TConsumo{{"1", "a", "x"}, {"2", "b", "y"}, {"3", "c", "z"}})};
  // Both rounds share one type registry, so a record counter kept there would give the second
  // envelope ids from 4 on.
  for (int round = 0; round < 2; ++round) {
    std::string xml = writeResponse(waiterService(), operation("GetConsumo"), values, types);
    EXPECT_NE(xml.find("<item href=\"#1\"/><item href=\"#2\"/><item href=\"#3\"/>"), std::string::npos);
    auto first = xml.find("<NS2:TProduto id=\"1\"");
    auto second = xml.find("<NS2:TProduto id=\"2\"");
    auto third = xml.find("<NS2:TProduto id=\"3\"");
    // A failed find returns npos, the largest value of its type. The chain of comparisons together
    // with the final check therefore proves that the three records are present as well as in
    // order.
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << xml;
    EXPECT_NE(xml.find("<NS1:GetConsumoResponse xmlns:NS1="), std::string::npos);
  }
}

// The records of a flat array as an ArrayValue of distinct RecordValues holding the same fields.
Value asRecordValues(const FlatArrayValue& flat) {
  auto array = std::make_shared<ArrayValue>();
  // The value keeps a pointer to the type descriptor, so the descriptor must outlive the value.
  array->type = &flat.type();
  for (size_t r = 0; r < flat.size(); ++r) {
    // A new object is made for each row because the writer numbers records by identity: one object
    // used twice would get a single id, and the result would no longer match the flat array.
    auto record = std::make_shared<RecordValue>();
    record->type = &flat.recordType();
    for (size_t f = 0; f < flat.fieldCount(); ++f) {
      if (flat.recordType().fields[f].type->kind == TypeKind::Integer) {
        record->fields.push_back(Value{flat.integer(r, f)});
      } else {
        // The text is copied into a string of its own, so the record does not depend on the flat
        // array's storage.
        record->fields.push_back(Value{std::string(flat.text(r, f))});
      }
    }
    array->items.push_back(Value{record});
  }
  return Value{array};
}

// A contract beside the waiter's, for what its operations never answer: one array twice, an array
// in a variant, one record twice, and a record holding arrays, one of them of a record whose type
// has a namespace of its own that is met only there, after everything else has been written.
const TypeInfo& noteType() {
  // The namespace contains an ampersand and quotes, so its declaration comes out right only if the
  // writer escapes attribute values.
  static const TypeInfo t{TypeKind::Record, "TNote", "", "urn:notes&\"more\"",
                          {{"iN", &integerType()}, {"sText", &textType()}}, nullptr};
  return t;
}
const TypeInfo& notesType() {
  static const TypeInfo t{TypeKind::Array, "TNotes", "", noteType().xmlNamespace, {}, &noteType()};
  return t;
}
const TypeInfo& textsType() {
  // The elements are plain texts, which are written inside the item elements with their type,
  // where records would be written as references.
  static const TypeInfo t{TypeKind::Array, "TTexts", "", noteType().xmlNamespace, {}, &textType()};
  return t;
}
const TypeInfo& holderType() {
  // The type names the web service's unit, and the expected text writes it under NS2, the same
  // namespace as TTable. Its four fields cover a record, a record used elsewhere too, an array of
  // records and an array of texts.
  static const TypeInfo t{TypeKind::Record,
                          "THolder",
                          kVantelWebServiceUnit,
                          "",
                          {{"note", &noteType()}, {"table", &TTableType()}, {"notes", &notesType()}, {"texts", &textsType()}},
                          nullptr};
  return t;
}
const OperationInfo& mixOperation() {
  // None of the parameters is a plain input, so all five appear in the response after the result,
  // in the order given here.
  static const OperationInfo op{"Mix",
                                {{"Same", &TTablesType(), ParamMode::Out},
                                 {"Any", &variantType(), ParamMode::Var},
                                 {"One", &TTableType(), ParamMode::Out},
                                 {"Again", &TTableType(), ParamMode::Out},
                                 {"Holder", &holderType(), ParamMode::Out}},
                                &TTablesType(),
                                nullptr};
  return op;
}
const InterfaceEntry& mixService() {
  // Only the namespace is filled in, because the tests hand the operation to the writer themselves
  // and do not look it up through the entry.
  static const InterfaceEntry entry = [] {
    InterfaceEntry e;
    e.xmlNamespace = "urn:test";
    return e;
  }();
  return entry;
}
// Assembles arguments and result so that objects are shared on purpose. The one table record
// serves as One, as Again and as a field of the holder, the note is both a field and an array
// item, and the tables value is both the result and the first argument. Shared pointers carry that
// identity to the writer.
CallValues mixCall(const Value& tables, const Value& consumo) {
  auto table = std::make_shared<RecordValue>(RecordValue{&TTableType(), {Value{9}, Value{0}, Value{std::string("Mesa 9")}}});
  auto note = std::make_shared<RecordValue>(RecordValue{&noteType(), {Value{1}, Value{std::string("a<b")}}});
  auto notes = std::make_shared<ArrayValue>(ArrayValue{&notesType(), {Value{note}}});
  auto texts = std::make_shared<ArrayValue>(ArrayValue{&textsType(), {Value{std::string("x&y")}}});
  auto holder = std::make_shared<RecordValue>(
      RecordValue{&holderType(), {Value{note}, Value{table}, Value{notes}, Value{texts}}});
  return CallValues{{tables, consumo, Value{table}, Value{table}, Value{holder}}, tables};
}

TEST(SoapResponse, SharedValuesAndANamespaceMetLast) {
  TypeRegistry types;
  TTables tables{{7, 2, "Mesa 7 (Lugar 2)"}};
  TConsumo consumo{{"1", "Café", "1,50€"}};
  CallValues values = mixCall(asRecordValues(tables.flat()), asRecordValues(consumo.flat()));
  const std::string table = "<iID xsi:type=\"xsd:int\">7</iID><iLugar xsi:type=\"xsd:int\">2</iLugar>"
                            "<sName xsi:type=\"xsd:string\">Mesa 7 (Lugar 2)</sName>";
  // Ids follow the order in which records are first met: 1 is the row shared by the result and
  // Same, 2 the product, 3 the record behind One and Again, and 4 the holder. The note gets 5
  // because it is first reached while the holder is being written. NS3 is needed from that point,
  // yet its declaration stands on the Body, ahead of text produced earlier.
  EXPECT_EQ(writeResponse(mixService(), mixOperation(), values, types),
            kHead +
                "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                "xmlns:NS2=\"urn:VantelWebServiceIntf\" xmlns:NS3=\"urn:notes&amp;&quot;more&quot;\">"
                "<NS1:MixResponse xmlns:NS1=\"urn:test\">"
                "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TTable[1]\"><item href=\"#1\"/></return>"
                "<Same xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TTable[1]\"><item href=\"#1\"/></Same>"
                "<Any xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TProduto[1]\"><item href=\"#2\"/></Any>"
                "<One href=\"#3\"/><Again href=\"#3\"/><Holder href=\"#4\"/></NS1:MixResponse>"
                "<NS2:TTable id=\"1\" xsi:type=\"NS2:TTable\">" + table + "</NS2:TTable>"
                "<NS2:TProduto id=\"2\" xsi:type=\"NS2:TProduto\"><sQty xsi:type=\"xsd:string\">1</sQty>"
                "<sName xsi:type=\"xsd:string\">Café</sName><sPrice xsi:type=\"xsd:string\">1,50€</sPrice></NS2:TProduto>"
                "<NS2:TTable id=\"3\" xsi:type=\"NS2:TTable\"><iID xsi:type=\"xsd:int\">9</iID>"
                "<iLugar xsi:type=\"xsd:int\">0</iLugar><sName xsi:type=\"xsd:string\">Mesa 9</sName></NS2:TTable>"
                "<NS2:THolder id=\"4\" xsi:type=\"NS2:THolder\"><note href=\"#5\"/><table href=\"#3\"/>"
                "<notes xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS3:TNote[1]\"><item href=\"#5\"/></notes>"
                "<texts xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[1]\">"
                "<item xsi:type=\"xsd:string\">x&amp;y</item></texts></NS2:THolder>"
                "<NS3:TNote id=\"5\" xsi:type=\"NS3:TNote\"><iN xsi:type=\"xsd:int\">1</iN>"
                "<sText xsi:type=\"xsd:string\">a&lt;b</sText></NS3:TNote>"
                "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// `count` records of GetTables; names of `nameBytes` bytes (if not 0) mix plain text with bytes
// that grow when escaped.
TTables tablesOf(size_t count, size_t nameBytes = 0) {
  TTables tables;
  for (size_t i = 0; i < count; ++i) {
    // Four seats go to one table, so row 5 becomes table 2 with seat 1.
    const auto table = static_cast<std::int32_t>(i / 4 + 1), seat = static_cast<std::int32_t>(i % 4);
    if (nameBytes == 0) {
      addTableRow(tables, table, seat);
    } else {
      std::string name;
      while (name.size() < nameBytes) name += "Sala & <Terraço>\r";
      // The cut can fall inside a character. The repeated piece is 18 bytes long and its "ç" takes
      // bytes 14 and 15. A name of 5000 bytes is 277 pieces and 14 bytes, so it ends with half a
      // "ç", which the writer has to replace as invalid UTF-8.
      name.resize(nameBytes);
      // The negated seat brings minus signs into the integers as well.
      tables.push_back({table, -seat, name});
    }
  }
  return tables;
}

TEST(SoapResponse, FlatArraysWriteTheBytesOfTheSameRecordsAsValues) {
  // These texts cover what escaping has to deal with: markup characters, line ends, multi-byte
  // characters, control bytes and broken UTF-8. The fifth is built with an explicit length of 9,
  // because it contains a zero byte that would otherwise end it early. The last grows from 100
  // bytes to 500.
  const std::string texts[] = {"",
                               "a&b<c>d\"e'f",
                               "l1\r\nl2\tx",
                               "ção €😀",
                               std::string("nul\0bell\x07", 9),
                               "bad \xC3( \xFF \xED\xA0\x80 \xF0\x9F",
                               std::string(100, '&')};
  // The tables include both ends of the 32-bit range. The smallest value is written as a
  // subtraction, since 2147483648 does not fit an int and its negation would be a narrowing
  // conversion inside the braces.
  const struct {
    const char* shape;
    TTables tables;
    TConsumo consumo;
  } cases[] = {
      {"empty arrays", {}, {}},
      {"one record each", {{7, 0, "Mesa 7"}}, {{"1", "Café", "1,50€"}}},
      {"texts needing escaping",
       {{1, 2, texts[1]}, {-3, 0, texts[2]}, {0, 1, texts[5]}, {2147483647, -2147483647 - 1, texts[6]}},
       {{texts[0], texts[1], texts[2]}, {texts[3], texts[4], texts[5]}, {texts[6], texts[0], texts[3]}}},
      {"many records", tablesOf(300), {{"2", "x", "y"}}},
  };
  const OperationInfo& getTables = operation("GetTables");
  const OperationInfo& getConsumo = operation("GetConsumo");
  TypeRegistry types;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const Value flatTables = toValue(c.tables), flatConsumo = toValue(c.consumo);
    // The second form holds the same rows as separate record objects, so a difference in the
    // output can come only from how the writer walks the two forms.
    const Value tables = asRecordValues(c.tables.flat()), consumo = asRecordValues(c.consumo.flat());
    const Value msg{std::string("m")};
    EXPECT_EQ(writeResponse(waiterService(), getTables, CallValues{{msg}, flatTables}, types),
              writeResponse(waiterService(), getTables, CallValues{{msg}, tables}, types));
    EXPECT_EQ(writeResponse(waiterService(), getConsumo, CallValues{{Value{1}, Value{2}, msg}, flatConsumo}, types),
              writeResponse(waiterService(), getConsumo, CallValues{{Value{1}, Value{2}, msg}, consumo}, types));
    // This call puts the flat arrays where the published operations do not: inside a variant, and
    // twice in one response, where the second use must refer to the ids given out by the first.
    EXPECT_EQ(writeResponse(mixService(), mixOperation(), mixCall(flatTables, flatConsumo), types),
              writeResponse(mixService(), mixOperation(), mixCall(tables, consumo), types));
  }
}

// The GetTables response for any records, in the layout of SoapResponse.GetTablesWithTwoRows.
std::string getTablesResponse(const TTables& tables, const std::string& msg) {
  std::string items, records;
  for (size_t i = 0; i < tables.size(); ++i) {
    const TTable t = tables[i];
    const std::string id = std::to_string(i + 1);
    std::string name;
    // Names go through the escaping function, whose own output is pinned by the XmlWriter tests.
    appendXmlText(name, t.sName);
    items += "<item href=\"#" + id + "\"/>";
    records += "<NS2:TTable id=\"" + id + "\" xsi:type=\"NS2:TTable\"><iID xsi:type=\"xsd:int\">" + std::to_string(t.iID) +
               "</iID><iLugar xsi:type=\"xsd:int\">" + std::to_string(t.iLugar) +
               "</iLugar><sName xsi:type=\"xsd:string\">" + name + "</sName></NS2:TTable>";
  }
  const std::string count = std::to_string(tables.size());
  return kHead +
         "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
         "xmlns:NS2=\"urn:VantelWebServiceIntf\"><NS1:GetTablesResponse xmlns:NS1=\"urn:VantelWebServiceIntf-IVantelWebService\">"
         "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:TTable[" + count + "]\"" +
         (tables.empty() ? "/>" : ">" + items + "</return>") + "<Msg xsi:type=\"xsd:string\">" + msg +
         "</Msg></NS1:GetTablesResponse>" + records + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Each response reserves its buffer from the size of the operation's previous one: responses that
// grow far beyond it, or shrink, come out whole.
TEST(SoapResponse, GrowsAndShrinksBetweenCallsOfOneOperation) {
  // The sequence moves the size in both directions: 240 records to 2, then 1000, then none. Later
  // calls keep the record count at 240 and change the text length instead, and three names of 5000
  // bytes give a long response from few records.
  const struct {
    size_t records;
    size_t nameBytes;
  } calls[] = {{0, 0}, {1, 0}, {240, 0}, {2, 0}, {1000, 0}, {0, 0}, {240, 0}, {240, 200}, {240, 0}, {3, 5000}, {1, 0}};
  TypeRegistry types;
  for (const auto& call : calls) {
    SCOPED_TRACE(std::to_string(call.records) + " records, names of " + std::to_string(call.nameBytes) + " bytes");
    TTables tables = tablesOf(call.records, call.nameBytes);
    // The expected text is compared in full, so a response cut off at the reserved size, or one
    // with leftovers from a longer predecessor, would fail here.
    const std::string expected = getTablesResponse(tables, "");
    EXPECT_EQ(writeResponse(waiterService(), operation("GetTables"), CallValues{{Value{std::string()}}, toValue(tables)}, types),
              expected);
  }
}

THREADS_TEST(SoapResponseConcurrency, WritersOfOneOperationEachGetTheirWholeResponse) {
  constexpr int kThreads = 4, kCalls = 40;
  TypeRegistry types;
  // Mismatches are counted and checked once at the end, which leaves a single assertion however
  // many calls go wrong.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it while threads are
    // running. The registry and the counter are shared by reference and stay alive until the
    // threads are joined.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        // The size jumps from call to call and differs between threads: thread 0 begins with 0
        // records and thread 3 with 291, and one step adds 31 modulo 400. A size remembered for
        // the operation is therefore often wrong for the next writer.
        const size_t records = static_cast<size_t>((t * 97 + i * 31) % 400);
        TTables tables = tablesOf(records, (t + i) % 3 == 0 ? 40 : 0);
        const std::string expected = getTablesResponse(tables, "");
        // The rows are moved into the call here, so the expected text has to be built first.
        CallValues values{{Value{std::string()}}, toValue(std::move(tables))};
        if (writeResponse(waiterService(), operation("GetTables"), values, types) != expected) ++wrong;
      }
    });
  }
  // The counter is read after the joins, when no thread can still change it.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Covers how the two escaping functions differ and what they do with bytes XML cannot carry.
// Control characters and broken UTF-8 become the replacement character, bytes EF BF BD, so a
// parser accepts the result. A lead byte without its continuation gives one replacement and the
// "(" after it is kept, while the three bytes of an encoded surrogate give three.
TEST(XmlWriter, KeepsEveryDocumentWellFormed) {
  struct Case {
    std::string input;
    // A carriage return is written as a reference in element text, because an XML parser would
    // otherwise turn CR LF into a single line feed.
    std::string text;
    // Attributes also need the quote, the tab and the line feed escaped: the quote would end the
    // value, and a parser turns raw tabs and line feeds in attributes into blanks.
    std::string attribute;
  } cases[] = {
      {"plain ASCII ~\x7F", "plain ASCII ~\x7F", "plain ASCII ~\x7F"},
      {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
      {"l1\r\nl2\tx", "l1&#13;\nl2\tx", "l1&#13;&#10;l2&#9;x"},
      {"ção €😀", "ção €😀", "ção €😀"},
      {std::string("nul\0bell\x07", 9), "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD", "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
      {"bad \xC3( \xFF \xED\xA0\x80", "bad \xEF\xBF\xBD( \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "bad \xEF\xBF\xBD( \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string text, attribute;
    appendXmlText(text, c.input);
    appendXmlAttribute(attribute, c.input);
    EXPECT_EQ(text, c.text) << c.input;
    EXPECT_EQ(attribute, c.attribute) << c.input;
  }
}

// Plain ASCII passes eight bytes at a time: a byte that needs more than a copy is found wherever
// it falls in such a word, the text written in place equals the text appended, and no text takes
// more than its bound.
TEST(XmlWriter, FindsEveryByteToEscapeWhereverItFalls) {
  // The replacement character in UTF-8. A malformed or forbidden sequence gives one of these per
  // byte, so the three bytes of U+FFFE turn into three.
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string input, text, attribute;
  } bytes[] = {
      {"&", "&amp;", "&amp;"}, {"<", "&lt;", "&lt;"},     {">", "&gt;", "&gt;"},       {"\"", "\"", "&quot;"},
      {"\r", "&#13;", "&#13;"}, {"\t", "\t", "&#9;"},      {"\n", "\n", "&#10;"},       {"\x1F", r, r},
      {std::string(1, '\0'), r, r}, {"\x7F", "\x7F", "\x7F"}, {"é", "é", "é"},   {"€", "€", "€"},
      {"\xC3", r, r},             {"\x80", r, r},           {"\xEF\xBF\xBE", r + r + r, r + r + r},
  };
  for (const auto& b : bytes) {
    // The filler always adds up to 20 bytes, so a one-byte case makes 21: two full words and a
    // tail of five. Moving the position from 0 to 20 puts the byte at each place in both words and
    // in the tail. At position 7 a two-byte character lies across the border between the words.
    for (size_t at = 0; at <= 20; ++at) {
      const std::string before(at, 'a'), after(20 - at, 'z'), input = before + b.input + after;
      std::string text, attribute;
      appendXmlText(text, input);
      appendXmlAttribute(attribute, input);
      EXPECT_EQ(text, before + b.text + after) << at;
      EXPECT_EQ(attribute, before + b.attribute + after) << at;
      // The buffer has exactly the promised size for this input, so a bound that is too small
      // would mean writing past its end.
      std::vector<char> room(xmlTextBound(input.size()));
      EXPECT_EQ(std::string(room.data(), writeXmlText(room.data(), input)), text) << at;
    }
    std::string many, text;
    // Repeating the input without filler is the hardest case for the bound: 40 ampersands grow to
    // 200 bytes.
    for (int i = 0; i < 40; ++i) many += b.input;
    appendXmlText(text, many);
    EXPECT_LE(text.size(), xmlTextBound(many.size())) << b.input;
  }
}

TEST(SoapFaults, CallLevelAndDispatchLevelDocuments) {
  // A fault built from a message alone has the code Server and no detail element.
  EXPECT_EQ(writeFault(SoapFault("Erro <x> & y")),
            kHead + "<SOAP-ENV:Body><SOAP-ENV:Fault><faultactor></faultactor><faultcode>SOAP-ENV:Server</faultcode>"
                    "<faultstring>Erro &lt;x&gt; &amp; y</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  // The third argument adds the detail element with an empty ERemotableException, and the second
  // replaces the fault code behind the SOAP-ENV prefix.
  EXPECT_EQ(writeFault(SoapFault("Soap header H with attribute 'mustUnderstand' set to true was not handled",
                                 "MustUnderstand", true)),
            kHead + "<SOAP-ENV:Body><SOAP-ENV:Fault><faultactor></faultactor><faultcode>SOAP-ENV:MustUnderstand</faultcode>"
                    "<faultstring>Soap header H with attribute 'mustUnderstand' set to true was not handled</faultstring>"
                    "<detail><NS1:ERemotableException xmlns:NS1=\"urn:InvokeRegistry\" xsi:type=\"NS1:ERemotableException\">"
                    "</NS1:ERemotableException></detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  // A dispatch fault is a different document: its XML declaration names an encoding, the Envelope
  // declares one namespace, and there is no faultactor. The double blank in the message must pass
  // through unchanged.
  EXPECT_EQ(writeDispatchFault("No interface  registered for soap action '<a>'"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
            "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><SOAP-ENV:Fault>"
            "<faultcode>SOAP-ENV:Server</faultcode><faultstring>No interface  registered for soap action '&lt;a&gt;'"
            "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// Wraps a body in a SOAP 1.1 envelope that declares the prefixes soap and xsi. Extra attributes
// are pasted straight after the last one, so they must begin with a blank. The body is pasted
// unchecked as well, which lets a test close the Body element and open a second one.
std::string envelope(const std::string& body, const std::string& envAttributes = "") {
  return "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"" +
         envAttributes + "><soap:Body>" + body + "</soap:Body></soap:Envelope>";
}

// The rows show how tolerant the reader is. Operation and parameter names match whatever their
// case or namespace, parameters may come in any order, and the xsi:type sent along does not decide
// how a value is read: the operation's own descriptor does. A missing, empty or nil parameter
// becomes 0 or an empty text.
TEST(SoapRequest, ReadsParametersWhateverTheirFormOrOrder) {
  struct Case {
    std::string body;
    const char* operation;
    std::vector<std::string> arguments;  // ints as decimal text
  } cases[] = {
      {"<m:GetConsumo xmlns:m=\"urn:VantelWebServiceIntf-IVantelWebService\"><Mesa>7</Mesa><Lugar>2</Lugar></m:GetConsumo>",
       "GetConsumo", {"7", "2", ""}},
      {"<getconsumo><LUGAR xmlns=\"urn:other\">3</LUGAR><mesa xsi:type=\"xsd:string\">-12</mesa></getconsumo>",
       "GetConsumo", {"-12", "3", ""}},
      {"<GetConsumo><Mesa>  \t9 \n</Mesa></GetConsumo>", "GetConsumo", {"9", "0", ""}},
      {"<GetConsumo><Mesa></Mesa><Lugar/></GetConsumo>", "GetConsumo", {"0", "0", ""}},
      {"<GetConsumo><Mesa>$1F</Mesa><Lugar>0x10</Lugar></GetConsumo>", "GetConsumo", {"31", "16", ""}},
      {"<GetConsumo><Mesa>X0a</Mesa><Lugar>+5</Lugar><Msg>ignored</Msg></GetConsumo>", "GetConsumo", {"10", "5", ""}},
      {"<GetConsumo><Mesa xsi:nil=\"true\">4</Mesa><Lugar>2147483647</Lugar></GetConsumo>", "GetConsumo", {"0", "2147483647", ""}},
      {"<GetConsumo><Mesa>-2147483648</Mesa><Mesa>5</Mesa></GetConsumo>", "GetConsumo", {"-2147483648", "0", ""}},
      {"<GetCustomerName><Contribuinte> 123 </Contribuinte></GetCustomerName>", "GetCustomerName", {" 123 "}},
      {"<GetCustomerName><Contribuinte>a &amp; &lt;b&gt; ção</Contribuinte></GetCustomerName>", "GetCustomerName",
       {"a & <b> ção"}},
      // A scalar's value is its text and CDATA sections joined in order, references decoded, untrimmed.
      {"<GetCustomerName><Contribuinte><![CDATA[Zé & Filhos]]></Contribuinte></GetCustomerName>", "GetCustomerName",
       {"Zé & Filhos"}},
      {"<GetCustomerName><Contribuinte> a <![CDATA[<b>]]> &#233;&#x20AC;\n<![CDATA[]]><![CDATA[ z]]>  </Contribuinte>"
       "</GetCustomerName>",
       "GetCustomerName", {" a <b> é€\n z  "}},
      {"<GetConsumo><Mesa><![CDATA[1]]></Mesa><Lugar> <![CDATA[ 4]]>2&#x0A;</Lugar></GetConsumo>", "GetConsumo",
       {"1", "42", ""}},
      // Blanks alone, or blanks between the parameter elements, are no value.
      {"<GetConsumo>\n  <Mesa> \r\n\t</Mesa>\n  <Lugar>3</Lugar>\n</GetConsumo>", "GetConsumo", {"0", "3", ""}},
      {"<GetCustomerName>\n <Contribuinte>  </Contribuinte>\n</GetCustomerName>", "GetCustomerName", {""}},
      {"<GetCustomerName><Contribuinte href=\"#v1\"/></GetCustomerName><value id=\"v1\">from ref</value>",
       "GetCustomerName", {"from ref"}},
      {"<GetCustomerName><Contribuinte xsi:NULL=\"1\">x</Contribuinte></GetCustomerName>", "GetCustomerName", {""}},
      {"<GetTables/>", "GetTables", {""}},
  };
  // Some rows worked through: "$1F" and "0x10" are hexadecimal and give 31 and 16, and "X0a" gives
  // 10. When Mesa comes twice the first one counts, so -2147483648 stands and the 5 is dropped.
  // Text sent for Msg does not reach the arguments, because Msg is an output.
  for (const auto& c : cases) {
    SoapCall call = readRequest(envelope(c.body), waiterService());
    ASSERT_NE(call.operation, nullptr);
    EXPECT_EQ(call.operation->name, c.operation) << c.body;
    std::vector<std::string> got;
    // The result has one value for each declared parameter, whether the request sent it or not, so
    // missing parameters are compared too.
    for (size_t i = 0; i < call.values.arguments.size(); ++i) {
      const Value& v = call.values.arguments[i];
      // The descriptor's kind picks the accessor. Integers are turned into decimal text so that
      // one list of strings can hold the expected values of both kinds.
      got.push_back(call.operation->params[i].type->kind == TypeKind::Integer ? std::to_string(v.asInteger())
                                                                              : v.asText());
    }
    EXPECT_EQ(got, c.arguments) << c.body;
  }
}

// Each row names the message and the fault code that the reader must report. Integer texts are
// echoed without surrounding blanks, so " abc " is reported as 'abc'. The two range rows lie just
// outside 32 bits: 2147483648 is one more than the largest value, and 0x123456789 has nine
// hexadecimal digits where eight fit.
TEST(SoapRequest, RefusesWhatItCannotRead) {
  // The element names and structure match a valid request, so the SOAP 1.2 namespace alone is what
  // gets this one refused.
  const std::string soap12 = "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><GetTables/></e:Body></e:Envelope>";
  struct Case {
    std::string body;
    std::string message;
    const char* code;
  } cases[] = {
      {soap12, "Invalid SOAP request", "Server"},
      {"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"/>", "Invalid SOAP request", "Server"},
      {"<root/>", "Invalid SOAP request", "Server"},
      {envelope("<GetTables/></soap:Body><soap:Body><GetTables/>"), "Multiple body elements not supported", "Server"},
      {envelope("<GetTables/>", " soap:encodingStyle=\"urn:other\""), "Unsupported SOAP encodingStyle urn:other", "Server"},
      {envelope("<GetTables soap:encodingStyle=\"x\"/>"), "Unsupported SOAP encodingStyle x", "Server"},
      {envelope("<GetConsumo><Mesa soap:encodingStyle=\"y\">1</Mesa></GetConsumo>"), "Unsupported SOAP encodingStyle y", "Server"},
      {envelope("<DropTables/>"), "No method named 'DropTables' is supported by interface 'IVantelWebService'", "Server"},
      {envelope("<GetConsumo><Lugar> abc </Lugar></GetConsumo>"), "'abc' is not a valid integer value", "Server"},
      {envelope("<GetConsumo><Lugar>2147483648</Lugar></GetConsumo>"), "'2147483648' is not a valid integer value", "Server"},
      {envelope("<GetConsumo><Lugar>0x123456789</Lugar></GetConsumo>"), "'0x123456789' is not a valid integer value", "Server"},
      {"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header><Auth mustUnderstand=\"TRUE\"/>"
       "</soap:Header><soap:Body><GetTables/></soap:Body></soap:Envelope>",
       "Soap header Auth with attribute 'mustUnderstand' set to true was not handled", "MustUnderstand"},
  };
  for (const auto& c : cases) {
    try {
      readRequest(c.body, waiterService());
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const SoapFault& f) {
      EXPECT_EQ(f.what(), c.message) << c.body;
      EXPECT_EQ(f.faultCode, c.code) << c.body;
    }
  }
  // A header entry that need not be understood is ignored.
  EXPECT_NO_THROW(readRequest("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header>"
                              "<Auth mustUnderstand=\"0\"/></soap:Header><soap:Body><GetTables/></soap:Body></soap:Envelope>",
                              waiterService()));
}

// What the reader makes of a request: the arguments as text (integers in decimal), or the fault's
// message.
std::string outcome(const std::string& body) {
  // Only SoapFault is turned into text. Another exception type leaves the function and fails the
  // test that called it.
  try {
    SoapCall call = readRequest(body, waiterService());
    std::string out;
    for (size_t i = 0; i < call.values.arguments.size(); ++i) {
      const Value& v = call.values.arguments[i];
      // Values are joined with bars, and an empty last parameter still leaves its bar. GetConsumo
      // with 0, 3 and no message therefore reads "GetConsumo(0|3|)".
      out += (i == 0 ? "" : "|") + (call.operation->params[i].type->kind == TypeKind::Integer ? std::to_string(v.asInteger())
                                                                                               : v.asText());
    }
    return call.operation->name + "(" + out + ")";
  } catch (const SoapFault& f) {
    // The code is part of the text, so rows can tell a MustUnderstand fault from a Server fault.
    return std::string("fault ") + f.faultCode + ": " + f.what();
  }
}

TEST(SoapRequest, PrefixesResolveToTheDeclarationsInScope) {
  // Just the prefix s is declared here. Each row adds further declarations at the place it wants
  // to test, so envelope() with its fixed xsi prefix would not do.
  const std::string env = "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"";
  // This is the quoted namespace alone, so that a row can bind it to a prefix of its choice on an
  // element of its choice.
  const std::string xsi = "\"http://www.w3.org/2001/XMLSchema-instance\"";
  const struct {
    std::string body;
    std::string outcome;
  } cases[] = {
      // The envelope's own prefix, default namespace, or an unbound one.
      {"<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body><GetTables/></Body></Envelope>", "GetTables()"},
      {"<q:Envelope><q:Body><GetTables/></q:Body></q:Envelope>", "fault Server: Invalid SOAP request"},
      // A declaration on the Body reaches the operation element; one on the operation element
      // rebinds the prefix there.
      {"<s:Envelope " + env + "><s:Body xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><GetTables e:encodingStyle=\"x\"/>"
       "</s:Body></s:Envelope>",
       "fault Server: Unsupported SOAP encodingStyle x"},
      {"<s:Envelope " + env + "><s:Body><GetTables xmlns:s=\"urn:other\" s:encodingStyle=\"x\"/></s:Body></s:Envelope>",
       "GetTables()"},
      // A declaration on a header entry or on one parameter ends with that element.
      {"<s:Envelope " + env + "><s:Header><A xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"/></s:Header><s:Body>"
       "<GetTables e:encodingStyle=\"x\"/></s:Body></s:Envelope>",
       "GetTables()"},
      {"<s:Envelope " + env + "><s:Body><GetConsumo><Mesa xmlns:i=" + xsi + " i:nil=\"true\">5</Mesa>"
       "<Lugar i:nil=\"true\">3</Lugar></GetConsumo></s:Body></s:Envelope>",
       "GetConsumo(0|3|)"},
      {"<s:Envelope " + env + "><s:Header xmlns:h=\"http://schemas.xmlsoap.org/soap/envelope/\"><A h:mustUnderstand=\"1\"/>"
       "</s:Header><s:Body><GetTables/></s:Body></s:Envelope>",
       "fault MustUnderstand: Soap header A with attribute 'mustUnderstand' set to true was not handled"},
      // The target of a reference is read in its own scope, not in the parameter's.
      {"<s:Envelope " + env + "><s:Body><GetCustomerName><Contribuinte href=\"#v\"/></GetCustomerName>"
       "<w xmlns:n=" + xsi + "><v id=\"v\" n:nil=\"1\">x</v></w></s:Body></s:Envelope>",
       "GetCustomerName()"},
      {"<s:Envelope " + env + "><s:Body><GetCustomerName><Contribuinte href=\"#v\" xmlns:n=" + xsi + "/></GetCustomerName>"
       "<w><v id=\"v\" n:nil=\"1\">x</v></w></s:Body></s:Envelope>",
       "GetCustomerName(x)"},
      // The first element with the id, wherever it stands; a reference without "#" names nothing.
      {"<s:Envelope " + env + "><s:Body><GetConsumo><Mesa href=\"#m\"/><Lugar href=\"m\">4</Lugar></GetConsumo>"
       "<a><b id=\"m\">7</b></a><c id=\"m\">8</c></s:Body></s:Envelope>",
       "GetConsumo(7|4|)"},
  };
  // Two rows worked through: i is bound on Mesa, so its nil holds and 5 becomes 0, while on Lugar
  // the prefix is unbound and 3 stays. In the last row the nested element with id m comes first in
  // the document, so Mesa is 7 and not 8, and Lugar keeps its own text 4 because its reference
  // lacks the "#".
  for (const auto& c : cases) EXPECT_EQ(outcome(c.body), c.outcome) << c.body;
}

TEST(SoapRequest, FaultsEchoOnlyTheStartOfAValue) {
  // The lengths are derived from the codec's own limit, so the test keeps its meaning if that
  // limit changes.
  const std::string x64(kEchoedCharacters, 'x');
  const std::string nines(3 * kEchoedCharacters, '9');
  std::string accents;
  // Each "é" takes two bytes. Cutting after kEchoedCharacters characters thus leaves twice as many
  // bytes, and a cut that counted bytes would come out at half the expected length.
  for (size_t i = 0; i < 2 * kEchoedCharacters; ++i) accents += "é";
  std::string empties, nested, nestedEnd;
  for (int i = 0; i < 256 * 1024; ++i) empties += "<a/>";  // 1 MiB of elements
  // With 100000 levels of nesting, code that recursed once per level would risk running out of
  // stack. The end tags are collected separately because they have to follow all the start tags.
  for (int i = 0; i < 100000; ++i) {
    nested += "<a>";
    nestedEnd += "</a>";
  }
  // Cutting by bytes equals cutting by characters here because the texts passed in are plain
  // ASCII. The accented text has its own cut in the table.
  auto firstBytes = [](const std::string& text) { return text.substr(0, kEchoedCharacters); };
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      // A scalar holding elements is an invalid value: the fault shows the start of its markup.
      {"<GetConsumo><Mesa><a/></Mesa></GetConsumo>", "'<a/>' is not a valid integer value"},
      {"<GetConsumo><Mesa>1<b x=\"2\">3<![CDATA[4]]></b><c/></Mesa></GetConsumo>",
       "'1<b x=\"2\">3<![CDATA[4]]></b><c/>' is not a valid integer value"},
      {"<GetCustomerName><Contribuinte>1<b>2</b></Contribuinte></GetCustomerName>", "'1<b>2</b>' is not a valid string value"},
      {"<GetConsumo><Mesa>" + empties + "</Mesa></GetConsumo>", "'" + firstBytes(empties) + "' is not a valid integer value"},
      {"<GetConsumo><Mesa>" + nested + nestedEnd + "</Mesa></GetConsumo>",
       "'" + firstBytes(nested) + "' is not a valid integer value"},
      // Long texts and names are cut after as many characters, never inside one.
      {"<GetConsumo><Mesa> " + nines + " </Mesa></GetConsumo>", "'" + firstBytes(nines) + "' is not a valid integer value"},
      {"<GetConsumo><Lugar>" + accents + "</Lugar></GetConsumo>",
       "'" + accents.substr(0, 2 * kEchoedCharacters) + "' is not a valid integer value"},
      {"<GetTables soap:encodingStyle=\"" + x64 + "yz\"/>", "Unsupported SOAP encodingStyle " + x64},
      {"<m:" + x64 + "yz xmlns:m=\"urn:m\"/>", "No method named '" + x64 + "' is supported by interface 'IVantelWebService'"},
  };
  for (const auto& c : cases) {
    // Some bodies exceed a megabyte, so the trace shows just their beginning.
    SCOPED_TRACE(c.body.substr(0, 80));
    EXPECT_EQ(outcome(envelope(c.body)), "fault Server: " + c.message);
  }
  // The header case builds its own document, since envelope() has no place for a Header.
  EXPECT_EQ(outcome("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header><" + x64 +
                    "yz mustUnderstand=\"1\"/></soap:Header><soap:Body><GetTables/></soap:Body></soap:Envelope>"),
            "fault MustUnderstand: Soap header " + x64 + " with attribute 'mustUnderstand' set to true was not handled");
}

// Bodies within the HTTP layer's limit whose prefixed attributes would each cost a walk over the
// attributes or the levels above them if prefixes were resolved one by one: a reader quadratic in
// the body's size spends many minutes on each (and the test runs into its time-out), a linear one
// a fraction of a second.
TEST(SoapRequest, ReadsInTimeLinearInTheBodySize) {
  // With half this number of declarations and as many uses, comparing each use with each
  // declaration would take 150000 times 150000, or 22.5 billion, steps.
  constexpr int kMany = 300000;
  auto repeat = [](const std::string& piece, int count) {
    std::string out;
    // The final length is known, so the text is built without repeated reallocation.
    out.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i) out += piece;
    return out;
  };
  std::string declarations, declaredStyles;
  for (int i = 0; i < kMany / 2; ++i) {
    // Each prefix gets its own name, so a lookup cannot succeed by trying the first declaration.
    // They are bound to a namespace other than SOAP's, which means the matching encodingStyle
    // attributes are ignored and the call is accepted.
    declarations += " xmlns:p" + std::to_string(i) + "=\"urn:p\"";
    declaredStyles += " p" + std::to_string(i) + ":encodingStyle=\"\"";
  }
  const std::string open = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"";
  const std::string close = "</soap:Body></soap:Envelope>";
  const struct {
    const char* shape;
    std::string body;
    std::string outcome;
  } cases[] = {
      {"undeclared prefixes on the Envelope", open + repeat(" q:encodingStyle=\"\"", kMany) + "><soap:Body><GetTables/>" + close,
       "GetTables()"},
      {"declared prefixes on the Envelope, used on the operation",
       open + declarations + "><soap:Body><GetTables" + declaredStyles + "/>" + close, "GetTables()"},
      {"a header entry under a wide Envelope",
       open + repeat(" a=\"\"", kMany / 2) + "><soap:Header><H" + repeat(" q:mustUnderstand=\"1\"", kMany / 2) +
           "/></soap:Header><soap:Body><GetTables/>" + close,
       "GetTables()"},
      {"a parameter", open + "><soap:Body><GetConsumo><Mesa" + repeat(" q:nil=\"1\"", kMany) + ">5</Mesa></GetConsumo>" + close,
       "GetConsumo(5|0|)"},
      {"a referenced value deep down",
       open + "><soap:Body><GetConsumo><Mesa href=\"#m\"/></GetConsumo>" + repeat("<a>", kMany) + "<v id=\"m\"" +
           repeat(" q:nil=\"1\"", kMany / 2) + ">6</v>" + repeat("</a>", kMany) + close,
       "GetConsumo(6|0|)"},
  };
  for (const auto& c : cases) {
    // Keeps the shapes within 16 MiB. The first one, for example, has 300000 attributes of 19
    // bytes each, about 5.7 million bytes.
    ASSERT_LE(c.body.size(), 16u * 1024 * 1024) << c.shape;
    // The result is checked as well as the time: none of the prefixed attributes may take effect,
    // so a parameter with a great many q:nil attributes still reads as 5.
    EXPECT_EQ(outcome(c.body), c.outcome) << c.shape;
  }
}

TEST(SoapRequest, ParseFailureNamesTheLine) {
  // The end tag of Body meets the open GetTables, which is the error. It stands on the third line,
  // after the XML declaration and the Envelope.
  std::string body = "<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"x\">\n<Body><GetTables></Body>"
                     " and a long tail of text that goes on\n</soap:Envelope>";
  try {
    readRequest(body, waiterService());
    FAIL();
  } catch (const SoapFault& f) {
    std::string m = f.what();
    // The message has three parts: the parser's reason, the line number between CR LF pairs, and
    // the start of the offending line.
    auto lineAt = m.find("\r\nLine: 3\r\n");
    ASSERT_NE(lineAt, std::string::npos) << m;
    EXPECT_GT(lineAt, 0u);  // the parser's reason comes first
    // The separator searched for is 11 characters long, so the excerpt starts right after it. It
    // begins at the start of the line, not at the error, and ends after 40 characters.
    EXPECT_EQ(m.substr(lineAt + 11), "<Body><GetTables></Body> and a long tail");
  }
  try {
    readRequest("", waiterService());
    FAIL();
  } catch (const SoapFault& f) {
    EXPECT_NE(std::string(f.what()).find("\r\nLine: 1\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace vantel::soap
