// One raw photograph in memory: the camera's names, the geometry from raw
// pixels to the final picture, exposure and noise figures, colour data with
// its camera profiles, the identity of the raw data, the metadata, the
// three opcode lists and the processing stages (1 as read, 2 linearised,
// 3 demosaiced), plus the copy of the raw data a later save can still hold.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_noise_profile.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_types.h"
#include "dng/foundation/dng_xy_coordinate.h"

class dng_color_spec;
class dng_host;
class dng_image_writer;
class dng_info;
class dng_jpeg_image;
class dng_linearization_info;
class dng_metadata;
class dng_mosaic_info;
class dng_stream;

// A camera profile named, fingerprinted, or both.
class dng_camera_profile_id {
 public:
  dng_camera_profile_id() = default;
  // Only the name is set here and the fingerprint keeps its default value. Both single-argument
  // constructors are explicit, so a plain string or digest never turns into an id by accident.
  explicit dng_camera_profile_id(const char* name) { fName.Set(name); }
  explicit dng_camera_profile_id(const dng_digest16& fingerprint) : fFingerprint(fingerprint) {}
  dng_camera_profile_id(const char* name, const dng_digest16& fingerprint) : fFingerprint(fingerprint) {
    fName.Set(name);
  }
  const dng_utf8_string& Name() const { return fName; }
  const dng_digest16& Fingerprint() const { return fFingerprint; }

 private:
  dng_utf8_string fName;
  dng_digest16 fFingerprint;
};

// Raw image stages: which image serves as the raw data for a save.
enum : int32 {
  // The values rise in the order in which a raw image is processed, so a later stage has a larger
  // number; rawImageStageNone, the largest, is what a new negative starts with in fRawImageStage.
  rawImageStagePreOpcode1 = 0,
  rawImageStagePostOpcode1 = 1,
  rawImageStagePostOpcode2 = 2,
  rawImageStagePreOpcode3 = 3,
  rawImageStagePostOpcode3 = 4,
  rawImageStageNone = 5,
};

// The MD5 of every sample of an image, 16 rows at a time, pixel-interleaved,
// 8-bit samples widened to 16 bits.
dng_digest16 dng_compute_raw_image_digest(const dng_image& image, dng_host& host);

// The MD5 of per-tile MD5s over a fixed 256-cell grid, each tile hashed
// plane after plane, so that the result does not depend on threads.
class dng_find_new_raw_image_digest_task : public dng_area_task {
 public:
  // The image is kept by reference and must outlive the task. pixelType is the type the samples
  // are fetched and hashed as, which may differ from the type the image stores:
  // FindNewRawImageDigest asks for ttByte on some ttShort images.
  dng_find_new_raw_image_digest_task(const dng_image& image, uint32 pixelType);
  // Has to run before the first Process call, because it sizes fTileHash and allocates a buffer
  // for each thread. A tileSize other than the unit cell raises a program error.
  void Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
             dng_abort_sniffer* sniffer) override;
  // Can run on several threads at once without a lock: each call uses the buffer of its own
  // threadIndex and writes the one fTileHash slot that belongs to its tile.
  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) override;
  dng_digest16 Result();

 private:
  const dng_image& fImage;
  uint32 fPixelType;
  uint32 fPixelSize;
  uint32 fTilesAcross = 0;
  uint32 fTilesDown = 0;
  uint32 fTileCount = 0;
  // Indexed by row * fTilesAcross + column, which puts the hashes in a fixed order however the
  // threads finish. It is sized once in Start, so no reallocation can move slots while threads
  // write.
  std::vector<dng_digest16> fTileHash;
  // Start fills only the entries for the threads in use, so a threadIndex at or above that count
  // finds a null pointer.
  std::unique_ptr<dng_memory_block> fBuffer[kMaxMPThreads];
};

// Owns its images, profiles, metadata and info objects through unique_ptr, so a pointer or
// reference handed out by an accessor ends with the object it points to, for example when the
// matching setter replaces it. The digest fields also work as caches: null means not yet known,
// and the Find methods return at once on any other value. The stage image setters do not reset
// them.
class dng_negative {
 public:
  // Memory full when it cannot be allocated; Initialize has run.
  static std::unique_ptr<dng_negative> Make(dng_host& host);

