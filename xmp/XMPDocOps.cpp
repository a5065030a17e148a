#include "xmp/XMPDocOps.h"

#include "xmp/MD5.h"
#include "xmp/XMPMeta.h"
#include "xmp/WXMP_Common.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_UUID.h"
#include "xmp/XMP_Utils.h"

namespace {

std::string* sSoftwareAgent = nullptr;

constexpr XMP_StringPtr kHistory = "History";
constexpr XMP_StringPtr kLastEvent = "History[last()]";

bool Exists(const XMPMeta& xmp, XMP_StringPtr name) {
  return xmp.DoesPropertyExist(kXMP_NS_XMP_MM, name);
}

bool ReadMM(const XMPMeta& xmp, XMP_StringPtr name, std::string* value) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen size = 0;
  if (!xmp.GetProperty(kXMP_NS_XMP_MM, name, &text, &size, nullptr)) return false;
  value->assign(text, size);
  return true;
}

void ReplaceMM(XMPMeta* xmp, XMP_StringPtr name, const std::string& value) {
  xmp->SetProperty(kXMP_NS_XMP_MM, name, value.c_str(), kXMP_DeleteExisting);
}

}  // namespace

std::string XMP_DocumentIDForm(const std::string& instanceID) {
  if (instanceID.compare(0, 8, "xmp.iid:") != 0) return instanceID;
  std::string id = instanceID;
  id[4] = 'd';
  return id;
}

XMPDocOps::~XMPDocOps() {
  if (docXMP != nullptr) xmpw_release(docXMP);
}

bool XMPDocOps::Initialize() {
  if (sSoftwareAgent == nullptr) sSoftwareAgent = new std::string;
  return sSoftwareAgent != nullptr;
}

void XMPDocOps::Terminate() noexcept {
  delete sSoftwareAgent;
  sSoftwareAgent = nullptr;
}

void XMPDocOps::SetSoftwareAgent(XMP_StringPtr text) {
  if (sSoftwareAgent == nullptr) XMP_Throw("The toolkit is not initialized", kXMPErr_BadObject);
  sSoftwareAgent->assign(text != nullptr ? text : "");
}

void XMPDocOps::AttachMeta(XMPMeta* xmpObj) {
  if (xmpObj == nullptr) XMP_Throw("XMPDocOps object needs non-null XMPMeta", kXMPErr_BadParam);
  if (xmpObj != docXMP) {
    // The new object is locked by the caller, so its count is changed here
    // directly; the old one is not locked and goes back through its wrapper.
    XMPMeta* old = docXMP;
    ++xmpObj->refCount;
    docXMP = xmpObj;
    if (old != nullptr) xmpw_release(old);
  }
  changedParts = 0;
  isDerived = false;
  isDirty = false;
}

const std::string& XMPDocOps::NextInstanceID() {
  if (nextInstanceID.empty()) {
    XMP_Uns8 uuid[16];
    CreateUUID(uuid);
    nextInstanceID = "xmp.iid:" + XMP_UpperHex(uuid, sizeof uuid);
  }
  return nextInstanceID;
}

void XMPDocOps::AddEvent(XMP_StringPtr action, const std::string& parameters,
                         const std::string& when) {
  if (docXMP == nullptr) return;
  XMP_OptionBits options = 0;
  XMP_StringPtr ignored = nullptr;
  XMP_StringLen size = 0;
  if (docXMP->GetProperty(kXMP_NS_XMP_MM, kHistory, &ignored, &size, &options) &&
      !(options & kXMP_PropValueIsArray)) {
    docXMP->DeleteProperty(kXMP_NS_XMP_MM, kHistory);
  }
  docXMP->AppendArrayItem(kXMP_NS_XMP_MM, kHistory, kXMP_PropArrayIsOrdered, nullptr,
                          kXMP_PropValueIsStruct);
  auto field = [&](XMP_StringPtr name, const std::string& value) {
    docXMP->SetStructField(kXMP_NS_XMP_MM, kLastEvent, kXMP_NS_XMP_ResourceEvent, name,
                           value.c_str(), 0);
  };
  field("action", action);
  const bool saved = std::string(action) == "saved";
  if (!saved) {
    if (!parameters.empty()) field("parameters", parameters);
    return;
  }
  field("instanceID", nextInstanceID);
  field("when", when);
  if (sSoftwareAgent != nullptr && !sSoftwareAgent->empty())
    field("softwareAgent", *sSoftwareAgent);
  if (!changedPartList.empty()) {
    std::string joined;
    for (const std::string& part : changedPartList) {
      if (!joined.empty()) joined += ';';
      joined += part;
    }
    std::string path;
    XMPUtils::ComposeStructFieldPath(kXMP_NS_XMP_MM, kLastEvent, kXMP_NS_XMP_ResourceEvent,
                                     "changed", &path);
    docXMP->SetProperty(kXMP_NS_XMP_MM, path.c_str(), joined.c_str(), 0);
  }
}

void XMPDocOps::OpenXMP(XMPMeta* xmpObj, XMP_StringPtr mimeTypeIn, XMP_StringPtr filePathIn) {
  AttachMeta(xmpObj);
  const std::string newMime = mimeTypeIn != nullptr ? mimeTypeIn : "";
  mimeType = newMime;
  filePath = filePathIn != nullptr ? filePathIn : "";
  if (newMime.empty()) return;
  XMP_StringPtr format = nullptr;
  XMP_StringLen size = 0;
  if (!docXMP->GetProperty(kXMP_NS_DC, "format", &format, &size, nullptr)) return;
  const std::string oldFormat(format, size);
  if (oldFormat == newMime) return;
  changedParts |= kPartFormat;
  isDerived = true;
  isDirty = true;
  AddEvent("converted", "from " + oldFormat + " to " + newMime);
}

