// The client classes: argument checks, every failure arriving as XMP_Error,
// reference counting, start-up counting, and the object round trip the
// lens-profile files rely on.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/WXMP_Common.h"
#include "xmp/XMP.hpp"

namespace {

// Exercises the XMP client classes from argument checks up to a full write and parse of a
// camera-profile packet. The fixture holds one toolkit start for the length of each test, and the
// start-up test counts from there. Failures are checked by error code together with message text,
// first on the client's calls and then on the call wrapper and result check that carry an
// exception across as plain data. The last two tests share one object between threads and compare
// serialised text byte for byte.
const char* kCameraNS = kXMP_NS_CameraProfile;

class ClientInterfaceTest : public ::testing::Test {
 protected:
  // Paired with Terminate below; a test that starts the toolkit again must also end it, or the
  // count carries over into the next test.
  void SetUp() override { ASSERT_TRUE(SXMPMeta::Initialize()); }
  void TearDown() override { SXMPMeta::Terminate(); }
};

TEST_F(ClientInterfaceTest, ArgumentChecks) {
  SXMPMeta meta;
  // A marker: it must still be there after the lookup of a missing property, which returns false
  // instead of raising an error and leaves the output alone.
  std::string v = "unchanged";
  EXPECT_TRUE(RaisesXMPError([&] { meta.GetProperty("", "x", &v); }, kXMPErr_BadSchema, "Empty schema namespace URI"));
  EXPECT_TRUE(
      RaisesXMPError([&] { meta.GetProperty(nullptr, "x", &v); }, kXMPErr_BadSchema, "Empty schema namespace URI"));
  EXPECT_TRUE(RaisesXMPError([&] { meta.GetProperty(kXMP_NS_DC, "", &v); }, kXMPErr_BadXPath, "Empty property name"));
  EXPECT_TRUE(RaisesXMPError([&] { meta.CountArrayItems(kXMP_NS_DC, ""); }, kXMPErr_BadXPath, "Empty array name"));
  EXPECT_TRUE(RaisesXMPError([&] { meta.SetStructField(kXMP_NS_DC, "s", "", "f", "v"); }, kXMPErr_BadSchema,
                             "Empty field namespace URI"));
  EXPECT_TRUE(RaisesXMPError([&] { meta.GetStructField(kXMP_NS_DC, "", kXMP_NS_DC, "f", &v); }, kXMPErr_BadXPath,
                             "Empty struct name"));
  EXPECT_TRUE(RaisesXMPError([&] { SXMPMeta::RegisterNamespace("", "p"); }, kXMPErr_BadSchema, "Empty namespace URI"));
  EXPECT_TRUE(RaisesXMPError([&] { SXMPMeta::ConvertToInt(""); }, kXMPErr_BadParam, "Empty string value"));
  EXPECT_TRUE(RaisesXMPError([&] { SXMPMeta::ConvertToDate("2009", nullptr); }, kXMPErr_BadParam, "Null output date"));
  EXPECT_FALSE(meta.GetProperty(kXMP_NS_DC, "missing", &v));
  EXPECT_EQ(v, "unchanged");
  // Starts as true so that a stray write of the default false would show.
  bool b = true;
  EXPECT_FALSE(meta.GetProperty_Bool(kXMP_NS_DC, "missing", &b));
  EXPECT_TRUE(b);
}

TEST_F(ClientInterfaceTest, EveryFailureBecomesAnXMPError) {
  XMP_CallResult r;
  // The wrapper lets no exception out; it turns each into fields of r. An XMP_Error keeps its own
  // code and text, a standard exception keeps its what() text under a general code, and a thrown
  // int gets a fixed text.
  xmpw_call(&r, [] { XMP_Throw("Array index out of bounds", kXMPErr_BadIndex); });
  EXPECT_EQ(r.valueResult, kXMPErr_BadIndex);
  EXPECT_STREQ(r.message, "Array index out of bounds");
  EXPECT_STREQ(static_cast<const char*>(r.objectResult), "XMP");

  xmpw_call(&r, [] { throw std::runtime_error("disk on fire"); });
  EXPECT_EQ(r.valueResult, kXMPErr_StdException);
  EXPECT_STREQ(r.message, "disk on fire");

  xmpw_call(&r, [] { throw 42; });
  EXPECT_EQ(r.valueResult, kXMPErr_UnknownException);
  EXPECT_STREQ(r.message, "Caught unknown exception");

  xmpw_call(&r, [] {});
  // r still held the text of the previous failure, so this shows that a successful call clears it.
  // A null message is what marks success.
  EXPECT_EQ(r.message, nullptr);

  // And the client turns a failed result into the same XMP_Error.
  EXPECT_TRUE(RaisesXMPError(
      [] {
        // The message is empty but not null, so it still counts as a failure and raises code 13.
        xmp_client::CheckResult(XMP_CallResult{"", nullptr, 13});
      },
      kXMPErr_StdException, ""));
}

TEST_F(ClientInterfaceTest, StartUpIsCounted) {
  EXPECT_TRUE(RaisesXMPError([] { SXMPMeta::Initialize([](std::size_t) -> void* { return nullptr; }, nullptr); },
                             kXMPErr_BadParam,
                             "The allocate/delete functions must be provided together or not at all"));
  // Still 1, from SetUp: the refused call, an allocator without its delete function, was not
  // counted.
  EXPECT_EQ(XMP_ToolkitInitCount(), 1);
  EXPECT_TRUE(SXMPMeta::Initialize());
  EXPECT_EQ(XMP_ToolkitInitCount(), 2);
  SXMPMeta::Terminate();
  EXPECT_EQ(XMP_ToolkitInitCount(), 1);
}

TEST_F(ClientInterfaceTest, ParsingConstructorAndClone) {
  // The 10 is the exact length of the text, so the error comes from the unclosed b element and not
  // from a cut-off buffer.
  EXPECT_TRUE(RaisesXMPError([] { SXMPMeta bad("<a><b></a>", 10); }, kXMPErr_BadXML, "XML parsing failure"));
  SXMPMeta meta;
  meta.SetProperty(kXMP_NS_DC, "format", "f");
  meta.SetProperty(kXMP_NS_DC, "source", "");
  SXMPMeta copy = meta.Clone();
  // Deleting from the original after cloning shows that the copy has its own tree.
  meta.DeleteProperty(kXMP_NS_DC, "format");
  EXPECT_TRUE(copy.DoesPropertyExist(kXMP_NS_DC, "format"));
  EXPECT_TRUE(copy.DoesPropertyExist(kXMP_NS_DC, "source"));  // empty values are cloned too

  SXMPMeta moved(std::move(copy));
  EXPECT_TRUE(moved.DoesPropertyExist(kXMP_NS_DC, "format"));
  // The move left copy without an object, so using it raises an error rather than reaching through
  // a null pointer.
  EXPECT_TRUE(RaisesXMPError([&] { copy.DoesPropertyExist(kXMP_NS_DC, "format"); }, kXMPErr_BadParam,
                             "Output XMP pointer is null"));
}

// Readers, writers, serialisations and iterators on one object from several
// threads: each call holds the object's lock, so nothing tears.
TEST_F(ClientInterfaceTest, ConcurrentCallsOnOneObject) {
  SXMPMeta meta;
  // Set before the threads start and not changed by them, so every snapshot they take must contain
  // it.
  meta.SetLocalizedText(kXMP_NS_DC, "title", "x-default", "start");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      meta.SetProperty_Int(kXMP_NS_XMP, "Rating", i);
      meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "k");
      // The array is dropped at i = 0, 20, 40 and so on, so it grows to at most 20 items and the
      // other threads see it both appear and vanish.
      if (i % 20 == 0) meta.DeleteProperty(kXMP_NS_DC, "subject");
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 100; ++i) {
      std::string packet;
      meta.SerializeToBuffer(&packet);
      // A torn packet would either lack the title or fail to parse; the resulting exception would
      // leave the thread function and end the program.
      SXMPMeta back(packet.data(), static_cast<XMP_StringLen>(packet.size()));
      if (!back.DoesPropertyExist(kXMP_NS_DC, "title")) ++failures;
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 100; ++i) {
      SXMPIterator iter(meta);
      std::string ns, path;
      // The body is empty because the walk itself is the test: it has to reach its end while
      // another thread adds and deletes nodes.
      while (iter.Next(&ns, &path)) {
      }
      std::string v;
      if (!meta.GetLocalizedText(kXMP_NS_DC, "title", "", &v) || v != "start") ++failures;
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

// A lens-profile style object built through the client serialises in the
// fixed layout and parses back to an equal object.
TEST_F(ClientInterfaceTest, ProfilePacketRoundTrip) {
  std::string prefix;
  SXMPMeta::RegisterNamespace(kCameraNS, "stCamera", &prefix);
  // The returned prefix includes the colon. Later paths and the expected text spell out stCamera,
  // so they depend on getting exactly this one.
  EXPECT_EQ(prefix, "stCamera:");

  SXMPMeta meta;
  for (int i = 1; i <= 2; ++i) {
    // The first pass also creates the array, as an ordered one, which is written as rdf:Seq. A
    // null value with the struct option adds an empty struct to fill in.
    meta.AppendArrayItem(kXMP_NS_Gravenmor, "CameraProfiles", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
    std::string item, field, model;
    // Array positions count from 1: the first pass gives "CameraProfiles[1]", and the next line
    // makes "CameraProfiles[1]/stCamera:Make" of it.
    SXMPMeta::ComposeArrayItemPath(kXMP_NS_Gravenmor, "CameraProfiles", i, &item);
    SXMPMeta::ComposeStructFieldPath(kXMP_NS_Gravenmor, item.c_str(), kCameraNS, "Make", &field);
    // Holds characters that XML must escape; the expected text has them as &amp;, &lt; and &gt;.
    meta.SetProperty(kXMP_NS_Gravenmor, field.c_str(), "Maker & Co <1>");
    SXMPMeta::ComposeStructFieldPath(kXMP_NS_Gravenmor, item.c_str(), kCameraNS, "FocalLength", &field);
    meta.SetProperty_Float(kXMP_NS_Gravenmor, field.c_str(), 24.0 * i);
    SXMPMeta::ComposeStructFieldPath(kXMP_NS_Gravenmor, item.c_str(), kCameraNS, "PerspectiveModel", &model);
    // PerspectiveModel is not created beforehand: setting a field below it makes the missing
    // struct.
    SXMPMeta::ComposeStructFieldPath(kXMP_NS_Gravenmor, model.c_str(), kCameraNS, "Version", &field);
    meta.SetProperty_Int(kXMP_NS_Gravenmor, field.c_str(), 2);
  }

  std::string packet;
  meta.SerializeToBuffer(&packet, 0, 0);
  // The first item only, with focal length 24 written to six decimals; its fields stand in the
  // order they were set. Spaces count, since the text is searched for as it is.
  const std::string expectedItem =
      "               <rdf:li rdf:parseType=\"Resource\">\n"
      "                  <stCamera:Make>Maker &amp; Co &lt;1&gt;</stCamera:Make>\n"
      "                  <stCamera:FocalLength>24.000000</stCamera:FocalLength>\n"
      "                  <stCamera:PerspectiveModel rdf:parseType=\"Resource\">\n"
      "                     <stCamera:Version>2</stCamera:Version>\n"
      "                  </stCamera:PerspectiveModel>\n"
      "               </rdf:li>\n";
  EXPECT_NE(packet.find("      <rdf:Description rdf:about=\"\"\n"
                        "            xmlns:gravenmor=\"http://ns.kelbo.com/gravenmor/1.0/\"\n"
                        "            xmlns:stCamera=\"http://ns.kelbo.com/gravenmor/1.0/camera-profile\">\n"
                        "         <gravenmor:CameraProfiles>\n"
                        "            <rdf:Seq>\n" +
                        expectedItem),
            std::string::npos)
      << packet;

  SXMPMeta back(packet.data(), static_cast<XMP_StringLen>(packet.size()));
  EXPECT_EQ(back.CountArrayItems(kXMP_NS_Gravenmor, "CameraProfiles"), 2);
  double focal = 0;
  ASSERT_TRUE(back.GetProperty_Float(kXMP_NS_Gravenmor, "CameraProfiles[2]/stCamera:FocalLength", &focal));
  // The second item was given 24.0 * 2, and 48 survives the trip through decimal text exactly.
  EXPECT_EQ(focal, 48.0);
  std::string again;
  back.SerializeToBuffer(&again, 0, 0);
  // Compares whole packets, so any change of order, prefix or number format between writing and
  // parsing fails here. Both were written with the same options.
  EXPECT_EQ(again, packet);

  // Appending to the parsed object and writing again keeps the first items.
  back.AppendArrayItem(kXMP_NS_Gravenmor, "CameraProfiles", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
  // Three means that the append found the parsed array and extended it instead of starting
  // another.
  EXPECT_EQ(back.CountArrayItems(kXMP_NS_Gravenmor, "CameraProfiles"), 3);
}

}  // namespace
