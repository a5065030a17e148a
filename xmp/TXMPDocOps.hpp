// The client class of document operations: keeps a document's identifiers,
// dates and history in its XMP as the document is opened, changed and saved.
#pragma once

#include <utility>

#include "xmp/TXMPMeta.hpp"
#include "xmp/WXMPDocOps.h"

template <class tStringObj>
class TXMPDocOps {
 public:
  TXMPDocOps() {
    XMP_CallResult r;
    xmpw_new_docops(&r);
    xmp_client::CheckResult(r);
    docOpsRef = static_cast<XMPDocOps*>(const_cast<void*>(r.objectResult));
  }
  TXMPDocOps(const TXMPDocOps&) = delete;
  TXMPDocOps& operator=(const TXMPDocOps&) = delete;
  TXMPDocOps(TXMPDocOps&& other) noexcept : docOpsRef(std::exchange(other.docOpsRef, nullptr)) {}
  TXMPDocOps& operator=(TXMPDocOps&& other) noexcept {
    if (this != &other) {
      xmpw_release(docOpsRef);
      docOpsRef = std::exchange(other.docOpsRef, nullptr);
    }
    return *this;
  }
  virtual ~TXMPDocOps() { xmpw_release(docOpsRef); }

  // Attaches the metadata object (one reference is held) and records a
  // format conversion when its dc:format differs from mimeType.
  void OpenXMP(const TXMPMeta<tStringObj>* xmpObj, XMP_StringPtr mimeType,
               XMP_StringPtr filePath = "") {
    Call([&](XMP_CallResult* r) {
      xmpw_docops_open(docOpsRef, xmpObj == nullptr ? nullptr : xmpObj->GetInternalRef(), mimeType,
                       filePath, r);
    });
  }

  void NoteChange(XMP_StringPtr partPath) {
    Call([&](XMP_CallResult* r) { xmpw_docops_note_change(docOpsRef, partPath, r); });
  }

  void PrepareForSave(XMP_StringPtr mimeType = "", XMP_StringPtr filePath = "") {
    Call(
        [&](XMP_CallResult* r) { xmpw_docops_prepare_for_save(docOpsRef, mimeType, filePath, r); });
  }

 private:
  template <class F>
  static void Call(F&& call) {
    XMP_CallResult r;
    call(&r);
    xmp_client::CheckResult(r);
  }

  XMPDocOps* docOpsRef = nullptr;
};
