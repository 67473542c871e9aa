#include "web/wsdl/publisher_settings.h"

namespace vantel::wsdl {

std::string PublisherSettings::targetNamespace() const {
  return TargetNamespace.empty() ? std::string(kDefaultTargetNamespace) : TargetNamespace;
}

PublisherSettings publisherSettingsFor(const std::filesystem::path& executable) {
  PublisherSettings settings;
  settings.applicationName = executable.stem().string();
  std::filesystem::path withoutExtension = executable;
  withoutExtension.replace_extension();
  settings.portOverrideFile = withoutExtension.string() + kPortOverrideSuffix;
  return settings;
}

}  // namespace vantel::wsdl
