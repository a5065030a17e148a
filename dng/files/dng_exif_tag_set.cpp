/*
 * Turns a capture record into TIFF tags spread over three directories: the main one supplied by
 * the caller, and the EXIF and GPS directories held by the object. The constructor fills them in
 * that order and then links the two inner directories from the main one if they hold anything. A
 * value is written when its own "absent" test fails: an empty text, a zero denominator, a 0 or an
 * out-of-range number, depending on the field. Tags built on the way are owned by the object, and
 * several of them point into its buffers, so it has to stay alive until the directories are
 * written.
 */
#include "dng/files/dng_exif_tag_set.h"

#include "dng/files/dng_exif.h"
#include "dng/files/dng_tag_codes.h"

namespace {

// Version "0230" as its four characters, first one most significant.
constexpr uint32 kExifVersion230 = 0x30323330;

// Rejects the unset marker and also any number that would not fit a 16-bit tag. Without it the
// casts below would turn 0x10000 into 0.
bool Set(uint32 value) { return value <= 0xFFFF; }

}  // namespace

dng_exif_tag_set::dng_exif_tag_set(const dng_exif& exif, dng_tiff_directory& mainDirectory, bool makerNoteSafe,
                                   const void* makerNoteData, uint32 makerNoteLength, bool insideDNG)
    : fExifLink(tcExifIFD, 0), fGPSLink(tcGPSInfo, 0) {
  // Has to run before AddExif, because it fills fLensInfo, which AddExif uses again for the lens
  // specification.
  AddMain(mainDirectory, exif, makerNoteSafe, makerNoteData, insideDNG);
  AddExif(exif, makerNoteSafe, makerNoteData, makerNoteLength);
  AddGPS(exif);
  // The size is known once AddExif and AddGPS are done, so the links come last. An empty directory
  // gets no link, and the flag tells the writer so. The link's offset is still 0 here and is set
  // during layout.
  if (fExifIFD.Size() != 0) {
    mainDirectory.AddTag(&fExifLink);
    fAddedExifLink = true;
  }
  if (fGPSIFD.Size() != 0) {
    mainDirectory.AddTag(&fGPSLink);
    fAddedGPSLink = true;
  }
}

void dng_exif_tag_set::AddMain(dng_tiff_directory& main, const dng_exif& exif, bool makerNoteSafe,
                               const void* makerNoteData, bool insideDNG) {
  if (exif.fDateTime.IsValid()) Add(main, Make<tag_exif_date_time>(tcDateTime, exif.fDateTime.DateTime()));
  // The table holds references into the record, so no text is copied to build it; it lives no
  // longer than this call.
  const struct {
    uint16 code;
    const dng_utf8_string& text;
  } texts[] = {{tcMake, exif.fMake},
               {tcModel, exif.fModel},
               {tcSoftware, exif.fSoftware},
               {tcArtist, exif.fArtist},
               {tcImageDescription, exif.fImageDescription},
               {tcCopyright, exif.fCopyright}};
  for (const auto& t : texts)
    if (t.text.NotEmpty()) Add(main, Make<tag_string>(t.code, t.text, true));

  if (insideDNG) {
    // Compared with the marker itself instead of using Set, because this tag has 32 bits and image
    // numbers above 65535 are valid.
    if (exif.fImageNumber != kDNGExifUnset) Add(main, Make<tag_uint32>(tcImageNumber, exif.fImageNumber));
    if (Set(exif.fSelfTimerMode))
      Add(main, Make<tag_uint16>(tcSelfTimerMode, static_cast<uint16>(exif.fSelfTimerMode)));
    // Text and rational share one tag code, so the else keeps the directory from receiving that
    // code twice.
    if (exif.fBatteryLevelA.NotEmpty())
      Add(main, Make<tag_string>(tcBatteryLevel, exif.fBatteryLevelA, true));
    else if (exif.fBatteryLevelR.d != 0)
      Add(main, Make<tag_urational>(tcBatteryLevel, exif.fBatteryLevelR));
  }
  // Copied even when the target is not a DNG file, since AddExif may write the same four values
  // there.
  for (int i = 0; i < 4; ++i) fLensInfo[i] = exif.fLensInfo[i];
  // Only the two focal lengths are required. The f-numbers may have a zero denominator, which EXIF
  // uses for "unknown".
  if (insideDNG && exif.fLensInfo[0].d != 0 && exif.fLensInfo[1].d != 0)
    Add(main, Make<tag_urational_ptr>(tcLensInfo, fLensInfo, 4));
  if (insideDNG && exif.fCameraSerialNumber.NotEmpty())
    Add(main, Make<tag_string>(tcCameraSerialNumberDNG, exif.fCameraSerialNumber, true));
  // Marks the maker note as safe to copy. The condition matches the one in AddExif that writes the
  // note, so the mark does not appear without the note.
  if (makerNoteSafe && makerNoteData) Add(main, Make<tag_uint16>(tcMakerNoteSafety, 1));
}

