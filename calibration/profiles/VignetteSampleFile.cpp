#include "calibration/profiles/VignetteSampleFile.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "calibration/models/CalibrationException.h"
#include "calibration/profiles/NumberText.h"
#include "platform/AtomicWrite.h"

namespace {

constexpr std::int32_t kReadFailed = 7;
// Larger files are not recordings of a calibration run.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

[[noreturn]] void fail() { throw CalibrationException(kReadFailed); }

// Whitespace-separated tokens over the whole file held in memory.
class token_reader {
 public:
  explicit token_reader(std::string text) : text_(std::move(text)) {}

  std::uint64_t unsigned_value(std::uint64_t max) {
    const std::string t = next();
    if (t.empty() || t[0] == '-' || t[0] == '+') fail();
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > max) fail();
    return v;
  }

  std::int64_t signed_value(std::int64_t lo, std::int64_t hi) {
    const std::string t = next();
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || errno != 0 || *end != '\0' || v < lo || v > hi) fail();
    return v;
  }

  float float_value() {
    const std::string t = next();
    float v = 0.0f;
    const char* end = number_text::read_real(t.data(), t.data() + t.size(), &v);
    if (end != t.data() + t.size() || !std::isfinite(v)) fail();
    return v;
  }

  // Tokens left, at most; each needs a character and a separator.
  std::uint64_t tokens_left_bound() const { return (text_.size() - pos_) / 2 + 1; }

 private:
  std::string next() {
    while (pos_ < text_.size() && number_text::is_space(text_[pos_])) ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !number_text::is_space(text_[pos_])) ++pos_;
    if (start == pos_) fail();  // the file ended early
    return text_.substr(start, pos_ - start);
  }

  std::string text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool save_vignette_samples(const char* path, const std::vector<Vignetting::ImageRecord>& images,
                           const std::vector<Vignetting::SampleGroup>& samples) {
  if (!path) return false;
  // Built in memory in the classic locale (a decimal comma must not reach the
  // file), then replacing the old file at once: a failed write keeps it.
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << images.size() << '\n';
  for (const auto& im : images) out << im.position << ' ' << im.width << ' ' << im.height << '\n';
  out << samples.size() << '\n';
  for (const auto& list : samples) {
    out << list.size() << '\n';
    for (const auto& s : list)
      out << std::uint32_t(s.image) << ' ' << s.tag << ' ' << s.x << ' ' << s.y << ' ' << s.value << '\n';
  }
  return out && KestrinWriteFileAtomically(path, out.view(), 0644) == 0;
}

void load_vignette_samples(const char* path, std::vector<Vignetting::ImageRecord>& images,
                           std::vector<Vignetting::SampleGroup>& samples) {
  images.clear();
  samples.clear();
  if (!path) fail();
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in) fail();
  std::string text;
  {
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      text.append(buffer, std::size_t(in.gcount()));
      if (text.size() > kMaxFileBytes) fail();
    }
    if (in.bad()) fail();
  }
  token_reader r(std::move(text));
  std::vector<Vignetting::ImageRecord> read_images;
  std::vector<Vignetting::SampleGroup> read_samples;
  try {
    // Each image record takes three tokens, each sample five: counts larger
    // than the rest of the file can hold are refused before allocating.
    const std::uint64_t n_images = r.unsigned_value(std::numeric_limits<std::uint32_t>::max());
    if (n_images > r.tokens_left_bound() / 3) fail();
    read_images.resize(std::size_t(n_images));
    for (auto& im : read_images) {
      im.position = std::int32_t(r.signed_value(INT32_MIN, INT32_MAX));
      im.width = r.float_value();
      im.height = r.float_value();
    }
    const std::uint64_t n_lists = r.unsigned_value(std::numeric_limits<std::uint32_t>::max());
    if (n_lists > r.tokens_left_bound()) fail();
    read_samples.resize(std::size_t(n_lists));
    for (auto& list : read_samples) {
      const std::uint64_t count = r.unsigned_value(std::numeric_limits<std::uint32_t>::max());
      if (count > r.tokens_left_bound() / 5) fail();
      list.resize(std::size_t(count));
      for (auto& s : list) {
        // Written as an unsigned number; an index beyond the signed range
        // cannot name an image.
        s.image = std::int32_t(r.unsigned_value(INT32_MAX));
        s.tag = std::int32_t(r.signed_value(INT32_MIN, INT32_MAX));
        s.x = r.float_value();
        s.y = r.float_value();
        s.value = r.float_value();
      }
    }
  } catch (const std::bad_alloc&) {
    fail();
  }
  images = std::move(read_images);
  samples = std::move(read_samples);
}
