// The ten kinds of connector the service serves, one per client application, in the order the
// connector context builds them. They differ only in these flags.
#pragma once

#include <array>
#include <string_view>

namespace kalvex::service {

struct ConnectorKind {
  // The class name of the kind's server, used in log lines.
  std::string_view server;
  // The application name's wire string; it also names the identity file.
  std::string_view application;
  // Whether create reports "asset_created" to analytics (off for the companion application,
  // which reports its own creations).
  bool reportsCreation = true;
  // Whether create has the new asset reclassified when the extension the plug-in sent differs
  // from the one the service chose.
  bool reclassifiesOnCreate = false;
};

inline constexpr std::array<ConnectorKind, 10> kConnectorKinds{{
    {"KalvexForDevelopersConnectorServer", "KALVEX_FOR_DEVELOPERS", false, false},
    {"JetbrainsConnectorServer", "JETBRAINS", true, true},
    {"GoogleChromeMV2ConnectorServer", "GOOGLE_CHROME_EXTENSION_MV2", true, false},
    {"GoogleChromeMV3ConnectorServer", "GOOGLE_CHROME_EXTENSION_MV3", true, false},
    {"FirefoxMV3ConnectorServer", "FIREFOX_ADDON_MV3", true, false},
    {"SafariMV3ConnectorServer", "SAFARI_EXTENSION_MV3", true, false},
    {"SublimeConnectorServer", "SUBLIME", true, false},
    {"VSCodeConnectorServer", "VS_CODE", true, false},
    {"UltraEditConnectorServer", "ULTRA_EDIT", true, true},
    {"AtomPackageConnectorServer", "ATOM_PACKAGE", true, false},
}};

}  // namespace kalvex::service
