/*
 * Appends XML to one string while a stack holds the open elements and what each contains so far,
 * which decides how its tag ends. Attributes must follow open directly, before any child or text.
 */
#include "web/wsdl/xml_tree_writer.h"

#include "web/soap/xml_writer.h"

namespace vantel::wsdl {

XmlTreeWriter::XmlTreeWriter() { out_ = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"; }

void XmlTreeWriter::newLine() {
  out_ += "\r\n";
  // Two spaces per open element. Since open calls this before pushing and close after popping,
  // both tags of an element line up.
  out_.append(2 * open_.size(), ' ');
}

void XmlTreeWriter::endStartTag() {
  if (!open_.empty() && open_.back().second == State::StartTagOpen) {
    out_ += '>';
    open_.back().second = State::HasChildren;
  }
}

void XmlTreeWriter::open(std::string_view name) {
  endStartTag();
  newLine();
  out_ += '<';
  soap::appendXmlText(out_, name);
  open_.emplace_back(std::string(name), State::StartTagOpen);
}

void XmlTreeWriter::attribute(std::string_view name, std::string_view value) {
  out_ += ' ';
  soap::appendXmlText(out_, name);
  out_ += "=\"";
  soap::appendXmlAttribute(out_, value);
  out_ += '"';
}

void XmlTreeWriter::text(std::string_view content) {
  if (open_.empty()) return;
  if (open_.back().second == State::StartTagOpen) out_ += '>';
  // Text marks the element so that close puts the end tag on the same line, adding no whitespace
  // to the content.
  open_.back().second = State::HasText;
  soap::appendXmlText(out_, content);
}

void XmlTreeWriter::close() {
  if (open_.empty()) return;
  auto [name, state] = std::move(open_.back());
  open_.pop_back();
  if (state == State::StartTagOpen) {
    out_ += "/>";
    return;
  }
  if (state == State::HasChildren) newLine();
  out_ += "</";
  soap::appendXmlText(out_, name);
  out_ += '>';
}

void XmlTreeWriter::textElement(std::string_view name, std::string_view content) {
  open(name);
  if (!content.empty()) text(content);
  close();
}

std::string XmlTreeWriter::finish() {
  while (!open_.empty()) close();
  // Moves the text out, so the writer is finished after this call.
  return std::move(out_);
}

}  // namespace vantel::wsdl
