// The engine's view of one ICC profile: the header, the tag directory, tag
// bytes, streams over a tag, identity digests, the content checksum and the
// classification tests; and the two storage kinds, memory and file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvRoot.h"
#include "color/engine/interface/ZelvUtilities.h"
#include "color/engine/profiles/ZelvStream.h"

class ZelvGlobals;
struct ZelvString;

struct ZelvProfileHeader {
  uint32_t size, cmmType, version, deviceClass, colorSpace, pcs;
  uint16_t date[6];
  uint32_t magic, platform, flags, manufacturer, model, attributes[2], renderingIntent;
  int32_t illuminant[3];
  uint32_t creator;
  uint8_t profileID[16];
  uint8_t reserved[28];
  uint8_t MajorVersion() const { return uint8_t(version >> 24); }
};

struct ZelvTagEntry {
  uint32_t signature = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t checksum = 0;
  bool typeRead = false;
  bool digestRead = false;
  uint8_t digest[16] = {};
};

class ZelvProfile : public ZelvPooled {
 public:
  ZelvProfile(ZelvGlobals* context, ZelvPooled** pool) : ZelvPooled(context, pool) {}

  virtual void ReadBytes(uint32_t offset, uint32_t count, void* destination);
  virtual const uint8_t* LockBytes(uint32_t offset, uint32_t count);
  virtual void UnlockBytes(uint32_t offset, uint32_t count, const uint8_t* pointer);
  virtual bool GetFilePath(std::u16string& path) const {
    (void)path;
    return false;
  }

  void Parse();
  const ZelvProfileHeader& Header() const { return header_; }
  uint32_t Size() const { return header_.size; }
  uint32_t ColorSpace() const { return header_.colorSpace; }
  uint32_t DeviceClass() const { return header_.deviceClass; }
  uint32_t ChannelCount();
  uint32_t TagCount() const { return uint32_t(tags_.size()); }
  const std::vector<ZelvTagEntry>& Tags() const { return tags_; }

  uint32_t TagOffset(uint32_t signature) const;
  uint32_t TagSize(uint32_t signature) const;
  bool HasTag(uint32_t signature) const { return Find(signature) != nullptr; }
  uint32_t TagType(uint32_t signature);
  uint32_t TagChecksum(uint32_t signature);
  // MD5 of the tag's bytes (zero for a missing tag): the 32-bit checksum can
  // be matched by patching four bytes, so identity never rests on it alone.
  void TagDigest(uint32_t signature, uint8_t digest[16]);
  bool TagDataShared(uint32_t signature) const;
  bool ReadXYZTag(uint32_t signature, double xyz[3]);
  void MediaWhitePoint(double xyz[3]);
  uint32_t Technology();
  ZelvString* Description();
  ZelvString* RightsNotice();
  void CreationDate(uint16_t date[6]);

  bool CanBeSource() const;
  bool CanBeDestination();
  bool IsMatrixRGB() const;
  bool IsTRCGray() const;
  bool IsSceneReferredRGB();

  const uint8_t* ProfileID();
  bool HasEmbeddedID() const { return !ZelvDigestIsZero(embeddedID_); }
  bool IdentityDigest(uint8_t digest[16]);
  uint32_t ContentChecksum();
  // MD5 over what the content checksum covers, with whole tag bytes.
  const uint8_t* ContentDigest();
  // Same colour space and content: the checksums agree and so do the digests.
  bool SameContent(ZelvProfile& other);
  bool SameAs(ZelvProfile& other);
  bool EquivalenceCacheFind(ZelvProfile& other, bool& answer);
  void EquivalenceCacheAdd(ZelvProfile& other, bool answer);

  // The RGB model estimate and the likeness answers, kept once computed.
  struct AnalysisCache {
    bool modelComputed = false, modelExact = false;
    double model[18] = {};
    int8_t srgbLike = -1, colorMatchLike = -1, displayUsable = -1;
  };
  AnalysisCache& Analysis() { return analysis_; }

  // New copied memory profiles; this one is unchanged.
  ZelvProfile* RemoveTag(uint32_t signature);
  ZelvProfile* AddTag(uint32_t signature, uint32_t size, const void* bytes);

