// The toolkit-side document-operations object: keeps one document's XMP in
// step with what happens to the document (format conversions on opening;
// dates, identifiers, derivation and history on saving).
#pragma once

#include <string>
#include <vector>

#include "xmp/XMP_Const.h"
#include "xmp/XMP_RWLock.h"

class XMPMeta;

class XMPDocOps {
 public:
  XMPDocOps() = default;
  virtual ~XMPDocOps();
  XMPDocOps(const XMPDocOps&) = delete;
  XMPDocOps& operator=(const XMPDocOps&) = delete;

  // Creates the process-wide software-agent text; called by toolkit start-up.
  static bool Initialize();
  static void Terminate() noexcept;
  // The text "saved" events carry as their software agent.
  static void SetSoftwareAgent(XMP_StringPtr text);

  // Each operation runs with this object and its metadata object locked
  // exclusively by the caller. OpenXMP takes one reference to xmpObj.
  void OpenXMP(XMPMeta* xmpObj, XMP_StringPtr mimeType, XMP_StringPtr filePath);
  void NoteChange(XMP_StringPtr partPath);
  void PrepareForSave(XMP_StringPtr mimeType, XMP_StringPtr filePath);

  // The attached object, or null before the first open.
  XMPMeta* Meta() const { return docXMP; }

  // changedParts bits.
  static constexpr XMP_OptionBits kPartContent = 0x08;
  static constexpr XMP_OptionBits kPartMetadata = 0x10;
  static constexpr XMP_OptionBits kPartFormat = 0x20;

  XMP_Int32 refCount = 0;
  XMP_RWLock lock;

 private:
  void AttachMeta(XMPMeta* xmpObj);
  void AddEvent(XMP_StringPtr action, const std::string& parameters,
                const std::string& when = std::string());
  const std::string& NextInstanceID();

  XMPMeta* docXMP = nullptr;
  bool isDirty = false;
  bool isDerived = false;
  bool contentChanged = false;
  XMP_OptionBits changedParts = 0;
  std::string mimeType;
  std::string filePath;
  std::string nextInstanceID;
  std::vector<std::string> changedPartList;
};

// The document-identifier form of an instance identifier: "xmp.iid:" becomes
// "xmp.did:", anything else is used unchanged.
std::string XMP_DocumentIDForm(const std::string& instanceID);