  explicit dng_negative(dng_host& host);
  // Virtual because Make hands negatives out as a unique_ptr to the base class, which may hold a
  // derived one. The body is not inline since several members are unique_ptrs to types only
  // forward declared here, and destroying them needs the complete types.
  virtual ~dng_negative();
  dng_negative(const dng_negative&) = delete;
  dng_negative& operator=(const dng_negative&) = delete;

  // ----- virtual operations
  virtual dng_orientation ComputeOrientation(const dng_metadata& metadata) const;
  // Default arguments follow the static type of the call and not the override that runs, so an
  // override should repeat useDefault = true to behave alike through either type.
  virtual const dng_camera_profile* CameraProfileByID(const dng_camera_profile_id& id, bool useDefault = true) const;
  virtual const dng_camera_profile* CameraProfileToEmbed(const dng_metadata& metadata) const;
  virtual std::unique_ptr<dng_color_spec> MakeColorSpec(const dng_camera_profile_id& id) const;
  virtual void Parse(dng_host& host, dng_stream& stream, dng_info& info);
  virtual void ReadMetadataBlocks(dng_host& host, dng_stream& stream, dng_info& info);
  virtual bool SetFourColorBayer();
  virtual void ReadStage1Image(dng_host& host, dng_stream& stream, dng_info& info);
  virtual bool HasTransparencyMask() const { return fTransparencyMask != nullptr; }
  virtual void FlattenTransparency(dng_host& host);
  // Empty hook for derived classes. It is separate from the constructor because a virtual call
  // made while the base class is being constructed does not reach a derived override.
  virtual void Initialize() {}
  virtual std::unique_ptr<dng_linearization_info> MakeLinearizationInfo();
  virtual std::unique_ptr<dng_mosaic_info> MakeMosaicInfo();
  virtual void DoBuildStage2(dng_host& host);
  virtual void AdjustStage2(dng_host&) {}
  virtual bool MustDefloatStage2(dng_host& host) const;
  virtual void DefloatStage2(dng_host& host);
  virtual void DoInterpolateStage3(dng_host& host, int32 srcPlane);
  virtual void DoMergeStage3(dng_host& host);
  virtual void DoBuildStage3(dng_host& host, int32 srcPlane);
  virtual void AdjustProfileForProxy() {}
  virtual void ResizeTransparencyMask(dng_host& host, bool force8bit);

  // ----- reading and building
  void ReadTransparencyMask(dng_host& host, dng_stream& stream, dng_info& info);
  void BuildStage2Image(dng_host& host);
  void BuildStage3Image(dng_host& host, int32 srcPlane = -1);

  // ----- identity
  dng_memory_allocator& Allocator() const { return fAllocator; }
  const dng_utf8_string& ModelName() const { return fModelName; }
  void SetModelName(const char* name) { fModelName.Set(name); }
  const dng_utf8_string& LocalName() const { return fLocalName; }
  void SetLocalName(const char* name) { fLocalName.Set(name); }
  dng_metadata& Metadata() { return *fMetadata; }
  const dng_metadata& Metadata() const { return *fMetadata; }

