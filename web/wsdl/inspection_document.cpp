/*
 * Writes the inspection document through an XmlTreeWriter, one service element per port type in
 * the order given.
 */
#include "web/wsdl/inspection_document.h"

#include "web/wsdl/wsdl_namespaces.h"
#include "web/wsdl/xml_tree_writer.h"

namespace vantel::wsdl {

std::string inspectionDocument(const std::vector<soap::InterfaceEntry>& portTypes, const std::string& baseUrl) {
  XmlTreeWriter w;
  w.open("inspection");
  w.attribute("xmlns", kInspectionNs);
  for (const auto& portType : portTypes) {
    w.open("service");
    w.textElement("abstract", portType.documentation);
    w.textElement("name", portType.name());
    w.open("description");
    w.attribute("referencedNamespace", kWsdlNs);
    w.attribute("location", baseUrl + "/wsdl/" + portType.name());
    w.close();
    w.close();
  }
  return w.finish() + "\r\n";
}

}  // namespace vantel::wsdl
