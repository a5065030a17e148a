// Shared by the toolkit's tests: a fixture that holds the toolkit started for
// one test, and a check for the id and text of a raised XMP_Error.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMP_Error.h"

class XMPToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(XMP_InitializeToolkit()); }
  void TearDown() override { XMP_TerminateToolkit(); }
};

// Runs body and reports whether it raised XMP_Error with this id and text.
template <class Body>
::testing::AssertionResult RaisesXMPError(Body&& body, XMP_Int32 id, const char* message) {
  try {
    body();
  } catch (const XMP_Error& e) {
    const char* text = e.GetErrMsg() ? e.GetErrMsg() : "";
    if (e.GetID() == id && std::strcmp(text, message) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised " << e.GetID() << " \"" << text << "\", expected " << id << " \""
                                         << message << "\"";
  }
  return ::testing::AssertionFailure() << "nothing raised, expected " << id << " \"" << message << "\"";
}
