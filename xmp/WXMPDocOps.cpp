/*
 * Runs the document operations and the JPEG packaging inside xmpw_call, so that exceptions end up
 * in the result record. Operations on an existing document go through DocOpsCall, which locks the
 * document and passes its body an empty second guard for the metadata object. The JPEG functions
 * lock metadata objects directly.
 */
#include "xmp/WXMPDocOps.h"

#include "xmp/XMPDocOps.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPMeta-JPEG.h"
#include "xmp/XMP_Error.h"

namespace {

// The document object first, then its metadata object: the one order every
// document operation uses, so two of them cannot wait on each other.
template <class Body>
void DocOpsCall(XMP_CallResult* r, XMPDocOps* docOps, Body&& body) noexcept {
  xmpw_call(r, [&] {
    if (docOps == nullptr) XMP_Throw("Output XMP pointer is null", kXMPErr_BadParam);
    XMP_LockGuard docGuard(docOps->lock, kXMP_WriteLock);
    // Left empty because only the body knows which metadata object is involved. Being declared
    // second, it is destroyed first, so the metadata lock is released before the document's.
    XMP_LockGuard metaGuard;
    body(docGuard, metaGuard);
  });
}

}  // namespace

void xmpw_new_docops(XMP_CallResult* wResult) {
  xmpw_call(wResult, [&] {
    auto* docOps = new XMPDocOps;
    // This one reference belongs to the caller, who gives it up through xmpw_release.
    docOps->refCount = 1;
    wResult->objectResult = docOps;
  });
}

void xmpw_docops_open(XMPDocOps* docOps, XMPMeta* xmpObj, XMP_StringPtr mimeType,
                      XMP_StringPtr filePath, XMP_CallResult* wResult) {
  DocOpsCall(wResult, docOps, [&](XMP_LockGuard&, XMP_LockGuard& metaGuard) {
    if (xmpObj == nullptr) XMP_Throw("Must pass SXMPMeta pointer", kXMPErr_BadParam);
    metaGuard.Acquire(xmpObj->lock, kXMP_WriteLock);
    docOps->OpenXMP(xmpObj, mimeType, filePath);
  });
}

void xmpw_docops_note_change(XMPDocOps* docOps, XMP_StringPtr partPath, XMP_CallResult* wResult) {
  DocOpsCall(wResult, docOps, [&](XMP_LockGuard&, XMP_LockGuard& metaGuard) {
    if (partPath == nullptr) XMP_Throw("Null parts pointer", kXMPErr_BadParam);
    // Meta() is read while the document lock is held, so the pointer cannot be exchanged by
    // another document operation between the test and the lock. With no metadata object, the call
    // goes on under the document lock alone.
    if (docOps->Meta() != nullptr) metaGuard.Acquire(docOps->Meta()->lock, kXMP_WriteLock);
    docOps->NoteChange(partPath);
  });
}

void xmpw_docops_prepare_for_save(XMPDocOps* docOps, XMP_StringPtr mimeType, XMP_StringPtr filePath,
                                  XMP_CallResult* wResult) {
  DocOpsCall(wResult, docOps, [&](XMP_LockGuard&, XMP_LockGuard& metaGuard) {
    if (docOps->Meta() != nullptr) metaGuard.Acquire(docOps->Meta()->lock, kXMP_WriteLock);
    docOps->PrepareForSave(mimeType != nullptr ? mimeType : "",
                           filePath != nullptr ? filePath : "");
  });
}

void xmpw_set_global_text(XMP_StringPtr text, XMP_CallResult* wResult) {
  xmpw_call(wResult, [&] { XMPDocOps::SetSoftwareAgent(text); });
}

void xmpw_package_for_jpeg(XMPMeta* xmpObj, std::string* standardXMP, std::string* extendedXMP,
                           std::string* extendedDigest, XMP_CallResult* wResult) {
  xmpw_call(wResult, [&] {
    if (xmpObj == nullptr) XMP_Throw("Output XMP pointer is null", kXMPErr_BadParam);
    // Filled first and swapped out after the lock is released, so the caller's strings stay
    // unchanged if packaging throws. A null output pointer means that part is not wanted.
    std::string standard, extended, digest;
    {
      // Shared: the packaging only reads the object. It serialises private
      // copies, never the object itself (see XMPMeta-JPEG.h).
      XMP_LockGuard guard(xmpObj->lock, kXMP_ReadLock);
      XMPJPEGPackaging::PackageForJPEG(*xmpObj, &standard, &extended, &digest);
    }
    if (standardXMP != nullptr) standardXMP->swap(standard);
    if (extendedXMP != nullptr) extendedXMP->swap(extended);
    if (extendedDigest != nullptr) extendedDigest->swap(digest);
  });
}

void xmpw_merge_from_jpeg(XMPMeta* fullXMP, XMPMeta* extendedXMP, XMP_CallResult* wResult) {
  xmpw_call(wResult, [&] {
    if (fullXMP == nullptr || extendedXMP == nullptr) {
      XMP_Throw("Output XMP pointer is null", kXMPErr_BadParam);
    }
    // With one object in both places, the calls below would ask for its lock twice, once to write
    // and once to read.
    if (fullXMP == extendedXMP) XMP_Throw("Full and extended XMP pointers match", kXMPErr_BadParam);
    XMP_LockGuard fullGuard, extendedGuard;
    XMP_AcquirePair(fullGuard, fullXMP->lock, kXMP_WriteLock, extendedGuard, extendedXMP->lock,
                    kXMP_ReadLock);
    XMPJPEGPackaging::MergeFromJPEG(fullXMP, *extendedXMP);
  });
}
