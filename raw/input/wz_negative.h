// The raw engine's negative: a DNG negative that also keeps a pyramid of its
// stage-3 image (level 0 the image itself, levels 1 to 5 each a 2 x 2 block
// reduction of the one before, sizes rounded up, made on first request),
// with the crop area and scale factor at each level.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_xy_coordinate.h"

class dng_color_spec;
class wz_adjust_params;
class wz_color_range_source;
class wz_crop_params;
class wz_params;
class wz_prerender_cache;
class wz_retouch_key_list;
class wz_retouch_list;
class wz_warp_transform;
struct wz_bayer_origin;
struct wz_dng_source_info;
struct wz_output_options;
// Filled by the analysis and local-correction code; until then the
// negative's builders of them answer none.
class wz_image_stats;
class wz_local_correction_object;
class wz_render_channel_cache;
struct wz_tone_map_mask;

inline constexpr uint32 kWZPyramidLevels = 6;

// What kind of file the negative was read from.
enum wz_source_kind : uint32 {
  wz_source_maker_raw = 0,
  wz_source_dng = 1,
  wz_source_jpeg = 2,
  wz_source_tiff = 3,
};

// A reader's adjustment of the built-in noise profile.
struct wz_noise_profile_adjust {
  real64 fISOShift = 0.0;  // stops
  real64 fNoiseScale = 1.0;
  uint32 fMode = 0;
};

// What building a negative's stage-3 image set beside the image, so that a
// negative given the image back renders as the one that built it.
struct wz_stage3_record {
  real64 fRawToFullScaleH = 1.0;
  real64 fRawToFullScaleV = 1.0;
  real64 fStage3Gain = 1.0;
  bool fIsPreview = false;
  bool fKeepsMosaicInfo = false;
  dng_unsigned_rational fCropOriginH, fCropOriginV, fCropSizeH, fCropSizeV, fScaleH, fScaleV;
  // Where a Bayer demosaic's red cell fell and the neutral it used.
  bool fHasBayerOrigin = false;
  dng_int_point fBayerPhase;
  std::vector<real64> fBayerNeutral;
};

// What a negative-cache file gives back to a negative.
struct wz_negative_cache_contents {
  std::unique_ptr<dng_memory_block> fPrivateData;  // none when the file held none
  std::vector<std::unique_ptr<dng_image>> fImages;
  // The stage-3 image and the pyramid levels below it, in order; empty when
  // the file held none.
  std::vector<std::unique_ptr<dng_image>> fLevels;
  wz_stage3_record fStage3;
  bool fHasBaselineExposure = false;
  real64 fBaselineExposure = 0.0;
  bool fHasShadowScale = false;
  dng_unsigned_rational fShadowScale;
};

class wz_negative : public dng_negative {
 public:
  // Memory full (100005) when it cannot be had.
  static std::unique_ptr<wz_negative> Make(dng_host& host);
  explicit wz_negative(dng_host& host);
  ~wz_negative() override;

  // The level's image, made with the host on first request; none for a
  // level out of range, without a stage-3 image, or below a level one pixel
  // wide or high.
  const dng_image* PyramidImage(uint32 level);
  // Whether the level's image exists now (level 0: the stage-3 image).
  bool HasPyramidLevel(uint32 level) const;
  // The level's bounds, whether made yet or not; empty where PyramidImage
  // gives none.
  dng_int_rect GetPyramidLevelBounds(uint32 level) const;
  // Level 0: the default crop area, never beyond the stage-3 image; levels
  // 1 to 5: the whole level.
  dng_int_rect CropAreaForLevel(uint32 level) const;
  // How many level pixels stand for one final pixel: the geometric mean of
  // the crop-to-final ratios. Bad format (100006) for a final size of 0.
  real64 LevelScaleFactor(uint32 level) const;

  // The deepest level 1 to 5 whose larger crop side still reaches the size;
  // 0 when level 1 is already smaller or reduced levels are forbidden.
  uint32 PyramidLevelFor(uint32 size) const;
  bool ForbidsReducedLevels() const { return fForbidsReducedLevels; }
  void SetForbidsReducedLevels(bool forbids) { fForbidsReducedLevels = forbids; }

  bool IsColor() const { return ColorChannels() > 1; }
  // The planes a render of the negative's colour has: 1, 3 or 4.
  uint32 ColorKind() const;

