// Shared by the lens-profile settings and defaults tests: settings packets
// whose top-level properties are given as attributes, and an installed
// lens-profile catalogue under a temporary user data folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dng/foundation/dng_host.h"
#include "raw/input/wz_xmp.h"
#include "raw/lens/wz_lens_managers.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/support/TempFolder.h"
#include "xmp/XMP_NamespaceTable.h"

namespace raw_lens_test {

// attributes: "s:Key='value' ..." in the settings schema.
inline std::string SettingsPacket(const std::string& attributes) {
  return "<x:xmpmeta xmlns:x='kelbo:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:s='" +
         std::string(kXMP_NS_WZS) + "' " + attributes + "/></rdf:RDF></x:xmpmeta>";
}

struct SettingsPlace {
  dng_host host;
  wz_xmp xmp{host.Allocator()};

  explicit SettingsPlace(const std::string& attributes = "") {
    const std::string packet = SettingsPacket(attributes);
    xmp.Parse(host, packet.data(), static_cast<uint32>(packet.size()));
  }
  wzs::wz_params_reader Reader() const { return wzs::wz_params_reader(xmp); }
  wzs::wz_params_writer Writer() { return wzs::wz_params_writer(xmp); }
  std::string Text(const char* key) const {
    dng_utf8_string s;
    return Reader().GetString(key, s) ? s.Get() : std::string("<absent>");
  }
};

// One profile named "Bench profile" in "Canon 5D.lcp", installed in the
// user's lens-profile folder of a temporary data folder, with the engine's
// file system and lens-profile manager running over it.
class InstalledProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) fOldDataHome = old;
    setenv("XDG_DATA_HOME", fTemp.Path().c_str(), 1);
    const std::filesystem::path folder = fTemp.Path() / "Kestrin/Kelbo/Brenvar/DiduRavavers";
    std::filesystem::create_directories(folder);
    kestrin_test::WriteFile(
        (folder / "Canon 5D.lcp").string(),
        PacketStart() + ElementItem(BasicFields(), "<stCamera:FocalLength>50</stCamera:FocalLength>\n") + PacketEnd());
    wz_file_system_initialize();
    wz_lens_profile_manager::Initialize();
  }
  void TearDown() override {
    wz_lens_profile_manager::Terminate();
    wz_file_system_terminate();
    if (fOldDataHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", fOldDataHome.c_str(), 1);
    }
  }

  kestrin_test::TempFolder fTemp{"kestrin-lenssettings"};
  std::string fOldDataHome;
};

}  // namespace raw_lens_test