  // ----- geometry
  const dng_unsigned_rational& DefaultCropSizeH() const { return fDefaultCropSizeH; }
  const dng_unsigned_rational& DefaultCropSizeV() const { return fDefaultCropSizeV; }
  const dng_unsigned_rational& DefaultCropOriginH() const { return fDefaultCropOriginH; }
  const dng_unsigned_rational& DefaultCropOriginV() const { return fDefaultCropOriginV; }
  const dng_unsigned_rational& DefaultScaleH() const { return fDefaultScaleH; }
  const dng_unsigned_rational& DefaultScaleV() const { return fDefaultScaleV; }
  const dng_unsigned_rational& BestQualityScale() const { return fBestQualityScale; }
  // Horizontal comes first here and in the other size, origin and scale setters, while a
  // dng_int_point is built vertical first. The rationals are stored as given, and
  // ComputeRawDataUniqueID hashes them, so set the crop before the id is computed.
  void SetDefaultCropSize(const dng_unsigned_rational& h, const dng_unsigned_rational& v) {
    fDefaultCropSizeH = h;
    fDefaultCropSizeV = v;
  }
  void SetDefaultCropOrigin(const dng_unsigned_rational& h, const dng_unsigned_rational& v) {
    fDefaultCropOriginH = h;
    fDefaultCropOriginV = v;
  }
  void SetDefaultScale(const dng_unsigned_rational& h, const dng_unsigned_rational& v) {
    fDefaultScaleH = h;
    fDefaultScaleV = v;
  }
  void SetBestQualityScale(const dng_unsigned_rational& s) { fBestQualityScale = s; }
  // The order is top, left, bottom, right, unlike the horizontal-first setters above. The values
  // are fractions of the default crop from 0 to 1, and nothing here checks their range or order.
  void SetDefaultUserCrop(const dng_unsigned_rational& t, const dng_unsigned_rational& l,
                          const dng_unsigned_rational& b, const dng_unsigned_rational& r) {
    fDefaultUserCropT = t;
    fDefaultUserCropL = l;
    fDefaultUserCropB = b;
    fDefaultUserCropR = r;
  }
  const dng_unsigned_rational& DefaultUserCropT() const { return fDefaultUserCropT; }
  const dng_unsigned_rational& DefaultUserCropL() const { return fDefaultUserCropL; }
  const dng_unsigned_rational& DefaultUserCropB() const { return fDefaultUserCropB; }
  const dng_unsigned_rational& DefaultUserCropR() const { return fDefaultUserCropR; }
  void SetOriginalDefaultCropSize(const dng_unsigned_rational& h, const dng_unsigned_rational& v) {
    fOriginalDefaultCropSizeH = h;
    fOriginalDefaultCropSizeV = v;
  }
  const dng_unsigned_rational& OriginalDefaultCropSizeH() const { return fOriginalDefaultCropSizeH; }
  const dng_unsigned_rational& OriginalDefaultCropSizeV() const { return fOriginalDefaultCropSizeV; }
  const dng_int_point& OriginalDefaultFinalSize() const { return fOriginalDefaultFinalSize; }
  void SetOriginalDefaultFinalSize(const dng_int_point& size) { fOriginalDefaultFinalSize = size; }
  const dng_int_point& OriginalBestQualityFinalSize() const { return fOriginalBestQualityFinalSize; }
  real64 RawToFullScaleH() const { return fRawToFullScaleH; }
  real64 RawToFullScaleV() const { return fRawToFullScaleV; }
  void SetRawToFullScale(real64 h, real64 v) {
    fRawToFullScaleH = h;
    fRawToFullScaleV = v;
  }

  uint32 CropWidthScaled(real64 scale) const;
  real64 CropHeightInSquarePixels() const;
  uint32 CropHeightScaled(real64 scale) const;
  uint32 FinalWidth() const;
  uint32 FinalHeight() const;
  uint32 BestQualityFinalWidth() const;
  uint32 BestQualityFinalHeight() const;
  real64 AspectRatio() const;
  real64 PixelAspect() const;
  // In stage-3 pixels, and inside stage 3 when there is one.
  dng_int_rect DefaultCropArea() const;
  void FillDefaultSizes();

  // ----- exposure and noise
  void SetBaselineNoise(real64 noise);
  const dng_unsigned_rational& BaselineNoiseR() const { return fBaselineNoise; }
  void SetBaselineExposure(real64 exposure);
  const dng_signed_rational& BaselineExposureR() const { return fBaselineExposure; }
  real64 BaselineExposure() const { return fBaselineExposure.AsReal64(); }
  void SetBaselineSharpness(real64 sharpness);
  const dng_unsigned_rational& BaselineSharpnessR() const { return fBaselineSharpness; }
  void SetLinearResponseLimit(real64 limit);
  const dng_unsigned_rational& LinearResponseLimitR() const { return fLinearResponseLimit; }
  void SetShadowScale(const dng_unsigned_rational& scale);
  const dng_unsigned_rational& ShadowScaleR() const { return fShadowScale; }
  const dng_unsigned_rational& NoiseReductionApplied() const { return fNoiseReductionApplied; }
  const dng_noise_profile& NoiseProfile() const { return fNoiseProfile; }
  void SetNoiseProfile(const dng_noise_profile& profile) { fNoiseProfile = profile; }
  const dng_unsigned_rational& ChromaBlurRadius() const { return fChromaBlurRadius; }
  void SetChromaBlurRadius(const dng_unsigned_rational& radius) { fChromaBlurRadius = radius; }
  const dng_unsigned_rational& AntiAliasStrength() const { return fAntiAliasStrength; }
  void SetAntiAliasStrength(const dng_unsigned_rational& strength) { fAntiAliasStrength = strength; }