  // The negative's white point: from the camera neutral through the default
  // profile, else the as-shot chromaticity, else daylight. Worked out on the
  // first call and then kept.
  dng_xy_coordinate WhiteXY(dng_host& host);
  // A colour spec for the settings' camera profile, its white point from
  // their white balance (as shot and automatic: WhiteXY).
  std::unique_ptr<dng_color_spec> MakeColorSpec(dng_host& host, const wz_adjust_params& params);
  using dng_negative::MakeColorSpec;

  // The automatic white of the image through the profile (the settings'
  // "Auto" white balance), measured on the preview level once per profile
  // and stage-3 image; the as-shot white when it cannot be measured.
  dng_xy_coordinate AutoWhiteXY(dng_host& host, const dng_camera_profile_id& profile);

  // What the settings leave to the image: automatic tone when an automatic
  // flag is set, and for a grey render with "AutoGrayscaleMix" the automatic
  // grey mix, each written into the settings. The analyses are kept while
  // their inputs (white balance, colour calibration, camera profile, process
  // family) and the stage-3 image stay the same. Renders made for an
  // analysis are left as they are.
  void ApplyAutomaticSettings(dng_host& host, wz_params& params);

  // The built-in defaults of the negative's kind (saved defaults are the
  // defaults manager's to add).
  int32 AdjustDefaultsKind() const;
  void DefaultAdjustParams(wz_adjust_params& params) const;
  // The output options of a plain render: the source's resolution where it
  // gives one.
  wz_output_options DefaultOutputOptions() const;

  // Where the pixels came from. A rendered file (a JPEG or an integer TIFF)
  // holds no raw data, and its settings default as rendered images do.
  uint32 SourceKind() const { return fSourceKind; }
  void SetSourceKind(uint32 kind) { fSourceKind = kind; }
  // What a reader could not read as the file meant it and took in its place
  // (one sentence each, in the order they arose): for the user to be told.
  const std::vector<std::string>& Warnings() const { return fWarnings; }
  void AddWarning(std::string text) { fWarnings.push_back(std::move(text)); }
  bool IsRendered() const { return fRendered; }
  void SetRendered(bool rendered) { fRendered = rendered; }
  bool IsRaw() const { return !fRendered; }
  // The kind under which default settings are looked up: 2 rendered, 1 raw.
  uint32 DefaultsKind() const { return fRendered ? 2 : 1; }
  // -1 and 0 when the file gives none.
  int32 SourcePhotometric() const { return fSourcePhotometric; }
  void SetSourcePhotometric(int32 photometric) { fSourcePhotometric = photometric; }
  uint32 SourceBitsPerSample() const { return fSourceBitsPerSample; }
  void SetSourceBitsPerSample(uint32 bits) { fSourceBitsPerSample = bits; }
  // The ICC profile a rendered file embeds for its pixels; empty when it
  // embeds none. A render converts the pixels through it.
  const std::vector<uint8>& SourceICCProfile() const { return fSourceICCProfile; }
  void SetSourceICCProfile(std::vector<uint8> profile) { fSourceICCProfile = std::move(profile); }

  // The source's resolution (unit 2 per inch, 3 per centimetre; 0 when the
  // file gives none), its transparency and layers, and the orientation code
  // kept beside the base orientation.
  void SetSourceResolution(real64 x, real64 y, uint32 unit);
  real64 SourceXResolution() const { return fSourceXResolution; }
  real64 SourceYResolution() const { return fSourceYResolution; }
  uint32 SourceResolutionUnit() const { return fSourceResolutionUnit; }
  bool HasTransparency() const { return fHasTransparency; }
  void SetHasTransparency(bool has) { fHasTransparency = has; }
  bool HasLayers() const { return fHasLayers; }
  void SetHasLayers(bool has) { fHasLayers = has; }
  uint32 RawOrientation() const { return fRawOrientation; }
  void SetRawOrientation(uint32 code) { fRawOrientation = code & 7u; }

