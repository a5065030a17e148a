// Wrappers of the document operations, the JPEG packaging and the global
// text, in the form of the other wrappers: lock, check, call, report.
#pragma once

#include <string>

#include "xmp/WXMP_Common.h"

class XMPDocOps;

void xmpw_new_docops(XMP_CallResult* wResult);
void xmpw_release(XMPDocOps* docOps);
void xmpw_docops_open(XMPDocOps* docOps, XMPMeta* xmpObj, XMP_StringPtr mimeType,
                      XMP_StringPtr filePath, XMP_CallResult* wResult);
void xmpw_docops_note_change(XMPDocOps* docOps, XMP_StringPtr partPath, XMP_CallResult* wResult);
void xmpw_docops_prepare_for_save(XMPDocOps* docOps, XMP_StringPtr mimeType, XMP_StringPtr filePath,
                                  XMP_CallResult* wResult);

void xmpw_set_global_text(XMP_StringPtr text, XMP_CallResult* wResult);

void xmpw_package_for_jpeg(XMPMeta* xmpObj, std::string* standardXMP, std::string* extendedXMP,
                           std::string* extendedDigest, XMP_CallResult* wResult);
void xmpw_merge_from_jpeg(XMPMeta* fullXMP, XMPMeta* extendedXMP, XMP_CallResult* wResult);