void dng_exif_tag_set::AddExif(const dng_exif& exif, bool makerNoteSafe, const void* makerNoteData,
                               uint32 makerNoteLength) {
  dng_tiff_directory& dir = fExifIFD;
  // Comparing the packed numbers works because the first character is the most significant: "0221"
  // is 0x30323231, which is below 0x30323330. A missing version is 0 and so counts as older.
  const bool v23 = exif.fExifVersion >= kExifVersion230;

  if (exif.fExifVersion != 0) {
    // Unpacks from the top byte down with shifts of 24, 16, 8 and 0, so 0x30323330 gives the bytes
    // 30 32 33 30, the text "0230". Shifting by hand gives the same order on any processor.
    for (int i = 0; i < 4; ++i) fExifVersion[i] = static_cast<uint8>(exif.fExifVersion >> (24 - 8 * i));
    Add(dir, Make<tag_data_ptr>(tcExifVersion, ttUndefined, 4, fExifVersion));
  }

  // The date itself went into the main directory; EXIF keeps its fraction of a second here.
  if (exif.fDateTime.IsValid() && exif.fDateTime.Subseconds().NotEmpty())
    Add(dir, Make<tag_string>(tcSubsecTime, exif.fDateTime.Subseconds(), true));
  const struct {
    uint16 code;
    uint16 subCode;
    const dng_calendar_time_info& when;
  } dates[] = {{tcDateTimeOriginal, tcSubsecTimeOriginal, exif.fDateTimeOriginal},
               {tcDateTimeDigitized, tcSubsecTimeDigitized, exif.fDateTimeDigitized}};
  for (const auto& d : dates) {
    // Skips the subseconds as well, since a fraction without its date has no meaning.
    if (!d.when.IsValid()) continue;
    Add(dir, Make<tag_exif_date_time>(d.code, d.when.DateTime()));
    if (d.when.Subseconds().NotEmpty()) Add(dir, Make<tag_string>(d.subCode, d.when.Subseconds(), true));
  }

  const struct {
    uint16 code;
    const dng_unsigned_rational& value;
  } urationals[] = {{tcExposureTime, exif.fExposureTime},
                    {tcFNumber, exif.fFNumber},
                    {tcApertureValue, exif.fApertureValue},
                    {tcMaxApertureValue, exif.fMaxApertureValue},
                    {tcSubjectDistance, exif.fSubjectDistance},
                    {tcFocalLength, exif.fFocalLength},
                    {tcDigitalZoomRatio, exif.fDigitalZoomRatio},
                    {tcExposureIndex, exif.fExposureIndex},
                    {tcFocalPlaneXResolution, exif.fFocalPlaneXResolution},
                    {tcFocalPlaneYResolution, exif.fFocalPlaneYResolution}};
  for (const auto& r : urationals)
    if (r.value.d != 0) Add(dir, Make<tag_urational>(r.code, r.value));
  const struct {
    uint16 code;
    const dng_signed_rational& value;
  } srationals[] = {{tcShutterSpeedValue, exif.fShutterSpeedValue},
                    {tcBrightnessValue, exif.fBrightnessValue},
                    {tcExposureBiasValue, exif.fExposureBiasValue}};
  for (const auto& r : srationals)
    if (r.value.d != 0) Add(dir, Make<tag_srational>(r.code, r.value));

  if (exif.fISOSpeedRatings[0] != 0) {
    // The tag has 16 bits, so a rating of 102400 is written as 65535. The 32-bit sensitivity tags
    // further down can still carry the full number.
    const uint32 iso = exif.fISOSpeedRatings[0] > 0xFFFF ? 0xFFFF : exif.fISOSpeedRatings[0];
    Add(dir, Make<tag_uint16>(tcISOSpeedRatings, static_cast<uint16>(iso)));
  }

  const struct {
    uint16 code;
    uint32 value;
  } shorts[] = {{tcExposureProgram, exif.fExposureProgram},
                {tcMeteringMode, exif.fMeteringMode},
                {tcLightSource, exif.fLightSource},
                {tcFlash, exif.fFlash},
                {tcSensingMethod, exif.fSensingMethod},
                {tcCustomRendered, exif.fCustomRendered},
                {tcExposureMode, exif.fExposureMode},
                {tcWhiteBalance, exif.fWhiteBalance},
                {tcSceneCaptureType, exif.fSceneCaptureType},
                {tcGainControl, exif.fGainControl},
                {tcContrast, exif.fContrast},
                {tcSaturation, exif.fSaturation},
                {tcSharpness, exif.fSharpness},
                {tcSubjectDistanceRange, exif.fSubjectDistanceRange},
                {tcFocalPlaneResolutionUnit, exif.fFocalPlaneResolutionUnit}};
  // A 0 passes the test and is written, because for these settings it is a real choice, while the
  // unset marker fails.
  for (const auto& s : shorts)
    if (Set(s.value)) Add(dir, Make<tag_uint16>(s.code, static_cast<uint16>(s.value)));
  // Needs both tests: 0 means unknown for this field, and Set guards the cast.
  if (exif.fFocalLengthIn35mmFilm != 0 && Set(exif.fFocalLengthIn35mmFilm))
    Add(dir, Make<tag_uint16>(tcFocalLengthIn35mmFilm, static_cast<uint16>(exif.fFocalLengthIn35mmFilm)));
  // Both are one UNDEFINED byte in EXIF.
  if (exif.fFileSource <= 0xFF) {
    // Stored in a member because the tag receives its address and is still used after this
    // function returns. The unset marker has already failed the range test.
    fFileSource = static_cast<uint8>(exif.fFileSource);
    Add(dir, Make<tag_data_ptr>(tcFileSource, ttUndefined, 1, &fFileSource));
  }
  if (exif.fSceneType <= 0xFF) {
    fSceneType = static_cast<uint8>(exif.fSceneType);
    Add(dir, Make<tag_data_ptr>(tcSceneType, ttUndefined, 1, &fSceneType));
  }

  if (exif.fCFARepeatPatternRows != 0 && exif.fCFARepeatPatternCols != 0)
    Add(dir, Make<tag_cfa_pattern>(tcCFAPatternExif, exif.fCFARepeatPatternRows, exif.fCFARepeatPatternCols,
                                   exif.fCFAPattern));

  if (exif.fSubjectAreaCount != 0) {
    // Limits the count to the size of both arrays, so a record claiming 9 values yields 4. In EXIF
    // the count carries meaning: 2 is a point, 3 a circle and 4 a rectangle.
    const uint32 n = exif.fSubjectAreaCount > 4 ? 4 : exif.fSubjectAreaCount;
    for (uint32 i = 0; i < n; ++i) fSubjectArea[i] = static_cast<uint16>(exif.fSubjectArea[i]);
    Add(dir, Make<tag_uint16_ptr>(tcSubjectArea, fSubjectArea, n));
  }

  // The tag gets the caller's own pointer and length; the note is not copied here.
  if (makerNoteSafe && makerNoteData)
    Add(dir, Make<tag_data_ptr>(tcMakerNote, ttUndefined, makerNoteLength, makerNoteData));

  if (exif.fUserComment.NotEmpty()) Add(dir, Make<tag_encoded_text>(tcUserComment, exif.fUserComment));

  bool anyID = false;
  // One nonzero byte is enough to make the identifier count as present.
  for (uint8 b : exif.fImageUniqueID.data) anyID = anyID || b != 0;
  if (anyID) {
    static const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
      // Writes the high half of the byte first, so 0x3A becomes "3" and then "A". Sixteen bytes
      // fill positions 0 to 31.
      fImageUniqueID[2 * i] = digits[exif.fImageUniqueID.data[i] >> 4];
      fImageUniqueID[2 * i + 1] = digits[exif.fImageUniqueID.data[i] & 15];
    }
    // The count of 33 includes the closing zero that TIFF text needs. It is already there, because
    // the array starts zeroed and the loop stops before its last element.
    Add(dir, Make<tag_data_ptr>(tcImageUniqueID, ttAscii, 33, fImageUniqueID));
  }

  if (v23) {
    if (exif.fSensitivityType != 0 && Set(exif.fSensitivityType))
      Add(dir, Make<tag_uint16>(tcSensitivityType, static_cast<uint16>(exif.fSensitivityType)));
    // The detailed values explain the plain ISO rating, so they are left out when either the type
    // or the rating is missing.
    if (exif.fSensitivityType != 0 && exif.fISOSpeedRatings[0] != 0) {
      const struct {
        uint16 code;
        uint32 value;
      } isos[] = {{tcStandardOutputSensitivity, exif.fStandardOutputSensitivity},
                  {tcRecommendedExposureIndex, exif.fRecommendedExposureIndex},
                  {tcISOSpeed, exif.fISOSpeed}};
      for (const auto& s : isos)
        if (s.value != 0) Add(dir, Make<tag_uint32>(s.code, s.value));
      // The two latitude values go out as a pair and only beside an ISO speed; one alone is
      // dropped.
      if (exif.fISOSpeed != 0 && exif.fISOSpeedLatitudeyyy != 0 && exif.fISOSpeedLatitudezzz != 0) {
        Add(dir, Make<tag_uint32>(tcISOSpeedLatitudeyyy, exif.fISOSpeedLatitudeyyy));
        Add(dir, Make<tag_uint32>(tcISOSpeedLatitudezzz, exif.fISOSpeedLatitudezzz));
      }
    }
    const struct {
      uint16 code;
      const dng_utf8_string& text;
    } texts[] = {{tcCameraOwnerName, exif.fOwnerName},
                 {tcBodySerialNumber, exif.fCameraSerialNumber},
                 {tcLensMake, exif.fLensMake},
                 {tcLensModel, exif.fLensName},
                 {tcLensSerialNumber, exif.fLensSerialNumber}};
    for (const auto& t : texts)
      if (t.text.NotEmpty()) Add(dir, Make<tag_string>(t.code, t.text, true));
    // Tests the record but writes the copy made by AddMain. There is no check for DNG here, so a
    // DNG file of this EXIF version gets the values in both directories.
    if (exif.fLensInfo[0].d != 0 && exif.fLensInfo[1].d != 0)
      Add(dir, Make<tag_urational_ptr>(tcLensSpecification, fLensInfo, 4));
  }
}

