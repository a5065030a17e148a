// Format checks of the layered-image and TIFF handlers, and their
// constructors.
#pragma once

#include "xmp/XMPFiles.h"

bool CheckGVDFormat(XMP_FileFormat format, XMP_StringPtr filePath, XMPStream* stream,
                    XMPFiles* owner);
bool CheckTIFFFormat(XMP_FileFormat format, XMP_StringPtr filePath, XMPStream* stream,
                     XMPFiles* owner);

XMPFileHandler* CreateGVDHandler(XMPFiles* owner);
XMPFileHandler* CreateTIFFHandler(XMPFiles* owner);