  // ----- colour
  uint32 ColorimetricReference() const { return fColorimetricReference; }
  void SetColorimetricReference(uint32 value) { fColorimetricReference = value; }
  uint32 ColorChannels() const { return fColorChannels; }
  void SetColorChannels(uint32 channels) { fColorChannels = channels; }
  // Needs a count of exactly 1; the initial 0, meaning no count has been set, does not pass as
  // monochrome.
  bool IsMonochrome() const { return fColorChannels == 1; }
  void SetAnalogBalance(const dng_vector& balance);
  const dng_vector& AnalogBalanceVector() const { return fAnalogBalance; }
  real64 AnalogBalance(uint32 plane) const;
  void SetCameraNeutral(const dng_vector& neutral);
  void ClearCameraNeutral() { fCameraNeutral.Clear(); }
  const dng_vector& CameraNeutral() const { return fCameraNeutral; }
  // An empty vector is the only sign that there is no neutral, so ClearCameraNeutral is enough to
  // make this false.
  bool HasCameraNeutral() const { return fCameraNeutral.NotEmpty(); }
  void SetCameraWhiteXY(const dng_xy_coordinate& white);
  const dng_xy_coordinate& CameraWhiteXY() const { return fCameraWhiteXY; }
  // Both coordinates must be above zero: 0.3127, 0.3290 counts as a white point, while 0.3127, 0.0
  // counts as none.
  bool HasCameraWhiteXY() const { return fCameraWhiteXY.x > 0.0 && fCameraWhiteXY.y > 0.0; }
  void SetCameraCalibration1(const dng_matrix& m);
  void SetCameraCalibration2(const dng_matrix& m);
  const dng_matrix& CameraCalibration1() const { return fCameraCalibration1; }
  const dng_matrix& CameraCalibration2() const { return fCameraCalibration2; }
  void SetCameraCalibrationSignature(const char* signature) { fCameraCalibrationSignature.Set(signature); }
  const dng_utf8_string& CameraCalibrationSignature() const { return fCameraCalibrationSignature; }
  const dng_utf8_string& AsShotProfileName() const { return fAsShotProfileName; }

  // ----- camera profiles
  void AddCameraProfile(std::unique_ptr<dng_camera_profile> profile);
  void ClearCameraProfiles() { fCameraProfiles.clear(); }
  uint32 CameraProfileCount() const { return static_cast<uint32>(fCameraProfiles.size()); }
  // The index is not checked and must be below CameraProfileCount, so nothing may be asked for
  // while the list is empty. The vector holds pointers, so its growth alone does not move a
  // profile.
  const dng_camera_profile& CameraProfileByIndex(uint32 index) const { return *fCameraProfiles[index]; }
  real64 TotalBaselineExposure(const dng_camera_profile_id& id) const;

  // ----- raw-data identity
  const dng_digest16& RawImageDigest() const { return fRawImageDigest; }
  // A value that is not null makes FindRawImageDigest keep it instead of computing one, and gives
  // ValidateRawImageDigest something to check the data against. A null digest asks for a new
  // computation.
  void SetRawImageDigest(const dng_digest16& d) { fRawImageDigest = d; }
  const dng_digest16& NewRawImageDigest() const { return fNewRawImageDigest; }
  // When both digests are set, ValidateRawImageDigest checks this one and ignores the old style.
  void SetNewRawImageDigest(const dng_digest16& d) { fNewRawImageDigest = d; }
  const dng_digest16& RawDataUniqueID() const { return fRawDataUniqueID; }
  void SetRawDataUniqueID(const dng_digest16& d) { fRawDataUniqueID = d; }
  // To be called when the raw data changes, or the Find methods would go on keeping the old
  // values. fRawJPEGImageDigest and fRawDataUniqueID are not touched and need a null digest
  // through their own setters if they too must be computed again.
  void ClearRawImageDigests() {
    fRawImageDigest = dng_digest16();
    fNewRawImageDigest = dng_digest16();
  }
  const dng_utf8_string& OriginalRawFileName() const { return fOriginalRawFileName; }
  // Reports a flag kept apart from the block itself, so test OriginalRawFileData for null before
  // reading any bytes.
  bool HasOriginalRawFileData() const { return fHasOriginalRawFileData; }
  void SetOriginalRawFileData(std::unique_ptr<dng_memory_block> data);
  const dng_memory_block* OriginalRawFileData() const { return fOriginalRawFileData.get(); }
  const dng_digest16& OriginalRawFileDigest() const { return fOriginalRawFileDigest; }
  void SetOriginalRawFileDigest(const dng_digest16& d) { fOriginalRawFileDigest = d; }
  void SetPrivateData(std::unique_ptr<dng_memory_block> data) { fDNGPrivateData = std::move(data); }
  const dng_memory_block* PrivateData() const { return fDNGPrivateData.get(); }
  void SetIPTC(std::unique_ptr<dng_memory_block> block, uint64 offset);

