// A file handler's update of bytes written by others: it chooses between the
// packet's old place, found in the file, and a rewrite; either way a change
// made before it must read back. Anything else aborts the fuzz run.
#pragma once

#include <cstdlib>
#include <string>

#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"

template <class Handler>
void UpdateAndReread(const std::string& input) {
  XMPMemoryStream stream(input);
  XMPFiles files;
  files.stream = &stream;
  files.openFlags = kXMPFiles_OpenForUpdate;
  Handler handler(&files);
  try {
    handler.CacheFileData();
    handler.ProcessXMP();
    handler.xmpObj.SetProperty(kXMP_NS_XMP, "Label", "updated");
    handler.UpdateFile(false);
  } catch (const XMP_Error&) {
    return;
  }
  // An empty file is left empty.
  if (stream.Bytes().empty()) return;
  XMPMemoryStream again(stream.Bytes());
  XMPFiles rereading;
  rereading.stream = &again;
  Handler reread(&rereading);
  std::string label;
  try {
    reread.CacheFileData();
    reread.ProcessXMP();
    reread.xmpObj.GetProperty(kXMP_NS_XMP, "Label", &label);
  } catch (const XMP_Error&) {
    std::abort();
  }
  if (label != "updated") std::abort();
}
