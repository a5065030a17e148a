/*
 * Checks that both ways of raising XMP_Error, a direct throw and a failed condition, reach the
 * catch block with the expected id and text.
 */
#include <gtest/gtest.h>

#include <string>

#include "xmp/XMP_Error.h"

namespace {

const char kLiteral[] = "Some failure";

TEST(XMPError, CarriesIdAndTheLiteralItself) {
  try {
    XMP_Throw(kLiteral, kXMPErr_BadParam);
    FAIL() << "nothing raised";
  } catch (const XMP_Error& e) {
    EXPECT_EQ(e.GetID(), kXMPErr_BadParam);
    // The receiver gets the toolkit's own text, not a copy it would have to free.
    EXPECT_EQ(e.GetErrMsg(), kLiteral);
  }
}

TEST(XMPError, EnforceNamesConditionFileAndLine) {
  try {
    int answer = 41;
    XMP_Enforce(answer == 42);
    FAIL() << "nothing raised";
  } catch (const XMP_Error& e) {
    EXPECT_EQ(e.GetID(), kXMPErr_EnforceFailure);
    const std::string text = e.GetErrMsg();
    // A match at position 0 makes this a prefix test, so the condition must be quoted exactly as
    // written.
    EXPECT_EQ(text.rfind("XMP_Enforce failed: answer == 42 in ", 0), 0u) << text;
    EXPECT_NE(text.find("XMPErrorTest.cpp at line "), std::string::npos) << text;
  }
}

}  // namespace
