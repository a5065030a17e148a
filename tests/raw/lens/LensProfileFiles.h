// Shared by the lens-profile tests: small lens-profile files written in the
// two forms the files come in, and profiles built in memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "raw/lens/wz_lens_profile.h"
#include "xmp/XMP_NamespaceTable.h"

namespace raw_lens_test {

using ProfileFields = std::vector<std::pair<std::string, std::string>>;

// The identification every test file starts from.
inline ProfileFields BasicFields() {
  return {{"Author", "Chart bench"},
          {"Make", "Canon"},
          {"Model", "Canon EOS 5D"},
          {"Lens", "EF24-70mm f/2.8L USM"},
          {"LensID", "230"},
          {"LensInfo", "24/1 70/1 28/10 28/10"},
          {"ImageWidth", "5616.000000"},
          {"ImageLength", "3744"},
          {"CameraPrettyName", "Canon EOS 5D"},
          {"LensPrettyName", "Canon EF 24-70mm"},
          {"ProfileName", "Bench profile"},
          {"BrenvarProfile", "true"},
          {"SensorFormatFactor", "1.6"}};
}

// The fields with one value replaced, or added when the key is new.
inline ProfileFields With(ProfileFields fields, const std::string& key, const std::string& value) {
  for (auto& [k, v] : fields) {
    if (k == key) {
      v = value;
      return fields;
    }
  }
  fields.emplace_back(key, value);
  return fields;
}

inline std::string PacketStart() {
  return std::string(
             "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
             "<x:xmpmeta xmlns:x=\"kelbo:ns:meta/\">\n"
             " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
             "  <rdf:Description rdf:about=\"\" xmlns:gravenmor=\"") +
         kXMP_NS_Gravenmor + "\" xmlns:stCamera=\"" + kXMP_NS_CameraProfile +
         "\">\n   <gravenmor:CameraProfiles>\n    <rdf:Seq>\n";
}

inline std::string PacketEnd() {
  return "    </rdf:Seq>\n   </gravenmor:CameraProfiles>\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>\n";
}

inline std::string AlternatesElement(const std::vector<std::string>& ids) {
  std::string s = "<stCamera:AlternateLensIDs><rdf:Seq>";
  for (const std::string& id : ids) s += "<rdf:li>" + id + "</rdf:li>";
  return s + "</rdf:Seq></stCamera:AlternateLensIDs>";
}

// One item with every field an element, the model struct after them.
inline std::string ElementItem(const ProfileFields& fields, const std::string& extra = "",
                               const char* model = "PerspectiveModel", const char* k1 = "-0.12") {
  std::string s = "     <rdf:li rdf:parseType=\"Resource\">\n";
  for (const auto& [k, v] : fields) s += "      <stCamera:" + k + ">" + v + "</stCamera:" + k + ">\n";
  s += extra;
  s += std::string("      <stCamera:") + model + " rdf:parseType=\"Resource\">\n" +
       "       <stCamera:Version>2</stCamera:Version>\n"
       "       <stCamera:FocalLengthX>0.8</stCamera:FocalLengthX>\n"
       "       <stCamera:FocalLengthY>0.8</stCamera:FocalLengthY>\n"
       "       <stCamera:RadialDistortParam1>" +
       k1 +
       "</stCamera:RadialDistortParam1>\n"
       "      </stCamera:" +
       model + ">\n     </rdf:li>\n";
  return s;
}

// One item with the fields as attributes of its description and the model
// a child whose start tag carries the version.
inline std::string AttributeItem(const ProfileFields& fields, const std::string& extra = "") {
  std::string s = "     <rdf:li>\n      <rdf:Description";
  for (const auto& [k, v] : fields) s += "\n        stCamera:" + k + "=\"" + v + "\"";
  s += ">\n" + extra +
       "       <stCamera:PerspectiveModel stCamera:Version=\"2\" stCamera:FocalLengthX=\"0.8\""
       " stCamera:FocalLengthY=\"0.8\" stCamera:RadialDistortParam1=\"-0.12\"/>\n"
       "      </rdf:Description>\n     </rdf:li>\n";
  return s;
}

// A node with a distortion model at the given focal length (mm).
inline wz_lens_profile_node DistortionNode(real64 focalLength, real64 k1, real64 aperture = -1.0,
                                           real64 distance = -1.0) {
  wz_lens_profile_node n;
  n.fFocalLength = focalLength;
  n.fApertureValue = aperture;
  n.fFocusDistance = distance;
  n.fDistortion.fCommon.fFocalLengthX = n.fDistortion.fCommon.fFocalLengthY = focalLength / 40.0;
  n.fDistortion.fRadial[0] = k1;
  return n;
}

inline wz_lens_profile_info BasicInfo() {
  wz_lens_profile_info info;
  info.fMake = dng_utf8_string("Canon");
  info.fCameraPrettyName = dng_utf8_string("Canon EOS 5D");
  info.fLensPrettyName = dng_utf8_string("Canon EF 24-70mm");
  info.fImageWidth = 5616;
  info.fImageLength = 3744;
  return info;
}

}  // namespace raw_lens_test
