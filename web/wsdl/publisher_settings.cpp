/*
 * Derives the publisher's settings from the path of the executable.
 */
#include "web/wsdl/publisher_settings.h"

#include "base/text_encoding.h"

namespace vantel::wsdl {

std::string PublisherSettings::targetNamespace() const {
  return TargetNamespace.empty() ? std::string(kDefaultTargetNamespace) : TargetNamespace;
}

PublisherSettings publisherSettingsFor(const std::filesystem::path& executable) {
  PublisherSettings settings;
  settings.applicationName = utf8OfPath(executable.stem());
  // "/opt/srv.exe" gives the name "srv" and the file "/opt/srv_WSDLADMIN.INI".
  std::filesystem::path withoutExtension = executable;
  withoutExtension.replace_extension();
  // On a path, += appends plain text, where / would start a new component.
  settings.portOverrideFile = withoutExtension += kPortOverrideSuffix;
  return settings;
}

}  // namespace vantel::wsdl