  // A preview the file embeds: its image (aux object B) and its compressed
  // bytes (aux object A, null when absent), with the colour-space code and
  // the digest of the settings it was rendered with.
  void SetEmbeddedPreview(std::unique_ptr<dng_image> image, std::unique_ptr<dng_memory_block> compressed, uint32 planes,
                          int32 colorSpaceCode, const dng_digest16& settingsDigest);
  bool HasAuxObjects() const { return fPreviewImage || fPreviewData; }
  const dng_memory_block* AuxObjectA() const { return fPreviewData.get(); }
  const dng_image* AuxObjectB() const { return fPreviewImage.get(); }
  std::unique_ptr<dng_memory_block> ReleaseAuxObjectA() { return std::move(fPreviewData); }
  std::unique_ptr<dng_image> ReleaseAuxObjectB() { return std::move(fPreviewImage); }
  uint32 PreviewPlanes() const { return fPreviewPlanes; }
  int32 PreviewColorSpaceCode() const { return fPreviewColorSpace; }
  const dng_digest16& PreviewSettingsDigest() const { return fPreviewSettingsDigest; }

  // The final size (rows, columns) a render with these output options and
  // crop gives; at least 1 a side. Settings: their crop and output options.
  dng_int_point ComputeCropSize(const wz_output_options& options, const wz_crop_params& crop) const;
  dng_int_point CropSize(const wz_params& params) const;

  // Makes the stage-3 image from stage 2 when only that is there; program
  // error (100000) when there is no image to render.
  void PrepareForRender(dng_host& host);
  // Fits the settings to this negative: normalised adjustments, and a crop
  // that cannot be used reset.
  void ApplySettingsToImages(dng_host& host, wz_params& params) const;
  // Where read settings meet this negative: fits them as above, resolves
  // their lens profile for it, and gives every spot without a source its
  // automatic one (building the stage-3 image the search looks at), so
  // that every spot that reaches a render has a source.
  void CompleteSettings(dng_host& host, wz_params& params);

  // The engine's own mosaic description, so that its demosaics run on the
  // negative's stage 3. Memory full (100005) when it cannot be had.
  std::unique_ptr<dng_mosaic_info> MakeMosaicInfo() override;

  // ----- Builders that the analysis, tone, detail and local-correction code
  // supply. Until they do, each answers none and a render adds nothing.
  // The log2 luminance statistics of the negative as its default settings
  // render it, measured on the level StatsPyramidLevel picks (the level
  // asked for is not used) and kept until the stage-3 image changes. None
  // for a negative without an image or whose colour cannot be rendered.
  virtual std::shared_ptr<const wz_image_stats> ImageStats(dng_host& host, uint32 level);
  // The tone-map mask for a render at a pyramid level: made on the first
  // request for the level, the settings' noise reduction and the current
  // stage-3 image, then handed out as a copy. No image when the level has
  // none. A failed build keeps nothing, so a later request tries again.
  virtual wz_tone_map_mask MakeToneMapMask(dng_host& host, const wz_params& params, uint32 level);
  // The older processes' fill-light mask for a render at the level: the
  // auto-levelled grey image brought to the level and smoothed, one float
  // plane over the level's bounds; none under the 2012 process.
  virtual std::unique_ptr<dng_image> MakeFillLightMask(dng_host& host, const wz_params& params, uint32 level = 0);
  // The auto-levelled grey image, made on the first request and kept; made
  // again when the stage-3 image changes or the process version crosses 5.7.
  std::shared_ptr<const dng_image> AutoLevelGrayImage(dng_host& host, uint32 processVersion);
  // The large-scale blur the clarity stages compare each pixel with: the
  // negative rendered small with the settings as far as the stage that
  // reads it (without the clarity itself), made into linear luminance (one
  // plane, "Clarity" and "Clarity2012") or the three gamma-1.8 channels
  // ("OutputClarity"), blurred, kept while the settings that reach it and
  // the stage-3 image stay the same, and handed out as a copy. None for a
  // negative without an image.
  virtual std::unique_ptr<dng_image> ClarityImage(dng_host& host, const wz_params& params);
  virtual std::unique_ptr<dng_image> OutputClarityImage(dng_host& host, const wz_params& params);
  // The area of a pyramid level that the clarity and grain images cover:
  // the default crop brought to the level.
  dng_int_rect WholeImageArea(uint32 level) const;
  // The grain of the settings over the negative's final size, one plane,
  // owned by the caller; kept while the grain settings stay the same. None
  // without grain.
  virtual std::unique_ptr<dng_image> MakeGrainImage(dng_host& host, const wz_adjust_params& params);
  // Whether an object was made: the settings' painted and gradient
  // corrections rendered at the pyramid level, through the negative's
  // channel store when it keeps one.
  virtual bool MakeLocalCorrections(dng_host& host, const wz_params& params,
                                    std::shared_ptr<wz_local_correction_object>& object, bool preview, uint32 level);
  // Where the settings' colour-range dabs take their colour windows from;
  // none when no correction has such a dab (or the engine keeps no stage
  // results to share level images through).
  std::shared_ptr<const wz_color_range_source> ColorRangeSource(dng_host& host, const wz_params& params);
  // The automatic lateral-CA warp, built on the first request and then
  // handed out as copies; none when there is none. A cancel or a shortage
  // of memory reaches the requester and leaves the warp to a later request;
  // any other failure of the build is logged and means no warp for good.
  std::unique_ptr<wz_warp_transform> AutoLateralCAWarp(dng_host& host);
  // The store of rendered local-correction channels that every render of
  // the negative shares: made on the first request in the mode the user's
  // tuning file asks for, then kept; none when the file asks for direct
  // rendering.
  std::shared_ptr<wz_render_channel_cache> RenderChannelCache();
  // The retouched copy of the stage-3 image and the negative's own uses of
  // its spots' patches: made on the first request, made anew when the
  // stage-3 image changes; none without a stage-3 image.
  std::shared_ptr<wz_prerender_cache> PrerenderCache();
  // Makes sure the spots' patches of the stage-3 image exist and gives keys
  // a use of each; the negative keeps its own uses of the last list asked
  // for, so patches survive the pipes that copy them in.
  void PrepareRetouch(dng_host& host, const wz_retouch_list& spots, wz_retouch_key_list& keys);
  // The stage-3 image with the spots drawn in, redrawn only where a change
  // of the list changes it; none without a stage-3 image.
  std::shared_ptr<const dng_image> RetouchedStage3Image(dng_host& host, const wz_retouch_list& spots);

