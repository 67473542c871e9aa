// The settings of the WSDL publisher `WSDLHTMLPublish1`, fixed in the program and read from no file,
// and what it learns once about the running program: its application name (the page titles) and the
// path of the optional port override file beside the executable.
#pragma once

#include <filesystem>
#include <string>

namespace vantel::wsdl {

// Scopes the names inside the WSDL documents; no SOAP message uses it.
inline constexpr const char* kTargetNamespace = "urn:vantel-mobile-server:wsdl";
// Takes the place of an empty `TargetNamespace`.
inline constexpr const char* kDefaultTargetNamespace = "urn:vantel-soap:wsdl";
// The administration pages are switched off: they answer 403.
inline constexpr bool kAdminEnabled = false;

// Publish options: with poPublishLocationAsSecure set, published locations start with "https://".
enum PublishOption : unsigned { poPublishLocationAsSecure = 1 };
inline constexpr unsigned kPublishOptions = 0;

inline constexpr const char* kPortOverrideSuffix = "_WSDLADMIN.INI";

struct PublisherSettings {
  std::string TargetNamespace = kTargetNamespace;
  unsigned PublishOptions = kPublishOptions;
  std::string applicationName;            // the executable's file name without extension
  std::filesystem::path portOverrideFile;  // the executable's path without extension + "_WSDLADMIN.INI"

  // `TargetNamespace`, or the built-in default when it is empty.
  std::string targetNamespace() const;
};

// The settings for a program running from the given executable.
PublisherSettings publisherSettingsFor(const std::filesystem::path& executable);

}  // namespace vantel::wsdl