void dng_exif_tag_set::AddGPS(const dng_exif& exif) {
  dng_tiff_directory& dir = fGPSIFD;
  if (exif.fGPSVersionID != 0) {
    // Same unpacking as for the EXIF version, but the bytes are plain numbers: 0x02030000 gives 2,
    // 3, 0, 0.
    for (int i = 0; i < 4; ++i) fGPSVersionID[i] = static_cast<uint8>(exif.fGPSVersionID >> (24 - 8 * i));
    Add(dir, Make<tag_uint8_ptr>(0, fGPSVersionID, 4));
  }
  // GPS codes form a number space of their own, so the small numbers do not clash with TIFF codes.
  // Each reference code is followed directly by the code of its value, as with 1 and 2 for
  // latitude, which the loop relies on.
  const struct {
    uint16 refCode;
    const dng_utf8_string& ref;
    const dng_unsigned_rational* value;
  } coordinates[] = {{1, exif.fGPSLatitudeRef, exif.fGPSLatitude},
                     {3, exif.fGPSLongitudeRef, exif.fGPSLongitude},
                     {19, exif.fGPSDestLatitudeRef, exif.fGPSDestLatitude},
                     {21, exif.fGPSDestLongitudeRef, exif.fGPSDestLongitude}};
  for (const auto& c : coordinates) {
    // A coordinate without its hemisphere is ambiguous, so the pair is written whole or not at
    // all. The first denominator stands for all three.
    if (c.ref.IsEmpty() || c.value[0].d == 0) continue;
    Add(dir, Make<tag_string>(c.refCode, c.ref, true));
    // Points the tag at the record's own array instead of a buffer in this object.
    Add(dir, Make<tag_urational_ptr>(static_cast<uint16>(c.refCode + 1), c.value, 3));
  }
  // Accepts 0, which is a real reference, and drops the unset marker along with anything wider
  // than a byte.
  if (exif.fGPSAltitudeRef <= 0xFF) Add(dir, Make<tag_uint8>(5, static_cast<uint8>(exif.fGPSAltitudeRef)));
  const struct {
    uint16 code;
    const dng_unsigned_rational& value;
  } rationals[] = {{6, exif.fGPSAltitude},     {11, exif.fGPSDOP},          {13, exif.fGPSSpeed},
                   {15, exif.fGPSTrack},       {17, exif.fGPSImgDirection}, {24, exif.fGPSDestBearing},
                   {26, exif.fGPSDestDistance}};
  for (const auto& r : rationals)
    if (r.value.d != 0) Add(dir, Make<tag_urational>(r.code, r.value));
  if (exif.fGPSTimeStamp[0].d != 0) Add(dir, Make<tag_urational_ptr>(7, exif.fGPSTimeStamp, 3));
  const struct {
    uint16 code;
    const dng_utf8_string& text;
  } texts[] = {{8, exif.fGPSSatellites}, {9, exif.fGPSStatus},          {10, exif.fGPSMeasureMode},
               {12, exif.fGPSSpeedRef},  {14, exif.fGPSTrackRef},       {16, exif.fGPSImgDirectionRef},
               {18, exif.fGPSMapDatum},  {23, exif.fGPSDestBearingRef}, {25, exif.fGPSDestDistanceRef},
               {29, exif.fGPSDateStamp}};
  for (const auto& t : texts)
    if (t.text.NotEmpty()) Add(dir, Make<tag_string>(t.code, t.text, true));
  // Codes 27 and 28 go through the same tag class as the user comment, because EXIF defines them
  // as coded text and not as plain ASCII.
  if (exif.fGPSProcessingMethod.NotEmpty()) Add(dir, Make<tag_encoded_text>(27, exif.fGPSProcessingMethod));
  if (exif.fGPSAreaInformation.NotEmpty()) Add(dir, Make<tag_encoded_text>(28, exif.fGPSAreaInformation));
  if (Set(exif.fGPSDifferential)) Add(dir, Make<tag_uint16>(30, static_cast<uint16>(exif.fGPSDifferential)));
  // Repeats the version test from AddExif, since this tag came with EXIF 2.3 and older readers do
  // not expect it.
  if (exif.fExifVersion >= kExifVersion230 && exif.fGPSHPositioningError.d != 0)
    Add(dir, Make<tag_urational>(31, exif.fGPSHPositioningError));
}