  // How the engine's full-size Bayer demosaic made the stage-3 image; null
  // once another stage-3 image replaced it, or when none made it.
  const wz_bayer_origin* BayerOrigin() const;
  void SetBayerOrigin(const wz_bayer_origin& origin);
  // The stage-3 image with red and blue each from its own samples, kept for
  // the current stage-3 image and the last key asked for: made by make on a
  // miss (its null is no image), and halved as the pyramid's levels are for
  // a level above 0 (null beyond the pyramid). With move, the levels above
  // 0 are kept apart from those: the full-size image moved by it, then
  // halved.
  std::shared_ptr<const dng_image> ApartStage3Image(
      dng_host& host, const dng_digest16& key, uint32 level, const std::function<std::unique_ptr<dng_image>()>& make,
      const std::function<std::unique_ptr<dng_image>(const dng_image&)>* move = nullptr);

  // ----- What the negative disk cache keeps of a negative.
  // Readers that make more than one negative of a file tell them apart here.
  uint32 Variant() const { return fVariant; }
  void SetVariant(uint32 variant) { fVariant = variant; }
  // Set by readers that attach an extra image; a cache entry of such a
  // negative is never complete.
  bool HasExtraImage() const { return fHasExtraImage; }
  void SetHasExtraImage(bool has) { fHasExtraImage = has; }
  // The size an entry stands for: the longer side of the level-0 crop area,
  // at most the longer final side.
  uint32 CacheStoredSize() const;
  // The images written into a cache file beside the negative's values.
  void AddCacheImage(std::unique_ptr<dng_image> image);
  const std::vector<std::unique_ptr<dng_image>>& CacheImages() const { return fCacheImages; }
  // What a cache file keeps of the stage-3 image beside its levels.
  wz_stage3_record Stage3Record() const;
  // The level's image when it has been made from the current stage-3 image
  // (level 0: the stage-3 image), else none; nothing is made here.
  const dng_image* MadePyramidLevel(uint32 level) const;
  // Takes back what a cache file held and marks the negative as come from
  // the cache (so that it is not offered to it again). Stored levels become
  // the stage-3 image and its pyramid; a level not of the size the stage-3
  // image halves to is left to be made again.
  void AdoptCacheContents(wz_negative_cache_contents contents);
  bool CameFromNegativeCache() const { return fFromNegativeCache; }

  // ----- What a DNG source was, set by the DNG reader: its record (the
  // negative keeps one; adopting empties the pointer), the record's bit
  // depth, and whether the file holds a reduced linear rendition made for
  // this engine.
  const wz_dng_source_info* DNGSourceInfo() const { return fDNGSourceInfo.get(); }
  void AdoptDNGSourceInfo(std::unique_ptr<wz_dng_source_info>& info);
  uint32 SourceBitDepth() const { return fSourceBitDepth; }
  void SetSourceBitDepth(uint32 bits) { fSourceBitDepth = bits; }
  bool HasCachedRendition() const { return fHasCachedRendition; }
  void SetHasCachedRendition(bool has) { fHasCachedRendition = has; }