void XMPDocOps::NoteChange(XMP_StringPtr partPath) {
  if (docXMP == nullptr) XMP_Throw("Must call NewXMP or OpenXMP first", kXMPErr_BadObject);
  nextInstanceID.clear();
  const std::string part = partPath != nullptr ? partPath : "";
  if (part == "/") {
    changedPartList.assign(1, "/");
    changedParts |= kPartContent | kPartMetadata;
    contentChanged = true;
    isDirty = true;
    return;
  }
  // Other parts: keep the list free of parts that another noted part
  // contains, so that the "changed" text names each change once.
  auto contains = [](const std::string& outer, const std::string& inner) {
    return outer == "/" || inner == outer ||
           (inner.compare(0, outer.size(), outer) == 0 && inner.size() > outer.size() &&
            inner[outer.size()] == '/');
  };
  for (const std::string& noted : changedPartList) {
    if (contains(noted, part)) {
      isDirty = true;
      return;
    }
  }
  std::erase_if(changedPartList, [&](const std::string& noted) { return contains(part, noted); });
  changedPartList.push_back(part);
  const bool metadataOnly = part == "/metadata" || part.compare(0, 10, "/metadata/") == 0;
  changedParts |= metadataOnly ? kPartMetadata : kPartContent;
  if (!metadataOnly) contentChanged = true;
  isDirty = true;
}

void XMPDocOps::PrepareForSave(XMP_StringPtr mimeTypeIn, XMP_StringPtr filePathIn) {
  if (docXMP == nullptr) XMP_Throw("Must call NewXMP or OpenXMP first", kXMPErr_BadObject);
  const std::string newMime = mimeTypeIn != nullptr ? mimeTypeIn : "";
  const std::string newPath = filePathIn != nullptr ? filePathIn : "";

  const bool formatChanged = !newMime.empty() && !mimeType.empty() && newMime != mimeType;
  const bool locationChanged = !newPath.empty() && !filePath.empty() && newPath != filePath;
  if (formatChanged || locationChanged) {
    std::string parameters;
    if (formatChanged) parameters = "converted from " + mimeType + " to " + newMime;
    if (formatChanged && locationChanged) parameters += ", ";
    if (locationChanged) parameters += "saved to new location";
    AddEvent("derived", parameters);
    isDirty = true;
    isDerived = true;
  }
  if (!newMime.empty()) mimeType = newMime;
  if (!newPath.empty()) filePath = newPath;
  if (isDerived) isDirty = true;
  if (!isDirty) return;

  XMPMeta& xmp = *docXMP;
  if (!newMime.empty()) xmp.SetProperty(kXMP_NS_DC, "format", newMime.c_str(), kXMP_DeleteExisting);
  XMP_DateTime now;
  XMPUtils::CurrentDateTime(&now);
  std::string when;
  XMPUtils::ConvertFromDate(now, &when);
  xmp.SetProperty(kXMP_NS_XMP, "MetadataDate", when.c_str(), kXMP_DeleteExisting);
  if (contentChanged) xmp.SetProperty(kXMP_NS_XMP, "ModifyDate", when.c_str(), kXMP_DeleteExisting);

  std::string documentID;
  bool haveDocumentID = ReadMM(xmp, "DocumentID", &documentID);
  bool haveOriginal = Exists(xmp, "OriginalDocumentID");
  std::string instanceID;
  if (!haveDocumentID && ReadMM(xmp, "InstanceID", &instanceID)) {
    documentID = XMP_DocumentIDForm(instanceID);
    ReplaceMM(&xmp, "DocumentID", documentID);
    haveDocumentID = true;
  }
  if (!haveOriginal && haveDocumentID) {
    ReplaceMM(&xmp, "OriginalDocumentID", documentID);
    haveOriginal = true;
  }
  if (isDerived) {
    xmp.SetProperty(kXMP_NS_XMP_MM, "DerivedFrom", nullptr,
                    kXMP_PropValueIsStruct | kXMP_DeleteExisting);
    static const XMP_StringPtr kRefFields[][2] = {{"InstanceID", "instanceID"},
                                                  {"DocumentID", "documentID"},
                                                  {"OriginalDocumentID", "originalDocumentID"},
                                                  {"VersionID", "versionID"},
                                                  {"RenditionClass", "renditionClass"},
                                                  {"RenditionParams", "renditionParams"},
                                                  {"Manager", "manager"},
                                                  {"ManagerVariant", "managerVariant"},
                                                  {"ManageTo", "manageTo"},
                                                  {"ManageUI", "manageUI"}};
    for (const auto& f : kRefFields) {
      std::string value;
      if (!ReadMM(xmp, f[0], &value)) continue;
      xmp.SetStructField(kXMP_NS_XMP_MM, "DerivedFrom", kXMP_NS_XMP_ResourceRef, f[1],
                         value.c_str(), kXMP_DeleteExisting);
    }
    documentID = XMP_DocumentIDForm(NextInstanceID());
    ReplaceMM(&xmp, "DocumentID", documentID);
    haveDocumentID = true;
  }
  ReplaceMM(&xmp, "InstanceID", NextInstanceID());
  if (!haveDocumentID) ReplaceMM(&xmp, "DocumentID", XMP_DocumentIDForm(nextInstanceID));
  if (!haveOriginal) ReplaceMM(&xmp, "OriginalDocumentID", XMP_DocumentIDForm(nextInstanceID));

  AddEvent("saved", std::string(), when);

  nextInstanceID.clear();
  changedPartList.clear();
  changedParts = 0;
  contentChanged = false;
  isDerived = false;
  isDirty = false;
}
