#include "app/shell/Archive.h"

// The library's text-archive machinery, instantiated for the bounded reader
// (as the library does for its own archives).
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace boost::archive {
template class detail::archive_serializer_map<kst::BoundedTextIArchive>;
template class basic_text_iarchive<kst::BoundedTextIArchive>;
template class text_iarchive_impl<kst::BoundedTextIArchive>;
}  // namespace boost::archive

#include <fstream>

namespace kst {

void RefuseNewerClassVersion(unsigned version, unsigned known) {
  if (version > known)
    throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version);
}

bool ReadArchiveFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.clear();
  char block[1 << 16];
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    bytes.append(block, static_cast<size_t>(file.gcount()));
    if (bytes.size() > kMaxArchiveBytes) return false;
  }
  return !file.bad();
}

BoundedTextIArchive::BoundedTextIArchive(std::istream& stream, std::uint64_t size)
    : text_iarchive_impl(stream, boost::archive::no_header), fStream(stream) {
  const std::streampos start = stream.tellg();
  fEnd = start < 0 ? 0 : static_cast<std::uint64_t>(start) + size;
  // Only now, with the bound known: the header is read through load().
  init();
}

std::uint64_t BoundedTextIArchive::Left() {
  const std::streampos at = fStream.tellg();
  if (at < 0) return 0;
  const auto position = static_cast<std::uint64_t>(at);
  return position < fEnd ? fEnd - position : 0;
}

void BoundedTextIArchive::load(std::string& text) {
  // A new class's exported name stands between its number and its flag.
  const bool afterClassId = fAfterClassId;
  std::size_t size = 0;
  *this >> size;
  if (!fStream || size > Left())
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  fStream.get();  // the separating space
  text.resize(size);
  if (size > 0) fStream.read(text.data(), static_cast<std::streamsize>(size));
  if (!fStream) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  fAfterClassId = afterClassId;
}

void BoundedTextIArchive::load(boost::serialization::collection_size_type& count) {
  fAfterClassId = false;
  std::size_t value = 0;
  text_iarchive_impl::load(value);
  // Every element takes at least one byte of text.
  if (value > Left()) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  count = boost::serialization::collection_size_type(value);
}

int BoundedTextIArchive::LoadClassId() {
  // More classes than any file of ours stores.
  constexpr int kMaxClassId = 255;
  int value = 0;
  text_iarchive_impl::load(value);
  if (value < -1 || value > kMaxClassId)
    throw boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class);
  return value;
}

void BoundedTextIArchive::load(boost::archive::class_id_type& id) {
  const int value = LoadClassId();
  id = boost::archive::class_id_type(value);
  fAfterClassId = value != -1;
  if (!fAfterClassId) return;
  ++fPointers;
  if (value >= fValueClasses + 2 * fPointers)
    throw boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class);
}

void BoundedTextIArchive::load(boost::archive::tracking_type& tracking) {
  const bool pointer = fAfterClassId;
  fAfterClassId = false;
  bool value = false;
  text_iarchive_impl::load(value);
  if (pointer && !value) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  if (!pointer) ++fValueClasses;
  tracking = boost::archive::tracking_type(value);
}

void BoundedTextIArchive::load(boost::archive::class_id_optional_type& id) {
  id = boost::archive::class_id_optional_type(boost::archive::class_id_type(LoadClassId()));
}

void BoundedTextIArchive::load(boost::archive::class_id_reference_type& id) {
  id = boost::archive::class_id_reference_type(boost::archive::class_id_type(LoadClassId()));
}

}  // namespace kst
