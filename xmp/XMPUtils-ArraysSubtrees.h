// Utilities that work on whole trees or whole arrays: merging one object
// into another, removing schemas, copying a subtree between objects, and
// turning the dc:creator array into one text and back.
#pragma once

#include <string>

#include "xmp/TXMPMeta.hpp"
#include "xmp/XMPMeta.h"
#include "xmp/XMP_Const.h"

class XMPTreeUtils {
 public:
  // Option bits of AppendProperties.
  static constexpr XMP_OptionBits kAppendAllProperties = 1;
  static constexpr XMP_OptionBits kAppendReplaceOldValues = 2;

  // The toolkit-side operations; callers hold the objects' locks.

  // Copies every property of source into dest, replacing existing values.
  // Source and destination must be different objects (4).
  static void AppendProperties(const XMPMeta& source, XMPMeta* dest, XMP_OptionBits options);
  // Removes every property of one schema, or of all schemas for an empty URI.
  static void RemoveProperties(XMPMeta* xmpObj, XMP_StringPtr schemaNS);
  // Copies the exif property rootName with everything below it.
  static void DuplicateSubtree(const XMPMeta& source, XMPMeta* dest, XMP_StringPtr rootName);
  // The dc:creator items as one text, "; " between them.
  static void CatenateArrayItems(const XMPMeta& xmpObj, std::string* catedStr);
  // Splits text into dc:creator items, reusing item nodes of equal value.
  static void SeparateArrayItems(XMPMeta* xmpObj, XMP_StringPtr catedStr);

  // Merges one source property into destParent (the shared step with the
  // JPEG merge). Empty source values change nothing.
  static void MergeProperty(const XMP_Node* sourceNode, XMP_Node* destParent);

  // ---- Client entries: take the objects' locks and raise XMP_Error ----

  template <class S>
  static void AppendProperties(const TXMPMeta<S>& source, TXMPMeta<S>* dest,
                               XMP_OptionBits options) {
    XMPMeta* src = Checked(source.GetInternalRef());
    XMPMeta* dst = CheckedOutput(dest);
    XMP_LockGuard g1, g2;
    XMP_AcquirePair(g1, src->lock, kXMP_ReadLock, g2, dst->lock, kXMP_WriteLock);
    AppendProperties(*src, dst, options);
  }
  template <class S>
  static void RemoveProperties(TXMPMeta<S>* xmpObj, XMP_StringPtr schemaNS) {
    XMPMeta* obj = CheckedOutput(xmpObj);
    XMP_LockGuard g(obj->lock, kXMP_WriteLock);
    RemoveProperties(obj, schemaNS == nullptr ? "" : schemaNS);
  }
  template <class S>
  static void DuplicateSubtree(const TXMPMeta<S>& source, TXMPMeta<S>* dest,
                               XMP_StringPtr rootName) {
    XMPMeta* src = Checked(source.GetInternalRef());
    XMPMeta* dst = CheckedOutput(dest);
    if (rootName == nullptr || *rootName == 0)
      throw XMP_Error(kXMPErr_BadXPath, "Empty source root name");
    XMP_LockGuard g1, g2;
    XMP_AcquirePair(g1, src->lock, kXMP_ReadLock, g2, dst->lock, kXMP_WriteLock);
    DuplicateSubtree(*src, dst, rootName);
  }
  template <class S>
  static void CatenateArrayItems(const TXMPMeta<S>& xmpObj, S* catedStr) {
    XMPMeta* obj = Checked(xmpObj.GetInternalRef());
    if (catedStr == nullptr) throw XMP_Error(kXMPErr_BadParam, "Null output string");
    std::string text;
    {
      XMP_LockGuard g(obj->lock, kXMP_ReadLock);
      CatenateArrayItems(*obj, &text);
    }
    catedStr->assign(text.data(), text.size());
  }
  template <class S>
  static void SeparateArrayItems(TXMPMeta<S>* xmpObj, XMP_StringPtr catedStr) {
    XMPMeta* obj = CheckedOutput(xmpObj);
    if (catedStr == nullptr) throw XMP_Error(kXMPErr_BadParam, "Null input string");
    XMP_LockGuard g(obj->lock, kXMP_WriteLock);
    SeparateArrayItems(obj, catedStr);
  }

 private:
  // A client object without a toolkit object (moved from) fails as the
  // wrappers' own check does.
  static XMPMeta* Checked(XMPMeta* obj) {
    if (obj == nullptr) throw XMP_Error(kXMPErr_BadParam, "Output XMP pointer is null");
    return obj;
  }
  template <class S>
  static XMPMeta* CheckedOutput(TXMPMeta<S>* client) {
    if (client == nullptr) throw XMP_Error(kXMPErr_BadParam, "Null output SXMPMeta pointer");
    return Checked(client->GetInternalRef());
  }
};