  const wz_noise_profile_adjust& NoiseProfileAdjust() const { return fNoiseProfileAdjust; }
  void SetNoiseProfileAdjust(const wz_noise_profile_adjust& adjust) { fNoiseProfileAdjust = adjust; }
  // The camera's own noise reduction, as a reader learns it (0 none, 1 full).
  void SetNoiseReductionApplied(const dng_unsigned_rational& applied) { fNoiseReductionApplied = applied; }

  // The EXIF record; program error (100000) when the metadata holds none.
  // Each query below reads it. A value the file does not give is "not had":
  // zero or a zero denominator, never a guess.
  const dng_exif& Exif() const;
  const dng_utf8_string& ExifMake() const { return Exif().fMake; }
  const dng_utf8_string& ExifModel() const { return Exif().fModel; }
  uint32 ExifISOSpeed() const { return Exif().fISOSpeedRatings[0]; }
  bool HasExifFocalLength() const { return Known(Exif().fFocalLength); }
  dng_unsigned_rational ExifFocalLength() const { return Exif().fFocalLength; }
  bool HasExifFNumber() const { return Known(Exif().fFNumber); }
  dng_unsigned_rational ExifFNumber() const { return Exif().fFNumber; }
  bool HasExifApertureValue() const { return Known(Exif().fApertureValue); }
  dng_unsigned_rational ExifApertureValue() const { return Exif().fApertureValue; }
  // The subject distance, else the approximate focus distance.
  bool HasExifSubjectDistance() const;
  dng_unsigned_rational ExifSubjectDistance() const;
  bool HasExifLensID() const { return !Exif().fLensID.IsEmpty(); }
  const dng_utf8_string& ExifLensID() const { return Exif().fLensID; }
  bool HasExifLensName() const { return !Exif().fLensName.IsEmpty(); }
  const dng_utf8_string& ExifLensName() const { return Exif().fLensName; }
  // Shortest and longest focal length, then their widest f-numbers.
  bool HasExifLensInfo() const { return Known(Exif().fLensInfo[0]) && Known(Exif().fLensInfo[1]); }
  const dng_unsigned_rational* ExifLensInfo() const { return Exif().fLensInfo; }
  bool HasExifFocalPlaneXResolution() const { return Known(Exif().fFocalPlaneXResolution); }
  bool HasExifFocalPlaneYResolution() const { return Known(Exif().fFocalPlaneYResolution); }
  bool HasFocalPlaneResolutionUnit() const;
  dng_unsigned_rational ExifFocalPlaneXResolution() const { return Exif().fFocalPlaneXResolution; }
  dng_unsigned_rational ExifFocalPlaneYResolution() const { return Exif().fFocalPlaneYResolution; }
  uint32 ExifFocalPlaneResolutionUnit() const { return Exif().fFocalPlaneResolutionUnit; }
  bool HasExifFocalLengthIn35mmFilm() const { return Exif().fFocalLengthIn35mmFilm != 0; }
  uint32 ExifFocalLengthIn35mmFilm() const { return Exif().fFocalLengthIn35mmFilm; }

 protected:
  virtual std::unique_ptr<wz_warp_transform> MakeAutoLateralCAWarp(dng_host& host);
  // A two-plane Fujifilm raw image: each plane interpolated on its own, then
  // merged by the model's driver; other two-plane images as the DNG negative.
  void DoMergeStage3(dng_host& host) override;
  // The "Konica Minolta DiMAGE A2" raw data (one 12-bit plane, white level
  // 3500 to 4095, no black level or linearisation table to apply, the active
  // area the whole image) lose the camera's period-7 row pattern through the
  // notch filter, which also scales them to 16 bits; everything else, and
  // data the filter declines, linearises as the DNG negative does.
  void DoBuildStage2(dng_host& host) override;

 private:
  static bool Known(const dng_unsigned_rational& r) { return r.d != 0 && r.n != 0; }
  std::unique_ptr<dng_image> CachedClarityImage(dng_host& host, const wz_params& params, bool output);
  // Drops levels made from an older stage-3 image; under fPyramidLock.
  void DropStaleLevels() const;

