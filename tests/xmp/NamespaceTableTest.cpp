#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "XMPTestSupport.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

// The string is built from pointer and length, so it doesn't rely on a terminator. The prefix
// comes back with its colon, as in "dc:".
std::string PrefixOf(XMP_StringPtr uri) {
  XMP_StringPtr prefix = nullptr;
  XMP_StringLen len = 0;
  if (!sNamespaceTable->PrefixOf(uri, &prefix, &len)) return "<none>";
  return std::string(prefix, len);
}

// The prefix may be passed with or without its colon; the tests use both forms.
std::string URIOf(XMP_StringPtr prefix) {
  XMP_StringPtr uri = nullptr;
  XMP_StringLen len = 0;
  if (!sNamespaceTable->URIOf(prefix, &uri, &len)) return "<none>";
  return std::string(uri, len);
}

using NamespaceTable = XMPToolkitTest;

TEST_F(NamespaceTable, StandardNamespacesAreRegisteredAtStartUp) {
  EXPECT_EQ(PrefixOf("http://purl.org/dc/elements/1.1/"), "dc:");
  EXPECT_EQ(PrefixOf("http://ns.kelbo.com/xap/1.0/"), "xmp:");
  EXPECT_EQ(PrefixOf("http://ns.kelbo.com/exif/1.0/aux/"), "aux:");
  EXPECT_EQ(PrefixOf("kelbo:ns:meta/"), "x:");
  EXPECT_EQ(URIOf("iX"), "http://ns.kelbo.com/iX/1.0/");
  EXPECT_EQ(URIOf("rdf:"), kXMP_NS_RDF);
  EXPECT_EQ(URIOf("stEvt"), "http://ns.kelbo.com/xap/1.0/sType/ResourceEvent#");
  // The camera-profile schema is registered by its users, not at start-up.
  EXPECT_EQ(PrefixOf(kXMP_NS_CameraProfile), "<none>");
}

TEST_F(NamespaceTable, TakenPrefixGetsNumberedSuffix) {
  XMP_StringPtr prefix = nullptr;
  XMP_StringLen len = 0;
  // False doesn't mean that registration failed: the URI is now known, but under another prefix
  // than the suggested one. The outputs hold the prefix really in use.
  EXPECT_FALSE(sNamespaceTable->Register("urn:test:first", "xmp", &prefix, &len));
  EXPECT_EQ(std::string(prefix, len), "xmp_1_:");
  EXPECT_FALSE(sNamespaceTable->Register("urn:test:second", "xmp:", &prefix, &len));
  EXPECT_EQ(std::string(prefix, len), "xmp_2_:");
  EXPECT_EQ(URIOf("xmp_2_"), "urn:test:second");

  // The earlier prefix of a registered URI wins over any suggestion.
  EXPECT_TRUE(sNamespaceTable->Register(kXMP_NS_DC, "dc", &prefix, &len));
  EXPECT_TRUE(sNamespaceTable->Register(kXMP_NS_DC, "dc:", &prefix, &len));
  // The refused suggestion isn't kept as an alias either, so "other" stays unknown.
  EXPECT_FALSE(sNamespaceTable->Register(kXMP_NS_DC, "other", &prefix, &len));
  EXPECT_EQ(std::string(prefix, len), "dc:");
  EXPECT_EQ(URIOf("other"), "<none>");
}

TEST_F(NamespaceTable, SuggestedPrefixMustBeAnXMLName) {
  const struct {
    const char* prefix;
    const char* message;
  } bad[] = {
      {"2ns", "Bad XML name"},       {"my ns", "Bad XML name"}, {":", "Empty XML name"},
      {"a:b", "Bad XML name"},       {"\xC3", "Bad XML name"},  // cut-off UTF-8
      {"\xC2\xB7x", "Bad XML name"},                            // U+00B7 may not start a name
  };
  // Each bad prefix is tried with a new URI and with a known one. A lone ":" counts as empty
  // because the colon isn't part of the name.
  for (const auto& c : bad) {
    EXPECT_TRUE(
        RaisesXMPError([&] { sNamespaceTable->Register("urn:test:bad", c.prefix); }, kXMPErr_BadXPath, c.message))
        << c.prefix;
    // Checked even when the URI is already known.
    EXPECT_TRUE(RaisesXMPError([&] { sNamespaceTable->Register(kXMP_NS_DC, c.prefix); }, kXMPErr_BadXPath, c.message))
        << c.prefix;
  }
  EXPECT_EQ(PrefixOf("urn:test:bad"), "<none>");

  // Digits, hyphens, dots and U+00B7 are refused as a first character at most: here they stand
  // later in the name and are accepted.
  EXPECT_TRUE(sNamespaceTable->Register("urn:test:dotted", "my-ns.b2"));
  EXPECT_TRUE(sNamespaceTable->Register("urn:test:accent", "\xC3\xA9t\xC3\xA9"));  // été
  EXPECT_TRUE(sNamespaceTable->Register("urn:test:middot", "a\xC2\xB7"));
}

TEST_F(NamespaceTable, FailedLookupLeavesOutputsAlone) {
  // Sentinel values, so that any write by a failed lookup shows up below.
  XMP_StringPtr text = "untouched";
  XMP_StringLen len = 99;
  EXPECT_FALSE(sNamespaceTable->PrefixOf("urn:test:nowhere", &text, &len));
  EXPECT_FALSE(sNamespaceTable->URIOf("nowhere", &text, &len));
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(len, 99u);
  EXPECT_TRUE(sNamespaceTable->PrefixOf(kXMP_NS_DC));  // outputs are optional
}

TEST_F(NamespaceTable, ConcurrentRegistrationsGetDistinctPrefixes) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  // Sized before the threads start. Each thread appends to its own inner list only, so the lists
  // need no lock and the table is the only thing contended for.
  std::vector<std::vector<std::string>> prefixes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t, &prefixes] {
      for (int i = 0; i < kEach; ++i) {
        const std::string uri = "urn:test:" + std::to_string(t) + ":" + std::to_string(i);
        XMP_StringPtr prefix = nullptr;
        XMP_StringLen len = 0;
        sNamespaceTable->Register(uri.c_str(), "ns", &prefix, &len);
        prefixes[t].emplace_back(prefix, len);
        // The result is ignored: the lookup is there to mix reads with the registrations of the
        // other threads.
        sNamespaceTable->URIOf(prefixes[t].back().c_str());
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> distinct;
  for (const auto& list : prefixes) distinct.insert(list.begin(), list.end());
  // Two threads given the same prefix would shrink the set below 4 * 50 = 200. One registration
  // gets the plain "ns:" and the other 199 get numbers, which makes "ns_199_:" the highest.
  EXPECT_EQ(distinct.size(), size_t(kThreads * kEach));
  EXPECT_EQ(distinct.count("ns:"), 1u);
  EXPECT_EQ(distinct.count("ns_199_:"), 1u);
}

}  // namespace
