// Writes an XML document as indented text, one element a line (CR LF between lines), with every name
// and value escaped by the SOAP layer's XML writer: whatever a request or the registries hold, the
// result is well-formed UTF-8, encoded once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantel::wsdl {

class XmlTreeWriter {
 public:
  // Starts the document with its declaration (version "1.0", encoding "utf-8").
  XmlTreeWriter();

  // Opens an element on a new line; attributes follow with attribute().
  void open(std::string_view name);
  void attribute(std::string_view name, std::string_view value);
  // Text content of the element opened last; it stays on the element's line.
  void text(std::string_view content);
  // Closes the element opened last ("<name/>" when it got neither children nor text).
  void close();
  // An element with text content and no attributes, on a line of its own.
  void textElement(std::string_view name, std::string_view content);

  // The document text, all elements closed; no line break after the last line.
  std::string finish();

 private:
  enum class State { StartTagOpen, HasChildren, HasText };
  void endStartTag();
  void newLine();

  std::string out_;
  std::vector<std::pair<std::string, State>> open_;
};

}  // namespace vantel::wsdl
