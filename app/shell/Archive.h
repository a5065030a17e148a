// The text archives the application keeps its preferences and projects in,
// and the serialisation of the framework types they hold: strings as UTF-8,
// points as x then y.
//
// Archives are outside input. BoundedTextIArchive reads the library's text
// format but refuses any string length or element count larger than the
// bytes left in the stream, so a damaged file ends in an exception instead of
// a huge allocation.
#pragma once

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>

#include <cstdint>
#include <istream>
#include <string>

#include "framework/core/messaging/CPointL.h"
#include "framework/core/text/CString.h"

namespace kst {

class BoundedTextIArchive : public boost::archive::text_iarchive_impl<BoundedTextIArchive> {
 public:
  // `size` is the number of bytes the stream holds from its current position.
  BoundedTextIArchive(std::istream& stream, std::uint64_t size);

  // Reached through the base's primitive loading; the others pass on.
  template <class T>
  void load(T& value) {
    fAfterClassId = false;
    text_iarchive_impl::load(value);
  }
  void load(std::string& text);
  void load(boost::serialization::collection_size_type& count);
  // The library indexes its class table with these unchecked: anything but
  // the null-pointer tag (-1) and a small class number is refused.
  void load(boost::archive::class_id_type& id);
  void load(boost::archive::class_id_optional_type& id);
  void load(boost::archive::class_id_reference_type& id);
  // The library takes a class's tracking flag from the file. A class read
  // through a pointer (its number, a new class's exported name, then the
  // flag) is always tracked by our writer: untracked, the object numbers that
  // follow name other objects, and the library then follows a null
  // serializer.
  void load(boost::archive::tracking_type& tracking);

 private:
  friend class boost::archive::detail::interface_iarchive<BoundedTextIArchive>;
  friend class boost::archive::load_access;

  // Bytes not yet consumed; a count can never exceed it.
  std::uint64_t Left();
  int LoadClassId();

  std::istream& fStream;
  std::uint64_t fEnd;
  // The last thing read was a pointer's class number (and perhaps the name
  // of its class).
  bool fAfterClassId = false;
  // The library numbers classes as it meets them: one for each class read by
  // value (each brings its tracking flag), and at most two for each pointer
  // (the pointer's own class and a derived class it holds). A number past
  // that names no class it has, and the library would index past its table.
  int fValueClasses = 0;
  int fPointers = 0;
};

// Largest preferences or project archive read (bytes).
constexpr std::uint64_t kMaxArchiveBytes = 64u << 20;

// A class stored by a newer program: its meaning is unknown, so the read
// fails rather than guess.
void RefuseNewerClassVersion(unsigned version, unsigned known);

// The whole file, when it can be read and holds at most kMaxArchiveBytes.
bool ReadArchiveFile(const std::string& path, std::string& bytes);

}  // namespace kst

BOOST_SERIALIZATION_REGISTER_ARCHIVE(kst::BoundedTextIArchive)

namespace boost::serialization {

template <class Archive>
void save(Archive& archive, const Tarvo::CString& text, unsigned) {
  const std::string utf8 = text.ToUTF8String();
  archive << utf8;
}

template <class Archive>
void load(Archive& archive, Tarvo::CString& text, unsigned) {
  std::string utf8;
  archive >> utf8;
  text = Tarvo::CString::FromUTF8(utf8);
}

template <class Archive>
void serialize(Archive& archive, Tarvo::CString& text, unsigned version) {
  split_free(archive, text, version);
}

template <class Archive>
void serialize(Archive& archive, Tarvo::CPointL& point, unsigned) {
  archive& point.x;
  archive& point.y;
}

}  // namespace boost::serialization

BOOST_CLASS_IMPLEMENTATION(Tarvo::CString, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(Tarvo::CString, boost::serialization::track_never)
BOOST_CLASS_IMPLEMENTATION(Tarvo::CPointL, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(Tarvo::CPointL, boost::serialization::track_never)