  void FindRawImageDigest(dng_host& host);
  void FindNewRawImageDigest(dng_host& host);
  // Needs either a digest already set or a raw JPEG image; with neither it raises a program error.
  void FindRawJPEGImageDigest(dng_host& host);
  // A mismatch sets the damaged flag; it never throws.
  void ValidateRawImageDigest(dng_host& host);
  // Hashes the raw data digest together with the model name, the default and user crops and the
  // three opcode lists. Call it when these are final, because the id is kept and later changes to
  // them do not refresh it.
  void ComputeRawDataUniqueID(dng_host& host);
  void FindOriginalRawFileDigest();
  // Recomputes the digest from the bytes held in memory. On a mismatch it puts the stored digest
  // back and sets the damaged flag.
  void ValidateOriginalRawFileDigest();

  // ----- processing
  dng_linearization_info* GetLinearizationInfo() { return fLinearizationInfo.get(); }
  const dng_linearization_info* GetLinearizationInfo() const { return fLinearizationInfo.get(); }
  void ClearLinearizationInfo();
  void NeedLinearizationInfo();
  dng_mosaic_info* GetMosaicInfo() { return fMosaicInfo.get(); }
  const dng_mosaic_info* GetMosaicInfo() const { return fMosaicInfo.get(); }
  void ClearMosaicInfo();
  void NeedMosaicInfo();

  void SetActiveArea(const dng_int_rect& area);
  void SetMaskedAreas(uint32 count, const dng_int_rect* areas);
  void SetLinearizationTable(std::unique_ptr<dng_memory_block> table);
  void SetBlackLevel(real64 black, int32 plane = -1);
  void SetQuadBlacks(real64 black0, real64 black1, real64 black2, real64 black3, int32 plane = -1);
  void SetBlackLevelDeltaH(const real64* values, uint32 count);
  void SetBlackLevelDeltaV(const real64* values, uint32 count);
  void SetWhiteLevel(uint32 white, int32 plane = -1);
  uint32 WhiteLevel(uint32 plane = 0) const;

  void SetCFAPlaneColors(uint8 c0, uint8 c1, uint8 c2, uint8 c3);
  // The channel count and plane colours (TIFF/EP CFA codes) of the usual
  // colour layouts: red, green, blue; cyan, magenta, yellow; and green,
  // magenta, cyan, yellow.
  void SetLayoutRGB();
  void SetLayoutCMY();
  void SetLayoutGMCY();
  void SetBayerGreenSplit(uint32 split);
  void SetBayerMosaic(uint32 phase);
  void SetStaggeredMosaic(uint32 phase);
  void SetFujiMosaic6x6(uint32 phase);
  void SetQuadMosaic(uint32 pattern);

  // Hands out the list itself for editing. Its contents go into the raw data unique id, so edits
  // belong before ComputeRawDataUniqueID.
  dng_opcode_sequence& OpcodeList1() { return fOpcodeList1; }
  dng_opcode_sequence& OpcodeList2() { return fOpcodeList2; }
  dng_opcode_sequence& OpcodeList3() { return fOpcodeList3; }