  dng_host& fHost;
  uint32 fSourceKind = wz_source_dng;
  std::vector<std::string> fWarnings;
  bool fRendered = false;
  int32 fSourcePhotometric = -1;
  uint32 fSourceBitsPerSample = 0;
  std::vector<uint8> fSourceICCProfile;
  wz_noise_profile_adjust fNoiseProfileAdjust;
  real64 fSourceXResolution = 0.0;
  real64 fSourceYResolution = 0.0;
  uint32 fSourceResolutionUnit = 0;
  bool fHasTransparency = false;
  bool fHasLayers = false;
  uint32 fRawOrientation = 0;
  bool fForbidsReducedLevels = false;
  std::unique_ptr<dng_image> fPreviewImage;
  std::unique_ptr<dng_memory_block> fPreviewData;
  uint32 fPreviewPlanes = 0;
  int32 fPreviewColorSpace = 0;
  dng_digest16 fPreviewSettingsDigest;
  uint32 fVariant = 0;
  std::unique_ptr<wz_dng_source_info> fDNGSourceInfo;
  uint32 fSourceBitDepth = 0;
  bool fHasCachedRendition = false;
  bool fHasExtraImage = false;
  bool fFromNegativeCache = false;
  std::vector<std::unique_ptr<dng_image>> fCacheImages;
  std::mutex fWarpLock;
  bool fWarpAttempted = false;
  std::unique_ptr<wz_warp_transform> fAutoWarp;
  std::unique_ptr<wz_bayer_origin> fBayerOrigin;
  std::mutex fApartLock;
  uint64 fApartGeneration = 0;
  dng_digest16 fApartKey;
  std::array<std::shared_ptr<const dng_image>, kWZPyramidLevels> fApart;
  std::array<std::shared_ptr<const dng_image>, kWZPyramidLevels> fApartMoved;
  std::mutex fPrerenderLock;
  uint64 fPrerenderGeneration = 0;
  std::shared_ptr<wz_prerender_cache> fPrerender;
  std::mutex fChannelCacheLock;
  bool fChannelCacheMade = false;
  std::shared_ptr<wz_render_channel_cache> fChannelCache;
  std::mutex fStatsLock;
  bool fStatsMade = false;
  uint64 fStatsGeneration = 0;
  std::shared_ptr<const wz_image_stats> fStats;
  // One lock for each kind of clarity image: a three-plane image's render
  // may need the one-plane image.
  struct clarity_entry;
  std::mutex fClarityLock[2];
  std::unique_ptr<clarity_entry> fClarity[2];
  std::mutex fGrainLock;
  std::unique_ptr<clarity_entry> fGrain;
  std::mutex fGrayLock;
  uint64 fGrayGeneration = 0;
  uint32 fGrayVersion = 0;
  std::shared_ptr<const dng_image> fGrayImage;
  struct automatic_entry;
  std::mutex fAutoLock;
  std::unique_ptr<automatic_entry> fAutoTone, fAutoGrayMix;
  std::mutex fAutoWhiteLock;
  bool fAutoWhiteMade = false;
  uint64 fAutoWhiteGeneration = 0;
  std::string fAutoWhiteProfileName;
  dng_digest16 fAutoWhiteProfileFingerprint;
  dng_xy_coordinate fAutoWhiteXY;
  std::mutex fWhiteLock;
  bool fWhiteKnown = false;
  dng_xy_coordinate fWhiteXY;
  // Held while a mask is made, so that concurrent renders make it once; the
  // maker takes fPyramidLock itself.
  std::mutex fToneMapMaskLock;
  struct tone_map_mask_entry;
  std::array<std::unique_ptr<tone_map_mask_entry>, kWZPyramidLevels> fToneMapMasks;
  mutable std::mutex fPyramidLock;
  // The stage-3 generation the levels were made from; [0] is unused. A
  // generation rather than the image's address: a new image may be given
  // the freed one's address, or the image may be changed in place.
  mutable uint64 fLevelsGeneration = 0;
  mutable std::array<std::unique_ptr<dng_image>, kWZPyramidLevels> fLevels;
};

// The 2 x 2 block means of an image through BuildReducedImages, the size
// rounded up (an odd side's last row or column repeated into its block):
// integers rounded half up, reals exact sums times one quarter. None for an
// image one pixel wide or high.
std::unique_ptr<dng_image> wz_halve_image(dng_host& host, const dng_image& source);