 protected:
  ZelvTagEntry* Find(uint32_t signature);
  const ZelvTagEntry* Find(uint32_t signature) const;
  void ReadTypeAndChecksum(ZelvTagEntry& entry);
  void ReadDigest(ZelvTagEntry& entry);
  // Feeds the content that identifies the profile (header fields and every
  // non-text tag, each through `tagPart`) to a checksum or a digest.
  template <typename Hash, typename TagPart>
  void HashContent(Hash& hash, TagPart tagPart);

  ZelvProfileHeader header_{};
  uint8_t rawHeader_[128] = {};
  uint32_t channels_ = 0;
  std::vector<ZelvTagEntry> tags_;
  uint32_t contentChecksum_ = 0;
  uint8_t contentDigest_[16] = {};
  bool contentDigestDone_ = false;
  struct Equivalence {
    uint8_t digest[16] = {};
    bool used = false;
    uint8_t equivalent = 0;
  } equivalence_[3];
  uint8_t embeddedID_[16] = {};
  uint8_t computedID_[16] = {};
  bool idComputed_ = false;
  AnalysisCache analysis_;
};

class ZelvMemoryProfile : public ZelvProfile {
 public:
  // 'bPro' unless length >= 128, 128 <= header size <= length and the magic
  // is 'acsp'. A live profile of the same bytes is shared.
  static ZelvProfile* Make(ZelvGlobals* context, const void* bytes, uint32_t length, bool copy);
  static ZelvProfile* MakeCopy(ZelvGlobals* context, const void* bytes, uint32_t length) {
    return Make(context, bytes, length, true);
  }
  static ZelvProfile* MakeStatic(ZelvGlobals* context, const void* bytes) {
    return Make(context, bytes, 0xFFFFFFFFu, false);
  }

  ZelvMemoryProfile(ZelvGlobals* context, const void* bytes, uint32_t size, bool copy);
  ~ZelvMemoryProfile() override;

  void ReadBytes(uint32_t offset, uint32_t count, void* destination) override;
  const uint8_t* LockBytes(uint32_t offset, uint32_t count) override;
  void UnlockBytes(uint32_t offset, uint32_t count, const uint8_t* pointer) override;
  uint32_t BytesChecksum() const { return bytesChecksum_; }
  const uint8_t* Data() const { return data_; }

 private:
  const uint8_t* Checked(uint32_t offset, uint32_t count) const;
  uint8_t* data_ = nullptr;
  uint32_t size_;
  bool owned_;
  uint32_t bytesChecksum_;
};

class ZelvFileProfile : public ZelvProfile {
 public:
  // 'misP' for a file that does not exist.
  static ZelvProfile* Make(ZelvGlobals* context, const std::u16string& path);
  static ZelvProfile* LoadIntoMemory(ZelvGlobals* context, const std::u16string& path);

  ZelvFileProfile(ZelvGlobals* context, const std::u16string& path);
  void ReadBytes(uint32_t offset, uint32_t count, void* destination) override;
  bool GetFilePath(std::u16string& path) const override {
    path = path_;
    return true;
  }

 private:
  std::u16string path_;
  ZelvFile file_;
  int64_t fileSize_ = 0;
};

// One tag's bytes locked for reading; unlocked when it goes.
class ZelvTagData {
 public:
  ZelvTagData(ZelvProfile& profile, uint32_t signature);
  ~ZelvTagData();
  ZelvTagData(const ZelvTagData&) = delete;
  ZelvTagData& operator=(const ZelvTagData&) = delete;
  const uint8_t* Data() const { return data_; }
  uint32_t Size() const { return size_; }

 private:
  ZelvProfile& profile_;
  uint32_t offset_, size_;
  const uint8_t* data_ = nullptr;
};

// Reads one tag through the profile; 'bPro' past its end.
class ZelvProfileTagStream : public ZelvStream {
 public:
  ZelvProfileTagStream(ZelvProfile& profile, uint32_t signature)
      : profile_(profile), offset_(profile.TagOffset(signature)), size_(profile.TagSize(signature)) {}
  void Read(uint32_t count, void* destination) override;

 private:
  ZelvProfile& profile_;
  uint32_t offset_, size_;
};

// Writes the ICC profile ID (MD5 with flags, intent and ID zeroed) into
// header bytes 84-99 of a profile in memory.
void ZelvWriteProfileID(uint8_t* bytes, uint32_t size);
// The same digest without writing it.
void ZelvComputeProfileID(const uint8_t* bytes, uint32_t size, uint8_t id[16]);