  const dng_image* Stage1Image() const { return fStage1Image.get(); }
  const dng_image* Stage2Image() const { return fStage2Image.get(); }
  const dng_image* Stage3Image() const { return fStage3Image.get(); }
  // Takes ownership and destroys the previous image, so pointers from Stage1Image go stale. Unlike
  // the stage-3 setter, the setters for stages 1 and 2 keep no generation count.
  void SetStage1Image(std::unique_ptr<dng_image> image) { fStage1Image = std::move(image); }
  void SetStage2Image(std::unique_ptr<dng_image> image) { fStage2Image = std::move(image); }
  // Counts each call, even one that passes null: two calls on a new negative take the generation
  // from 0 to 2.
  void SetStage3Image(std::unique_ptr<dng_image> image) {
    fStage3Image = std::move(image);
    ++fStage3Generation;
  }
  // Rises whenever the stage-3 image is replaced or changed in place, so that
  // what was derived from an older one can be told apart.
  uint64 Stage3Generation() const { return fStage3Generation; }
  real64 Stage3Gain() const { return fStage3Gain; }

  // ValidateRawImageDigest returns at once when this is true, so a preview is not marked damaged
  // by that check.
  bool IsPreview() const { return fIsPreview; }
  void SetIsPreview(bool preview) { fIsPreview = preview; }
  // The digest checks only ever raise this flag, so a failure stays visible through later checks
  // until SetIsDamaged(false) is called.
  bool IsDamaged() const { return fIsDamaged; }
  void SetIsDamaged(bool damaged) { fIsDamaged = damaged; }

  int32 RawImageStage() const { return fRawImageStage; }
  const dng_image& RawImage() const;
  const dng_image* RawImagePointer() const;
  uint32 RawFloatBitDepth() const { return fRawFloatBitDepth; }
  const dng_jpeg_image* RawJPEGImage() const { return fRawJPEGImage.get(); }
  void SetRawJPEGImage(std::unique_ptr<dng_jpeg_image> image);
  const dng_digest16& RawJPEGImageDigest() const { return fRawJPEGImageDigest; }
  void SetRawJPEGImageDigest(const dng_digest16& d) { fRawJPEGImageDigest = d; }
  const dng_image* TransparencyMask() const { return fTransparencyMask.get(); }
  void SetTransparencyMask(std::unique_ptr<dng_image> mask) { fTransparencyMask = std::move(mask); }
  // When this is not null, the mask's digest becomes part of the new-style raw digest, and the
  // unique id is based on that digest even if a raw JPEG image exists.
  const dng_image* RawTransparencyMask() const;
  uint32 RawTransparencyMaskBitDepth() const { return fRawTransparencyMaskBitDepth; }
  const dng_image* UnflattenedStage3Image() const;

  // ----- proxies
  // Replaces the raw data by the cropped stage 3 reduced to at most
  // proxySize pixels a side and proxyCount pixels (0: no limit), gamma
  // encoded to 8 bits with opcodes that undo it, or 16-bit floats.
  void ConvertToProxy(dng_host& host, dng_image_writer& writer, uint32 proxySize = 0, uint64 proxyCount = 0);
  // An 8-bit encoding of a 16-bit image, appending the opcodes that restore
  // linear values; none for other pixel types.
  std::unique_ptr<dng_image> EncodeRawProxy(dng_host& host, const dng_image& srcImage,
                                            dng_opcode_sequence& opcodeList) const;

 protected:
  // A reference, so the allocator must outlive the negative, and the negative cannot be moved to
  // another one.
  dng_memory_allocator& fAllocator;
  dng_utf8_string fModelName;
  dng_utf8_string fLocalName;

  // 0/0 is no number at all and so marks a size that has not been set, whereas the crop origins
  // start at 0/1, a real zero.
  dng_unsigned_rational fDefaultCropSizeH{0, 0};
  dng_unsigned_rational fDefaultCropSizeV{0, 0};
  dng_unsigned_rational fDefaultCropOriginH{0, 1};
  dng_unsigned_rational fDefaultCropOriginV{0, 1};
  dng_unsigned_rational fDefaultUserCropT{0, 1};
  dng_unsigned_rational fDefaultUserCropL{0, 1};
  dng_unsigned_rational fDefaultUserCropB{1, 1};
  dng_unsigned_rational fDefaultUserCropR{1, 1};
  dng_unsigned_rational fDefaultScaleH{1, 1};
  dng_unsigned_rational fDefaultScaleV{1, 1};
  dng_unsigned_rational fBestQualityScale{1, 1};
  dng_int_point fOriginalDefaultFinalSize;
  dng_int_point fOriginalBestQualityFinalSize;
  dng_unsigned_rational fOriginalDefaultCropSizeH{0, 0};
  dng_unsigned_rational fOriginalDefaultCropSizeV{0, 0};
  real64 fRawToFullScaleH = 1.0;
  real64 fRawToFullScaleV = 1.0;

