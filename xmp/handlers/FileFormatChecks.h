// Format checks of the layered-image and TIFF handlers, and their
// constructors while those handlers are not part of the library yet.
#pragma once

#include "xmp/XMPFiles.h"

bool CheckGVDFormat(XMP_FileFormat format, XMP_StringPtr filePath, XMPStream* stream, XMPFiles* owner);
bool CheckTIFFFormat(XMP_FileFormat format, XMP_StringPtr filePath, XMPStream* stream,
                     XMPFiles* owner);

// Raise 8 (unimplemented): nothing in the program opens a file through the
// library, and these two handlers have not been built.
XMPFileHandler* CreateGVDHandler(XMPFiles* owner);
XMPFileHandler* CreateTIFFHandler(XMPFiles* owner);