  dng_unsigned_rational fBaselineNoise{100, 100};
  // 0/0 is the DNG way of saying that the amount of noise reduction is unknown; 0/1 would say that
  // none was applied.
  dng_unsigned_rational fNoiseReductionApplied{0, 0};
  dng_noise_profile fNoiseProfile;
  dng_signed_rational fBaselineExposure{0, 100};
  dng_unsigned_rational fBaselineSharpness{100, 100};
  dng_unsigned_rational fChromaBlurRadius{0, 0};
  dng_unsigned_rational fAntiAliasStrength{100, 100};
  dng_unsigned_rational fLinearResponseLimit{100, 100};
  dng_unsigned_rational fShadowScale{1, 1};

  uint32 fColorimetricReference = 0;
  uint32 fColorChannels = 0;
  dng_vector fAnalogBalance;
  dng_vector fCameraNeutral;
  dng_xy_coordinate fCameraWhiteXY;
  dng_matrix fCameraCalibration1;
  dng_matrix fCameraCalibration2;
  dng_utf8_string fCameraCalibrationSignature;
  std::vector<std::unique_ptr<dng_camera_profile>> fCameraProfiles;
  dng_utf8_string fAsShotProfileName;

  // Null until set from outside or computed by a Find method; the same holds for the digests
  // below.
  dng_digest16 fRawImageDigest;
  dng_digest16 fNewRawImageDigest;
  dng_digest16 fRawDataUniqueID;
  dng_utf8_string fOriginalRawFileName;
  bool fHasOriginalRawFileData = false;
  std::unique_ptr<dng_memory_block> fOriginalRawFileData;
  dng_digest16 fOriginalRawFileDigest;
  std::unique_ptr<dng_memory_block> fDNGPrivateData;

  std::unique_ptr<dng_metadata> fMetadata;

  std::unique_ptr<dng_linearization_info> fLinearizationInfo;
  std::unique_ptr<dng_mosaic_info> fMosaicInfo;
  dng_opcode_sequence fOpcodeList1{1};
  dng_opcode_sequence fOpcodeList2{2};
  dng_opcode_sequence fOpcodeList3{3};
  std::unique_ptr<dng_image> fStage1Image;
  std::unique_ptr<dng_image> fStage2Image;
  std::unique_ptr<dng_image> fStage3Image;
  // SetStage3Image raises it; code that changes the pixels in place must do so itself, or results
  // derived from the older pixels would look current.
  uint64 fStage3Generation = 0;
  real64 fStage3Gain = 1.0;
  bool fIsPreview = false;
  bool fIsDamaged = false;
  int32 fRawImageStage = rawImageStageNone;
  std::unique_ptr<dng_image> fRawImage;
  uint32 fRawFloatBitDepth = 0;
  // While this is set, ValidateRawImageDigest compares the stored digest with the digest of the
  // JPEG data and not with decoded pixels.
  std::unique_ptr<dng_jpeg_image> fRawJPEGImage;
  dng_digest16 fRawJPEGImageDigest;
  std::unique_ptr<dng_image> fTransparencyMask;
  std::unique_ptr<dng_image> fRawTransparencyMask;
  uint32 fRawTransparencyMaskBitDepth = 0;
  std::unique_ptr<dng_image> fUnflattenedStage3Image;
};

// The reading sequence of a parsed and valid DNG: tag values, metadata
// blocks, stage 1 and the transparency mask, the raw-digest check (a
// mismatch shows as IsDamaged), then stages 2 and 3. A source plane of -1
// takes every plane.
std::unique_ptr<dng_negative> dng_read_negative(dng_host& host, dng_stream& stream, dng_info& info,
                                                int32 srcPlane = -1);
// The same sequence into a negative the caller made (a derived one).
void dng_read_negative_into(dng_negative& negative, dng_host& host, dng_stream& stream, dng_info& info,
                            int32 srcPlane = -1);
