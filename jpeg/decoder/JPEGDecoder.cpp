/*
 * Turns a JPEG byte stream into pixels or coefficient blocks. Parse walks the markers, fills the
 * frame, table and scan state, and on a scan takes one of two routes. A sequential frame whose
 * scan holds all its components is decoded and output one MCU row at a time; other frames have
 * each scan stored in coefficient chunks and are output once the markers end. Both routes meet in
 * ReconstructRow, which splits an MCU row into runs, and Reconstruct, which does the inverse
 * transform, upsampling and colour conversion, possibly on task threads. Entropy decoding stays on
 * the calling thread, since the bit buffer, predictors and restart countdown carry over from block
 * to block. fError holds the first fatal code, and fDelivered counts full-size rows, even for
 * reduced output.
 */
#include "jpeg/decoder/JPEGDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "jpeg/decoder/JPEGColorConvert.h"
#include "jpeg/decoder/JPEGInverseDCT.h"
#include "raw/simd/wz_cpu.h"

namespace NXJPEG::Impl {

namespace {

// Each value is the byte after 0xFF, as NextMarker returns it. Parse derives the frame kind by
// subtraction, so the three SOF values must stay consecutive: kSOF2 gives 0xC2 - 0xC0 + 1 = 3.
enum : int {
  kSOF0 = 0xC0,
  kSOF1 = 0xC1,
  kSOF2 = 0xC2,
  kDHT = 0xC4,
  kSOI = 0xD8,
  kEOI = 0xD9,
  kSOS = 0xDA,
  kDQT = 0xDB,
  kDRI = 0xDD,
  kAPP0 = 0xE0,
  kAPP14 = 0xEE,
  kAPP15 = 0xEF,
};

// Bits of fSeen. ParseScanHeader refuses a scan until the first three are set, and Parse reports
// kNXJPEG_NoScan at its end if the last is not.
enum : uint32_t { kSeenSOF = 1, kSeenDHT = 2, kSeenDQT = 4, kSeenSOS = 8 };

// Shared by the decoders that have no content handler of their own. DecodeSequentialRun compares
// against its address to leave out the call per block.
DefaultDecodeContentHandler gDefaultHandler;

// Maps s magnitude bits to a signed value: a leading 0 bit means negative. For s = 3, v = 5 stays
// 5, while v = 2 is below 4 and gives 2 + 1 - 8 = -5. s must be at least 1, or the shift count
// would be negative, so callers handle size 0 themselves.
inline int Extend(uint32_t v, int s) {
  return v < (1u << (s - 1)) ? static_cast<int>(v) + 1 - (1 << s) : static_cast<int>(v);
}

// For a not negative and b positive: CeilDiv(17, 8) is 24 / 8 = 3.
inline int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

// What one task needs to reconstruct a run of MCUs. It owns nothing: blocks points into a slot, a
// stored chunk or the shared run of zeros, and blockStride must match whichever of them it is.
struct JPEGThreadParams {
  JPEGDecoderBase* decoder;
  const int16_t* blocks[4];
  const uint8_t* counts[4];  // null: every block takes the full transform
  int blockStride[4];        // blocks per block row
  int16_t* samples[4];
  int16_t* upsampled[4];
  int firstMcu;
  int mcuCount;
  int outRow;  // first row of the MCU row within the tile
  int rows;    // rows of it to deliver
};

// One task slot: a chunk's coefficient blocks, the sample rows it is
// reconstructed into, and the parameter block its task starts from.
struct CoefficientChunk : JPEGAllocator {
  // Holds the blocks of all components for a run of MCUs in one MCU row, one component after
  // another. BlockAt allocates it on first use; while it has no data, the whole chunk counts as
  // zero.
  WorkBuffer blocks;
};

// One MCU row of stored coefficients. Rows and chunks that no scan touches cost no block storage,
// so a frame header claiming a huge size does not by itself use up memory.
struct CoefficientRow : JPEGAllocator {
  CoefficientChunk* chunks = nullptr;  // made with the row's first block
  ~CoefficientRow() override { delete[] chunks; }
};

// Working memory for one run of MCUs. A slot may be refilled only after the task using it has been
// waited for. mcus is the width the buffers were made for and sets the block stride even when the
// last run of a row is shorter.
struct SlotBuffers : JPEGAllocator {
  int mcus = 0;
  WorkBuffer blocks[4];
  WorkBuffer counts[4];
  WorkBuffer samples[4];
  WorkBuffer upsampled[4];
  JPEGThreadParams params = {};
};

namespace {

// Bridges the task manager's plain function pointer to the member function. The argument is the
// params block inside a slot, so the slot array must outlive the task's start.
int32_t RunReconstruct(void* argument) {
  // A private copy: the slot's block may be refilled while this task runs late.
  JPEGThreadParams params = *static_cast<JPEGThreadParams*>(argument);
  params.decoder->Reconstruct(params);
  return 0;
}

}  // namespace

// The warning handler is copied, so the caller's struct may go away, though whatever its context
// points to may not. A null handler becomes an empty struct plus a false flag, which AskWarning
// reads as consent to go on.
JPEGDecoderBase::JPEGDecoderBase(JPEGByteSource* source, NXJPEGDecodeOptions options, bool strict,
                                 const NXJPEGWarningHandler* warningHandler, const NXJPEGTaskManager& taskManager)
    : fSource(source),
      fOptions(options),
      fStrict(strict),
      fWarningHandler(warningHandler ? *warningHandler : NXJPEGWarningHandler{}),
      fHasWarningHandler(warningHandler != nullptr),
      fHandler(&gDefaultHandler),
      fTaskManager(taskManager),
      fDefaultTaskManager(DefaultTaskManager()) {}

// The release callback of the caller's task manager runs here, so the decoder has the last use of
// it. The default manager is not released.
JPEGDecoderBase::~JPEGDecoderBase() {
  FreeCoefficients();
  delete[] fSlots;
  if (fTaskManager.release) fTaskManager.release(fTaskManager.context);
}

// Null puts the do-nothing handler back, so fHandler can be called without a test.
void JPEGDecoderBase::SetContentHandler(DecodeContentHandler* handler) {
  fHandler = handler ? handler : &gDefaultHandler;
}

// Returns true to go on. Strict mode turns a warning into a fatal error without asking; otherwise
// a callback that answers false does so. Refusal leaves the code in fError, and callers rely on
// that when they only return false. The count goes up in either case, and NextMarker uses it to
// avoid counting the same damage twice.
bool JPEGDecoderBase::AskWarning(int32_t code) {
  ++fWarnings;
  if (fStrict) {
    fError = code;
    return false;
  }
  if (!fHasWarningHandler || !fWarningHandler.callback) return true;
  if (fWarningHandler.callback(fWarningHandler.context, code)) return true;
  fError = code;
  return false;
}

// ---------------------------------------------------------------------------
// Header and content entry points

int32_t JPEGDecoderBase::ReadHeader(NXJPEGHeader* header, const NXJPEGMetaDataHandler* handler,
                                    NXJPEGEncodedParams* params) {
  // The pointer is kept, not the struct: ParseApplication uses it again for segments met during
  // the later decoding parse, so the handler must live that long.
  fMetaData = handler;
  // Bit 2 is set once the first scan header is reached. A second call then reads nothing from the
  // source and reports the stored frame again.
  if (!(fParseState & 2)) {
    int32_t r = Parse(Mode::kHeader, false);
    if (r) return r;
  }
  fReduced = !(fOptions.reduction[0] == 1 && fOptions.reduction[1] == 1);
  header->width = static_cast<uint16_t>(OutWidth());
  header->height = static_cast<uint16_t>(OutHeight());
  header->componentCount = static_cast<uint8_t>(fComponentCount);
  header->padding[0] = header->padding[1] = header->padding[2] = 0;
  header->colorSpace = fColorSpace;
  if (params) {
    for (int i = 0; i < fComponentCount; ++i) {
      // These are the values as read, in zigzag order and unscaled, unlike fQuant, which is in
      // natural order with the transform's factors multiplied in.
      std::memcpy(params->quantTables[i], fQuantRaw[i], sizeof fQuantRaw[i]);
      params->horizontalSampling[i] = fComponents[i].h;
      params->verticalSampling[i] = fComponents[i].v;
      params->quantTableIndex[i] = fComponents[i].tq;
    }
    params->componentCount = static_cast<uint8_t>(fComponentCount);
    params->frameKind = fFrameKind;
  }
  return 0;
}

// Code 0 asks for a default. If the frame is known it is resolved at once, otherwise fColorSpace
// stays 0 until ParseFrame or Parse fills it in. fColorSpaceChosen keeps ParseFrame from
// overwriting an explicit choice made before the header was read.
int32_t JPEGDecoderBase::SetOutColorSpace(int32_t code) {
  if (code < 0 || code == 3 || code > 7) return kNXJPEG_BadArgument;
  fColorSpace = code;
  fColorSpaceChosen = code != 0;
  if (code == 0 && fComponentCount) fColorSpace = ResolvedColorSpace();
  return 0;
}

bool JPEGDecoderBase::NoColorTransform() const {
  // As other decoders read them: three components are YCbCr unless marked
  // untransformed; four are plain CMYK unless a marker says otherwise.
  if (fComponentCount == 3) return fStoredTransform == 0;
  // A negative value counts as untransformed here but not for three components. So with -1, three
  // components are YCbCr and four are CMYK; with 0, they are RGB and CMYK; with 2, YCbCr and YCCK.
  if (fComponentCount == 4) return fStoredTransform <= 0;
  return false;
}

// An explicit code wins. Otherwise one component gives 2, four give 4 and other counts give 1;
// whether the decoder accepts the pairing is left to OutputChannels in CheckContent.
int32_t JPEGDecoderBase::ResolvedColorSpace() const {
  if (fColorSpace) return fColorSpace;
  return fComponentCount == 1 ? 2 : (fComponentCount == 4 ? 4 : 1);
}

// The method matters for full-size output only, as the reduced path passes 0 itself. A value other
// than 0 also rules out the half-chroma shortcut in Reconstruct.
int32_t JPEGDecoderBase::SetUpsamplingMethod(int32_t method) {
  if (method != 0 && method != 211 && method != 212) return kNXJPEG_BadArgument;
  fUpsampling = method;
  return 0;
}

// Push mode: the writer's callbacks supply and receive the tiles. Progress is reset before
// parsing, so tile numbering starts again at row 0.
int32_t JPEGDecoderBase::ReadContent(int32_t colorSpace, const NXJPEGTiledContentWriter& writer) {
  fWriter = writer;
  if (int32_t r = SetOutColorSpace(colorSpace)) return r;
  fDelivered = 0;
  fMcuRowsDone = 0;
  fBegun = false;
  int32_t r = Parse(Mode::kDecode, false);
  // fBegun is set before the writer's BeginContent is called, so EndContent follows even when
  // BeginContent itself refused or a later tile failed. It is not called when parsing stopped
  // earlier.
  if (fBegun && fWriter.EndContent) fWriter.EndContent(fWriter.context);
  fBegun = false;
  return r;
}

// Sends coefficients to the content handler instead of pixels to a writer. With keepAll, a
// sequential frame too is stored whole and handed out through OnBufferedBlock; without it, a
// streaming frame reports its blocks through OnBlock as they are decoded. The local struct clears
// both flags on each way out, exceptions included.
int32_t JPEGDecoderBase::ReadCoefficients(bool keepAll) {
  fDeliverCoefficients = true;
  fKeepAllCoefficients = keepAll;
  struct Reset {
    bool& flag;
    bool& keep;
    ~Reset() { flag = keep = false; }
  } reset{fDeliverCoefficients, fKeepAllCoefficients};
  return ReadContent(0, NXJPEGTiledContentWriter{});
}

// Describes the next tile in output rows, whereas fDelivered counts full-size rows. With fMaxV 2
// and three MCU rows done, full-size output starts at row 48 but reduced output at 3 * 2 = 6. A
// buffered frame is described as one tile holding all the remaining rows. The max with 0 keeps a
// finished image from wrapping to a large unsigned count.
int32_t JPEGDecoderBase::GetNextTileInfo(NXJPEGRect* rect) {
  if (!rect) return 0;
  if (fStreaming) {
    int first = fReduced ? fMcuRowsDone * fMaxV : static_cast<int>(fDelivered);
    rect->firstRow = static_cast<uint16_t>(first);
    rect->rowCount = static_cast<uint16_t>(std::max(0, std::min(TileRows(), OutHeight() - first)));
  } else {
    int first = fReduced ? 0 : static_cast<int>(fDelivered);
    rect->firstRow = static_cast<uint16_t>(first);
    rect->rowCount = static_cast<uint16_t>(std::max(0, OutHeight() - first));
  }
  rect->firstColumn = 0;
  rect->columnCount = static_cast<uint16_t>(OutWidth());
  return 0;
}

int32_t JPEGDecoderBase::HasMoreTiles(uint8_t* hasMore) {
  // Both sides are full-size rows, so the test holds for reduced output as well.
  if (hasMore) *hasMore = fDelivered < fHeight;
  return 0;
}

// Pull mode: the caller brings the buffer. While fPull is set, GetTileBuffer and PutTile leave the
// writer alone, and the local struct clears the flag on return. A streaming frame yields one MCU
// row per call, while a buffered frame is decoded and delivered whole in one call.
int32_t JPEGDecoderBase::ReadNextTile(const NXJPEGImageContent& content) {
  fOut = content;
  fPull = true;
  struct PullReset {
    bool& flag;
    ~PullReset() { flag = false; }
  } reset{fPull};
  if (fColorSpace == 0 && fComponentCount) fColorSpace = ResolvedColorSpace();
  if (fStreaming) {
    // Streaming tiles are decoded straight from the entropy data, so the header must have been
    // read up to the first scan by an earlier ReadHeader.
    if (!(fSeen & kSeenSOS)) {
      fError = kNXJPEG_NoScan;
      return fError;
    }
    if (!fStreaming) return Parse(Mode::kDecode, true);
    if (fDelivered >= fHeight) return fError;
    if (int32_t r = CheckContent(fOut)) return r;
    // Only the first tile starts with an empty bit buffer. Later tiles must keep the bits already
    // fetched, since MCU rows do not begin on byte boundaries.
    if (fDelivered == 0 && fMcuRowsDone == 0) {
      if (CoefficientBytes() > fMemoryLimit) return kNXJPEG_OutOfMemory;
      ClearBits();
    }
    return DecodeStreamingTile();
  }
  if (fDelivered >= fHeight) return fError;
  return Parse(Mode::kDecode, true);
}

int32_t JPEGDecoderBase::UnusedCacheBytes() { return fSource->UnusedBytes(); }

// ---------------------------------------------------------------------------
// Marker parsing

bool JPEGDecoderBase::NextMarker(int& marker, bool betweenSegments) {
  // The entropy decoder leaves a marker unread and only notes it in fPending. That note is dropped
  // here because the marker itself is about to be taken from the source.
  fPending = kNoMarker;
  JPEGByteSource& s = *fSource;
  bool skipped = false;
  for (;;) {
    // False means the data is used up. Parse then just ends its loop, so a file without an end
    // marker can still be output.
    if (s.cur == s.end && !s.Fill(1)) return false;
    const uint8_t* p = static_cast<const uint8_t*>(std::memchr(s.cur, 0xFF, s.Buffered()));
    if (!p) {
      skipped = true;
      s.cur = s.end;
      continue;
    }
    skipped = skipped || p != s.cur;
    s.cur = p;
    break;
  }
  // Bytes between a segment or scan and the next marker are damage (a scan
  // whose data did not decode as far as they go, or a broken segment): the
  // decode goes on past them, and counts them unless a warning met before
  // told of the same damage already.
  if (skipped && betweenSegments && fWarnings == 0) ++fWarnings;
  // Skips the 0xFF found above and any fill bytes after it: FF FF DB yields marker 0xDB, with the
  // source placed just behind it.
  for (;;) {
    int b = s.Peek(0);
    if (b < 0) return false;
    if (b != 0xFF) break;
    ++s.cur;
  }
  // A 0x00 after 0xFF is stuffing inside entropy data; the dispatch ignores it.
  marker = *s.cur++;
  return true;
}

// Reads a segment's length and tries to buffer its body. body is what the segment claims,
// available what is really there, and parsers must test both before reading. A quantization
// segment of length 67 has body 65: one id byte and 64 values.
int32_t JPEGDecoderBase::SegmentBody(uint32_t& body, uint32_t& available) {
  JPEGByteSource& s = *fSource;
  if (s.Checks() && !s.Fill(2)) {
    // Without a length there is no telling where the segment ends, so parsing fails whatever the
    // answer to the warning.
    AskWarning(kNXJPEG_Truncated);
    return kNXJPEG_Truncated;
  }
  uint16_t length = s.ReadU16();
  // The length counts its own two bytes; less is no segment at all.
  if (length < 2) return kNXJPEG_CorruptData;
  body = length - 2u;
  available = body;
  if (s.Checks() && !s.Fill(body)) available = std::min(body, s.Buffered());
  return 0;
}

// Zero bytes is a no-op, which lets the parsers pass the remainder of a body without testing it.
void JPEGDecoderBase::SkipBody(uint32_t bytes) {
  if (bytes && !fSource->Skip(bytes)) Throw(kNXJPEG_SkipFailed);
}

// Runs the marker loop for both passes. In fParseState, bit 2 says a scan header was reached and
// bit 4 that a scan's data was dealt with. A header pass stops just before the entropy data; a
// decoding pass can resume there. Inside the switch a break leaves only the switch, so cases end
// the loop through stopped or fError, which are tested below it.
int32_t JPEGDecoderBase::Parse(Mode mode, bool pull) {
  fPadding = 0;
  JPEGByteSource& s = *fSource;
  int32_t result = 0;
  bool stopped = false;
  int marker = 0;
  bool haveMarker = false;
  // Coefficient buffers live for one decoding parse, also when it throws.
  struct CoefficientRelease {
    JPEGDecoderBase* decoder;
    ~CoefficientRelease() {
      if (decoder) decoder->FreeCoefficients();
    }
  } release{mode == Mode::kDecode ? this : nullptr};

  // An earlier pass already consumed the marker and scan header, so the loop starts as if SOS had
  // just been read. fScanHeaderRead makes it count as standalone, which keeps SegmentBody from
  // taking entropy bytes for a length.
  if (fParseState & 2) {
    marker = kSOS;
    haveMarker = true;
  } else {
    while (NextMarker(marker)) {
      if (marker == kSOI) {
        haveMarker = true;
        break;
      }
    }
  }

  while (haveMarker && !stopped) {
    uint32_t body = 0, available = 0;
    // Every marker but these carries a length and a body.
    const bool standalone = marker == kSOI || marker == kEOI || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) ||
                            (marker == kSOS && fScanHeaderRead);
    if (!standalone && (result = SegmentBody(body, available))) break;
    // The file ends inside a table or scan header after the first scan: the
    // rest of the image is missing, as when a scan's data is cut short.
    if (!standalone && available < body && (fParseState & 4)) {
      if (!AskWarning(kNXJPEG_Truncated)) result = kNXJPEG_Truncated;
      break;
    }
    switch (marker) {
      case kSOI: fHandler->OnStartOfImage(); break;
      case kSOF0:
      case kSOF1:
      case kSOF2: {
        fFrameKind = marker - kSOF0 + 1;
        if (marker == kSOF2) fProgressive = true;
        if (int32_t r = ParseFrame(body, available)) {
          fError = r;
          break;
        }
        // The handler can end the parse once it knows the frame; its nonzero code becomes the
        // result.
        if (int32_t r = fHandler->CheckAfterFrame()) {
          result = r;
          stopped = true;
        }
        break;
      }
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
      case 0xC9:
      case 0xCA:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF:
        // Lossless, hierarchical and arithmetic-coded frames are not decoded.
        SkipBody(body);
        // No error is set here. If no scan came before, the checks at the end turn this into
        // kNXJPEG_NoScan.
        stopped = true;
        break;
      case kDHT:
        if (int32_t r = ParseHuffman(body, available)) fError = r;
        break;
      case kDQT:
        if (int32_t r = ParseQuantization(body, available)) fError = r;
        break;
      case kDRI:
        if (body < 2 || available < 2) {
          result = fError;
          stopped = true;
          break;
        }
        // An interval of 0 turns restarts off. The value is copied to the countdown when a scan
        // starts, so a change takes effect with the next scan.
        fRestartInterval = s.ReadU16();
        fHandler->OnRestartInterval(fRestartInterval);
        SkipBody(body - 2);
        break;
      case kSOS: {
        fParseState |= 2;
        // Neither kind can be output as it is decoded: a progressive frame refines the same
        // coefficients over several scans, and keepAll wants them after the last one.
        if (fProgressive || fKeepAllCoefficients) fStreaming = false;
        if (!fScanHeaderRead) {
          if (int32_t r = ParseScanHeader(body, available)) {
            fError = r;
            result = r;
            stopped = true;
            break;
          }
          fScanHeaderRead = true;
        }
        // The source now stands at the first entropy byte, and fScanHeaderRead stays set so that
        // the decoding pass does not read the header again.
        if (mode == Mode::kHeader) {
          stopped = true;
          break;
        }
        // The header is used up by this scan; the next SOS must read its own.
        fScanHeaderRead = false;
        if (fColorSpace == 0) fColorSpace = ResolvedColorSpace();
        // Uses the size of the whole image's coefficients even for a streaming frame, so the
        // memory limit also bounds the image size a streaming decode accepts.
        if (CoefficientBytes() > fMemoryLimit) {
          result = fError = kNXJPEG_OutOfMemory;
          stopped = true;
          break;
        }
        if (fStreaming) {
          // Once all rows are delivered, a further scan's data is not decoded; NextMarker runs
          // past it to the next marker.
          if (fDelivered < fHeight) {
            ClearBits();
            if (pull) {
              if ((result = CheckContent(fOut))) {
                stopped = true;
                break;
              }
              // Pull mode over a streaming frame delivers one tile per call.
              result = DecodeStreamingTile();
              stopped = true;
              break;
            }
            if ((result = BeginContent())) {
              stopped = true;
              break;
            }
            while (fDelivered < fHeight && !fError) {
              if ((result = DecodeStreamingTile())) break;
            }
            if (result) {
              stopped = true;
              break;
            }
          }
        } else {
          // Each scan walks the whole image; real files have a few dozen, so
          // thousands of them can only be made to stall the decoder.
          if (++fScansDecoded > kMaxScans) {
            result = fError = kNXJPEG_BadScanHeader;
            stopped = true;
            break;
          }
          // Made at the first scan and kept for the later ones, which add to the same
          // coefficients.
          if (!fCoefficientsAllocated) AllocateCoefficients();
          if (int32_t r = DecodeBufferedScan()) fError = r;
        }
        // From here on a table cut short is only a warning, and stored coefficients may be output.
        fParseState |= 4;
        break;
      }
      case kEOI:
        fHandler->OnEndOfImage();
        stopped = true;
        break;
      default:
        // Restart markers and stuffed zeros met outside entropy decoding are passed over without
        // effect.
        if (standalone) break;
        if (marker >= kAPP0 && marker <= kAPP15) {
          if (int32_t r = ParseApplication(marker, body)) fError = r;
        } else {
          SkipBody(body);
        }
        break;
    }
    if (stopped) break;
    if (fError) {
      result = fError;
      stopped = true;
      break;
    }
    haveMarker = NextMarker(marker, true);
  }

  // A buffered frame is output only now, when no scan can change it any more. Scans that ended
  // early still count: their unread coefficients are zero. BeginContent must come first in push
  // mode so that the writer learns the tile size before it is asked for a buffer.
  if (mode == Mode::kDecode && (fParseState & 4) && !fStreaming && fCoefficientsAllocated && !fError && !result &&
      fDelivered < fHeight) {
    fPull = pull;
    if (!pull) result = BeginContent();
    if (!result) result = BufferedOutput();
  }
  // A failure of its own outranks the end checks, which explain a stream
  // that simply held no decodable scan.
  if (result) return result;
  if (fError && fError != kNXJPEG_NoScan) return fError;
  if (!(fSeen & kSeenSOS) || fWidth == 0 || fHeight == 0) {
    fError = kNXJPEG_NoScan;
    return kNXJPEG_NoScan;
  }
  return mode == Mode::kDecode ? fError : 0;
}

// Reads size and sampling factors. The fixed part takes 6 bytes and each component 3, so three
// components need a body of 15.
int32_t JPEGDecoderBase::ParseFrame(uint32_t body, uint32_t available) {
  JPEGByteSource& s = *fSource;
  if (body <= 5 || available < 6) return kNXJPEG_BadFrameHeader;
  // The first frame header fixes the dimensions and components. The body of a later one is
  // skipped, because buffers and tiles may already have been sized from the first.
  if (fSeen & kSeenSOF) {
    s.ReadU16();
    s.ReadU16();
    s.ReadU16();
    SkipBody(body - 6);
    return 0;
  }
  uint8_t precision = s.ReadByte();
  fHeight = s.ReadU16();
  fWidth = s.ReadU16();
  int count = s.ReadByte();
  // Only 8-bit samples are decoded; 12-bit data would come out as garbage.
  if (precision == 12) return kNXJPEG_NoScan;
  if (precision != 8) return kNXJPEG_BadFrameHeader;
  if (count == 0 || count > 4) return kNXJPEG_BadComponentCount;
  fSeen |= kSeenSOF;
  fComponentCount = count;
  // A code the caller chose before the frame was known stays chosen.
  if (!fColorSpaceChosen) fColorSpace = count == 1 ? 2 : (count == 3 ? 1 : (count == 4 ? 4 : 0));
  if (body < 6u + 3u * count || available < 6u + 3u * count) return kNXJPEG_BadFrameHeader;
  fMaxH = fMaxV = 1;
  for (int i = 0; i < count; ++i) {
    FrameComponent& c = fComponents[i];
    c.id = s.ReadByte();
    uint8_t f = s.ReadByte();
    c.h = f >> 4;
    c.v = f & 15;
    c.tq = s.ReadByte();
    if (c.h == 0 || c.h > 4 || c.v == 0 || c.v > 4 || c.tq > 3) return kNXJPEG_BadFrameHeader;
    // A lone component is never interleaved, so its MCU is a single block whatever factors the
    // file states. With 1 here, fMaxH and fMaxV become 1 too and no upsampling takes place.
    if (count == 1) c.h = c.v = 1;
    fMaxH = std::max<int>(fMaxH, c.h);
    fMaxV = std::max<int>(fMaxV, c.v);
  }
  // Upsampling works with whole ratios only. Factors 2 and 4 give ratio 2; factors 2 and 3 would
  // need one and a half and are refused.
  for (int i = 0; i < count; ++i)
    if (fMaxH % fComponents[i].h || fMaxV % fComponents[i].v) return kNXJPEG_BadSampling;
  SkipBody(body - 6 - 3 * count);
  // Reduced output has one pixel per block of the densest component: 7 MCU columns with fMaxH 2
  // give 14 pixels. Whole MCUs are counted, padding included, and the result is clamped to fit 16
  // bits.
  fReducedWidth = static_cast<uint16_t>(std::min(0xFFFF, fMaxH * McuColumns()));
  fReducedHeight = static_cast<uint16_t>(std::min(0xFFFF, fMaxV * McuRows()));
  fHandler->OnFrameHeader(fWidth, fHeight, fComponents, count);
  return 0;
}

// One segment may hold several tables, so the loop runs until the body is used up. Each is kept in
// three forms: raw in stream order, scaled fixed point in natural order, and the narrow form the
// SIMD transforms take.
int32_t JPEGDecoderBase::ParseQuantization(uint32_t body, uint32_t available) {
  JPEGByteSource& s = *fSource;
  uint32_t left = body;
  while (left > 0) {
    if (available < 1) return kNXJPEG_ShortQuantTable;
    uint8_t pq = s.ReadByte();
    --left;
    --available;
    int precision = pq >> 4, id = pq & 15;
    if (id > 3) return kNXJPEG_BadQuantTableId;
    if (precision > 1) return kNXJPEG_BadQuantPrecision;
    // High nibble 1 means 16-bit entries, so 64 values take 128 bytes.
    uint32_t size = precision ? 128 : 64;
    if (left < size || available < size) return kNXJPEG_ShortQuantTable;
    uint16_t natural[64];
    for (int i = 0; i < 64; ++i) {
      uint16_t q = precision ? s.ReadU16() : s.ReadByte();
      fQuantRaw[id][i] = q;
      int p = kZigZag[i];
      natural[p] = q;
      // Multiplying the transform's row and column scale factors in here saves doing it for each
      // block. The product is stored with 16 fraction bits and rounded: where both factors are 1,
      // q = 16 becomes 16 * 65536 = 1048576.
      double scaled = q * kAANScale[p >> 3] * kAANScale[p & 7];
      fQuant[id][p] = static_cast<int64_t>(scaled * 65536.0 + 0.5);
    }
    // Derived from the scaled table, so it must follow the loop that fills all 64 entries.
    MakeNarrowQuant(fQuant[id], fNarrowQuant[id]);
    left -= size;
    available -= size;
    fQuantDefined[id] = true;
    fHandler->OnQuantizationTable(precision, natural, id);
  }
  fSeen |= kSeenDQT;
  return 0;
}

// Reads tables until the bytes at hand are used up. Each is a class and id byte, 16 counts of
// codes per length and then the symbols: with counts adding up to 12, a table takes 1 + 16 + 12 =
// 29 bytes. Byte 0x11 selects AC table 1.
int32_t JPEGDecoderBase::ParseHuffman(uint32_t body, uint32_t available) {
  JPEGByteSource& s = *fSource;
  uint32_t left = std::min(body, available);
  uint32_t skip = body - left;
  while (left > 0) {
    uint8_t tc = s.ReadByte();
    --left;
    int cls = tc >> 4, id = tc & 15;
    if (id > 3 || cls > 1) return kNXJPEG_BadHuffmanTable;
    if (left < 16) return kNXJPEG_BadHuffmanTable;
    uint8_t counts[16];
    int total = 0;
    // Stores the count and adds it to the total in one expression. Sixteen bytes can add up to
    // 4080, hence the two checks below: one against the bytes left, one against the size of
    // symbols.
    for (int i = 0; i < 16; ++i) total += counts[i] = s.ReadByte();
    left -= 16;
    if (static_cast<uint32_t>(total) > left) return kNXJPEG_BadHuffmanTable;
    if (total > 256) return kNXJPEG_BadHuffmanTable;
    uint8_t symbols[256];
    for (int i = 0; i < total; ++i) symbols[i] = s.ReadByte();
    left -= total;
    HuffmanTable& t = cls ? fAC[id] : fDC[id];
    if (int32_t r = t.Build(counts, symbols, cls == 1)) {
      if (r == kNXJPEG_CorruptData) {
        // A magnitude category beyond 11 ends the segment.
        SkipBody(left + skip);
        fSeen |= kSeenDHT;
      }
      return r;
    }
    if (cls)
      fHandler->OnACTable(t, 4);
    else
      fHandler->OnDCTable(t, 4);
  }
  SkipBody(skip);
  fSeen |= kSeenDHT;
  return 0;
}

// Checks a scan header against the frame and the tables seen so far. The result is built in a
// local record and copied to fScan only when it has passed, so a refused header leaves the
// previous scan's values in place.
int32_t JPEGDecoderBase::ParseScanHeader(uint32_t body, uint32_t available) {
  JPEGByteSource& s = *fSource;
  fSeen |= kSeenSOS;
  if (!(fSeen & kSeenSOF)) return kNXJPEG_ScanBeforeFrame;
  if (!(fSeen & kSeenDQT)) return kNXJPEG_ScanBeforeQuant;
  if (!(fSeen & kSeenDHT)) return kNXJPEG_ScanBeforeHuffman;
  if (available < 1 || body < 1) return kNXJPEG_BadScanHeader;
  int count = s.ReadByte();
  // The count byte, two bytes per component and three closing bytes: a scan of three components
  // needs 1 + 6 + 3 = 10.
  if (count < 1 || count > 4 || body < 2u * count + 4 || available < 2u * count + 4) return kNXJPEG_BadScanHeader;
  ScanRecord scan = {};
  scan.count = count;
  for (int i = 0; i < count; ++i) {
    uint8_t id = s.ReadByte();
    uint8_t tables = s.ReadByte();
    int index = -1;
    for (int c = 0; c < fComponentCount; ++c)
      if (fComponents[c].id == id) index = c;
    if (index < 0) return kNXJPEG_BadScanHeader;
    // A component listed twice would have its blocks decoded twice in each MCU, so it is refused.
    for (int j = 0; j < i; ++j)
      if (scan.components[j].frameIndex == index) return kNXJPEG_BadScanHeader;
    ScanComponent& sc = scan.components[i];
    sc.frameIndex = static_cast<uint8_t>(index);
    sc.dcTable = tables >> 4;
    sc.acTable = tables & 15;
    if (sc.dcTable > 3 || sc.acTable > 3) return kNXJPEG_BadScanHeader;
    // A scan of one component is not interleaved: its unit is one block, whatever the component's
    // sampling factors.
    sc.h = count == 1 ? 1 : fComponents[index].h;
    sc.v = count == 1 ? 1 : fComponents[index].v;
  }
  scan.ss = s.ReadByte();
  scan.se = s.ReadByte();
  uint8_t a = s.ReadByte();
  scan.ah = a >> 4;
  scan.al = a & 15;
  if (scan.ss > 63 || scan.se > 63 || scan.se < scan.ss || scan.ah > 13 || scan.al > 13) return kNXJPEG_BadScanHeader;
  // Progressive DC scans carry no AC band, and AC bands come one component
  // at a time; anything else would walk outside the coefficient layout.
  if (fProgressive && ((scan.ss == 0 && scan.se != 0) || (scan.ss > 0 && count != 1))) return kNXJPEG_BadScanHeader;
  SkipBody(body - (2 * count + 4));
  fScan = scan;
  fHandler->OnScanHeader(fScan);
  // With a component left for a later scan, finished pixel rows cannot be made from this one, so
  // the frame switches to stored coefficients.
  if (count != fComponentCount) fStreaming = false;
  return 0;
}

// Offers the payload to the metadata handler and picks up the colour transform byte from APP14. A
// handler that leaves buffer null declines the segment, which is then skipped except for the 12
// bytes this decoder wants itself.
int32_t JPEGDecoderBase::ParseApplication(int marker, uint32_t body) {
  int kind = marker & 15;
  void* buffer = nullptr;
  if (fMetaData && fMetaData->GetBuffer)
    fMetaData->GetBuffer(fMetaData->context, static_cast<uint8_t>(kind), body, &buffer);
  const uint8_t* id = nullptr;
  uint8_t local[12];
  // A segment cut short is reported as incomplete and is a warning: what
  // came before it has been read and may be all the caller wants.
  auto incomplete = [&] { return AskWarning(kNXJPEG_Truncated) ? 0 : fError; };
  if (buffer) {
    bool complete = fSource->Copy(buffer, body);
    // Called for a short copy too, with complete false, so the receiver gets its buffer back in
    // either case.
    if (fMetaData->Deliver) fMetaData->Deliver(fMetaData->context, static_cast<uint8_t>(kind), body, buffer, complete);
    if (!complete) return incomplete();
    if (marker == kAPP14 && body >= 12) id = static_cast<const uint8_t*>(buffer);
  } else if (marker == kAPP14 && body >= 12) {
    if (!fSource->Copy(local, 12)) return incomplete();
    id = local;
    SkipBody(body - 12);
  } else {
    SkipBody(body);
  }
  // Any encoder's 12-byte payload counts, whatever its five identifier bytes:
  // the transform byte says how the samples are stored. A shorter segment is
  // someone else's and leaves the last word standing.
  if (id) fStoredTransform = id[11];
  return 0;
}

// ---------------------------------------------------------------------------
// Entropy decoding

void JPEGDecoderBase::ClearBits() {
  // Forgets the state of the previous scan's data. fTruncationAsked belongs to it: the question
  // about missing data is put at most once between two calls. Predictors and the restart countdown
  // are set separately.
  fBits = 0;
  fBitCount = 0;
  fPadding = 0;
  fMarkerPadding = 0;
  fRanIntoMarker = false;
  fPending = kNoMarker;
  fTruncationAsked = false;
}

// Fetches one entropy byte where FillBits' shortcut does not apply. FF 00 yields the data byte
// 0xFF, and in FF FF the first byte is dropped as fill. A marker is recorded in fPending but not
// consumed, so that FindRestart or NextMarker can find it. At the end of the data it returns zeros
// and counts them in fPadding.
uint32_t JPEGDecoderBase::EntropyByteSlow() {
  JPEGByteSource& s = *fSource;
  for (;;) {
    if (s.cur == s.end && !s.Fill(1)) {
      fPadding += 8;
      return 0;
    }
    uint8_t b = *s.cur;
    if (b != 0xFF) {
      ++s.cur;
      return b;
    }
    // An 0xFF as the very last byte has nothing after it to make it a marker, so it is taken as
    // data.
    if (s.Buffered() < 2 && !s.Fill(2)) {
      ++s.cur;
      return 0xFF;
    }
    uint8_t n = s.cur[1];
    if (n == 0x00) {
      s.cur += 2;
      return 0xFF;
    }
    if (n == 0xFF) {
      ++s.cur;
      continue;
    }
    if (n >= 0xD0 && n <= 0xD7) {
      fPending = n - 0xD0;
      return 0;
    }
    fPending = kOtherMarker;
    return n;
  }
}

// Tops the buffer up to at least 57 bits. Bits are kept left-aligned: the next one to read is bit
// 63, and with 10 bits held, a new byte is shifted left by 46. Once a marker waits, zeros are fed
// and counted instead, so decoding cannot run past it into the next segment.
inline void JPEGDecoderBase::FillBits() {
  JPEGByteSource& s = *fSource;
  while (fBitCount <= 56) {
    uint32_t b;
    if (fPending != kNoMarker) {
      b = 0;
      fMarkerPadding += 8;
    } else if (s.end - s.cur >= 2 && s.cur[0] != 0xFF)
      b = *s.cur++;
    else
      b = EntropyByteSlow();
    fBits |= static_cast<uint64_t>(b) << (56 - fBitCount);
    fBitCount += 8;
  }
}

inline uint32_t JPEGDecoderBase::GetBits(int n) {
  // Shifting a 64-bit value by 64 is undefined, so a request for no bits must return early.
  if (n == 0) return 0;
  if (fBitCount < n) FillBits();
  uint32_t v = static_cast<uint32_t>(fBits >> (64 - n));
  fBits <<= n;
  fBitCount -= n;
  return v;
}

// Finds codes too long for the look-ahead table by trying each length against the largest code of
// that length. The caller must have at least 16 bits in fBits. On success the code is consumed; on
// failure nothing is, and -1 comes back.
int JPEGDecoderBase::DecodeSlow(const HuffmanTable& t) {
  uint32_t code16 = static_cast<uint32_t>(fBits >> 48);
  for (int l = kLookBits + 1; l <= t.maxLength; ++l) {
    int32_t code = static_cast<int32_t>(code16 >> (16 - l));
    if (code <= t.maxCode[l]) {
      fBits <<= l;
      fBitCount -= l;
      // The mask keeps the index within 0 to 255 even for a damaged table or code.
      return t.symbols[(t.valueOffset[l] + code) & 255];
    }
  }
  // No code in the bits before a waiting marker. Nothing is taken, so the
  // padding count alone would not show that the data ended.
  if (fPending != kNoMarker) fRanIntoMarker = true;
  return -1;
}

// Used by the progressive decoders. DecodeBlock has its own copy of this step that works on local
// variables.
inline int JPEGDecoderBase::DecodeSymbol(const HuffmanTable& t) {
  if (fBitCount < 16) FillBits();
  const HuffLook& e = t.look[fBits >> (64 - kLookBits)];
  if (e.length != kLookMiss) {
    fBits <<= e.length;
    fBitCount -= e.length;
    return e.symbol;
  }
  return DecodeSlow(t);
}

// Drops the remaining bits of the interval and scans forward to the next marker. Ordinary bytes
// and stuffed FF 00 pairs are passed over, which is how decoding catches up after damage. Returns
// 0 to 7 for a restart marker, which is consumed, or kOtherMarker.
int JPEGDecoderBase::FindRestart() {
  JPEGByteSource& s = *fSource;
  fBits = 0;
  fBitCount = 0;
  fPadding = 0;
  fMarkerPadding = 0;
  fRanIntoMarker = false;
  fPending = kNoMarker;
  for (;;) {
    if (s.Buffered() < 2 && !s.Fill(2)) {
      // The data ended where a restart marker was due: the rest of the scan
      // is missing, as with any truncated scan.
      if (!fTruncationAsked) {
        fTruncationAsked = true;
        AskWarning(kNXJPEG_Truncated);
      }
      return kOtherMarker;
    }
    if (s.cur[0] == 0xFF && s.cur[1] != 0x00 && s.cur[1] != 0xFF) {
      int n = s.cur[1];
      if (n >= 0xD0 && n <= 0xD7) {
        s.cur += 2;
        return n - 0xD0;
      }
      // Left unread, so that NextMarker finds it when the scan returns to Parse.
      return kOtherMarker;
    }
    ++s.cur;
  }
}

bool JPEGDecoderBase::CheckTruncation() {
  // The zero bits fed while a marker waits are missing data as much as those
  // fed past the file's end: a file cut short and closed with an end marker
  // is truncated all the same.
  if (PastData() && !fTruncationAsked) {
    fTruncationAsked = true;
    if (!AskWarning(kNXJPEG_Truncated)) return false;
  }
  return fError == 0;
}

// Runs at a scan's start and after each restart marker, which makes the intervals independent:
// damage in one does not shift the DC values of the next.
void JPEGDecoderBase::ResetPredictors() {
  for (auto& p : fPredictor) p = 0;
  fEOBRun = 0;
}

// Called after each MCU, or after each block of a one-component scan. With interval 4, the fourth
// call reloads the countdown and looks for the marker. ended is set when some other marker or the
// end of the data comes instead. That is also the normal outcome after the last unit when the
// interval divides their number. False means a fatal error.
bool JPEGDecoderBase::AfterRestartUnit(bool& ended) {
  ended = false;
  if (!fRestartInterval) return true;
  if (--fRestartCountdown) return true;
  fRestartCountdown = fRestartInterval;
  int r = FindRestart();
  if (r == kOtherMarker) {
    ended = true;
    return fError == 0;
  }
  ResetPredictors();
  return true;
}

// Decodes one sequential block into memory the caller has zeroed, since zero coefficients are
// mostly not written. count comes back as the number of zigzag positions reached: 1 for a block
// with only a DC value. Reconstruct picks its transform by it. A block given up at a waiting
// marker reports 0.
bool JPEGDecoderBase::DecodeBlock(int16_t* block, const ScanComponent& sc, int& count) {
  const HuffmanTable& dc = fDC[sc.dcTable];
  const HuffmanTable& ac = fAC[sc.acTable];
  // The bit buffer lives in locals here; the members are brought up to date
  // around the calls that use them. A refill leaves at least 32 bits: a
  // code of 16 bits or less and its magnitude bits (11 at most) are there.
  uint64_t bits = fBits;
  int have = fBitCount;
  const auto refill = [&]() __attribute__((always_inline)) {
    if (fPending == kNoMarker && fSource->end - fSource->cur >= 8) {
      // Eight bytes at once when none of them is 0xFF (a stuffed zero or a
      // marker); the whole bytes that fit are taken.
      uint64_t w;
      std::memcpy(&w, fSource->cur, 8);
      // The classic test for a zero byte, applied to ~w: a byte of ~w is zero exactly where w has
      // 0xFF.
      if (!((~w - 0x0101010101010101ull) & w & 0x8080808080808080ull)) {
        // A little-endian load puts the first stream byte lowest; the swap moves it to the top,
        // where the bit buffer wants it.
        w = __builtin_bswap64(w);
        const int n = (64 - have) >> 3;
        // Keeps n whole bytes and places them behind the bits held. With have = 10, n is 54 >> 3 =
        // 6: the mask keeps the top 48 bits and have becomes 58. As refill runs only below 32
        // bits, n lies between 4 and 8, so the mask's shift stays below 64.
        bits |= (w & (~uint64_t(0) << (64 - 8 * n))) >> have;
        have += 8 * n;
        fSource->cur += n;
      }
    }
    if (have < 32) {
      fBits = bits;
      fBitCount = have;
      FillBits();
      bits = fBits;
      have = fBitCount;
    }
  };

  // A code's symbol from its look-ahead entry, else by the slow search
  // (-1 when no code matches).
  const auto symbolOf = [&](const HuffmanTable& table, const HuffLook& e) __attribute__((always_inline)) {
    if (e.length != kLookMiss) {
      bits <<= e.length;
      have -= e.length;
      return int(e.symbol);
    }
    // DecodeSlow works on the members, so the locals are written out before the call and read back
    // after it.
    fBits = bits;
    fBitCount = have;
    const int symbol = DecodeSlow(table);
    bits = fBits;
    have = fBitCount;
    return symbol;
  };

  if (have < 32) refill();
  const int sym = symbolOf(dc, dc.look[bits >> (64 - kLookBits)]);
  // A DC code that cannot be read is fatal, unlike a bad AC code below: each later block of the
  // component is coded as a difference from this value.
  if (sym < 0) {
    fError = kNXJPEG_BadHuffmanTable;
    return false;
  }
  const int t = sym & 15;
  int diff = 0;
  if (t) {
    diff = Extend(static_cast<uint32_t>(bits >> (64 - t)), t);
    bits <<= t;
    have -= t;
  }
  // DC values are coded as differences from the component's previous block: after 100, a
  // difference of -5 gives 95. The predictor is kept per frame component, not per position in the
  // scan.
  int16_t& pred = fPredictor[sc.frameIndex];
  pred = static_cast<int16_t>(pred + diff);
  block[0] = pred;

  int k = 1;
  while (k < 64) {
    if (have < 32) refill();
    const HuffLook& e = ac.look[bits >> (64 - kLookBits)];
    // A combined entry covers code and magnitude bits in one look-up, with the value already
    // sign-extended. With k = 1, run 2 and value -3, coefficient 3 becomes -3 and k moves on to 4.
    if (e.combined) {
      bits <<= e.combined;
      have -= e.combined;
      k += e.run;
      // On damaged data k can exceed 63, as with k = 60 and a run of 15. The mask keeps the write
      // inside the block, and the loop ends because k itself is not reduced.
      block[kZigZag[k & 63]] = e.value;
      ++k;
      continue;
    }
    const int symbol = symbolOf(ac, e);
    if (symbol < 0) {
      // The bits before a marker ran out. That is missing data rather than a bad code, so
      // CheckTruncation below puts the question.
      if (fPending != kNoMarker) {
        k = 0;
        break;
      }
      // If the caller accepts the warning, the block keeps the coefficients read so far; the rest
      // stay zero.
      if (!AskWarning(kNXJPEG_CorruptData)) k = 0;
      break;
    }
    int r = symbol >> 4, s = symbol & 15;
    if (s == 0) {
      // Size 0 with a run below 15 ends the block. Run 15 stands for sixteen zeros, the fifteen
      // added here and the one stepped over after them.
      if (r != 15) break;
      k += 15;
      block[kZigZag[k & 63]] = 0;
      ++k;
      continue;
    }
    // At least 16 bits remain after a code of 16 bits or less: the magnitude
    // bits (11 at most) are there.
    k += r;
    block[kZigZag[k & 63]] = static_cast<int16_t>(Extend(static_cast<uint32_t>(bits >> (64 - s)), s));
    bits <<= s;
    have -= s;
    ++k;
  }
  // The members must be current before CheckTruncation looks at them and before the next block
  // loads them.
  fBits = bits;
  fBitCount = have;
  count = std::min(k, 64);
  return CheckTruncation();
}

// Decodes up to mcuCount MCUs into a slot on the streaming route. False means a fatal error. If
// the data ends at a restart point it returns true, and the blocks not reached keep the zeros and
// zero counts set at the start.
bool JPEGDecoderBase::DecodeSequentialRun(SlotBuffers& slot, int mcuCount) {
  const int stride[4] = {slot.mcus * fComponents[0].h, slot.mcus * fComponents[1].h, slot.mcus * fComponents[2].h,
                         slot.mcus * fComponents[3].h};
  for (int c = 0; c < fComponentCount; ++c) {
    // The whole slot is cleared, not just mcuCount MCUs, since it still holds the blocks of an
    // earlier run.
    std::memset(slot.blocks[c].Data(), 0, size_t(stride[c]) * fComponents[c].v * 64 * sizeof(int16_t));
    std::memset(slot.counts[c].Data(), 0, size_t(stride[c]) * fComponents[c].v);
  }
  const bool watched = fHandler != &gDefaultHandler;
  for (int m = 0; m < mcuCount; ++m) {
    for (int i = 0; i < fScan.count; ++i) {
      const ScanComponent& sc = fScan.components[i];
      int c = sc.frameIndex;
      for (int v = 0; v < sc.v; ++v) {
        for (int h = 0; h < sc.h; ++h) {
          // Blocks lie row by row across the run. In a slot of 4 MCUs with h = 2 the stride is 8,
          // so MCU 3, second block row, first block is 8 + 6 + 0 = 14.
          int index = v * stride[c] + m * sc.h + h;
          int16_t* block = slot.blocks[c].As<int16_t>() + size_t(index) * 64;
          int count = 0;
          if (!DecodeBlock(block, sc, count)) return false;
          slot.counts[c].Data()[index] = static_cast<uint8_t>(count);
          if (watched) fHandler->OnBlock(block, c, 1);
        }
      }
    }
    bool ended = false;
    if (!AfterRestartUnit(ended)) return false;
    if (ended) return true;
  }
  return true;
}

// First pass over a DC coefficient. The predictor stays in the scan's reduced precision and only
// the stored value is scaled: with al = 1, a predictor of 37 is stored as 74. The lower bits come
// from refinement scans.
void JPEGDecoderBase::DecodeDCFirst(int16_t* block, const ScanComponent& sc) {
  int sym = DecodeSymbol(fDC[sc.dcTable]);
  if (sym < 0) {
    // Past a marker the code ran into the scan's padding: the data ended,
    // which the row's end reports; anywhere else the code is corrupt.
    if (fPending == kNoMarker) fError = kNXJPEG_BadHuffmanTable;
    sym = 0;
  }
  int t = sym & 15;
  int diff = t ? Extend(GetBits(t), t) : 0;
  int16_t& pred = fPredictor[sc.frameIndex];
  pred = static_cast<int16_t>(pred + diff);
  block[0] = static_cast<int16_t>(pred * (1 << fScan.al));
}

// First pass over a band of AC coefficients. Blocks inside an end-of-block run take no bits at
// all; the run only counts down.
void JPEGDecoderBase::DecodeACFirst(int16_t* block, const HuffmanTable& table) {
  if (fEOBRun) {
    --fEOBRun;
    return;
  }
  for (int k = fScan.ss; k <= fScan.se; ++k) {
    int sym = DecodeSymbol(table);
    // An unreadable code is treated as symbol 0, the end of this block with no further run.
    if (sym < 0) sym = 0;
    int r = sym >> 4, s = sym & 15;
    if (s) {
      k += r;
      // A run can lead beyond the band; past 63 there is no zigzag entry to write through.
      if (k > 63) break;
      block[kZigZag[k]] = static_cast<int16_t>(Extend(GetBits(s), s) * (1 << fScan.al));
    } else if (r == 15) {
      k += 15;
    } else {
      // The run length has an implied leading 1 and r more bits: r = 3 with bits 101 means 8 + 5 =
      // 13 blocks. This block is one of them, hence the subtraction, which leaves 12.
      fEOBRun = (1u << r) + GetBits(r) - 1;
      break;
    }
  }
}

// Adds one bit of precision to a band. Coefficients already nonzero each take a correction bit as
// they are passed, while new ones appear as plus or minus p1. With al = 1, a corrected 4 becomes 6
// and -4 becomes -6. How many bits are read depends on the coefficients stored by earlier scans,
// so those must be intact for this one to stay in step.
void JPEGDecoderBase::DecodeACRefine(int16_t* block, const HuffmanTable& table) {
  const int p1 = 1 << fScan.al, m1 = -p1;
  auto refine = [&](int16_t& coef) {
    if (GetBits(1) && (coef & p1) == 0) coef = static_cast<int16_t>(coef + (coef >= 0 ? p1 : m1));
  };
  int k = fScan.ss;
  if (fEOBRun == 0) {
    for (; k <= fScan.se; ++k) {
      int sym = DecodeSymbol(table);
      if (sym < 0) sym = 0;
      int r = sym >> 4, s = sym & 15;
      int value = 0;
      if (s) {
        // The sign bit comes before the correction bits of the coefficients skipped, so it must be
        // read ahead of the walk below.
        value = GetBits(1) ? p1 : m1;
      } else if (r != 15) {
        // Nothing is subtracted here, unlike in DecodeACFirst: the rest of this block still has
        // correction bits to read, and the decrement follows that.
        fEOBRun = (1u << r) + GetBits(r);
        break;
      }
      // Skip r zero coefficients, refining the nonzero ones passed over.
      while (k <= fScan.se) {
        int16_t& coef = block[kZigZag[k]];
        if (coef != 0) {
          // The walk stops on the zero coefficient after the r skipped ones, which is where the
          // new value goes. For run 15 with size 0 it stops on the sixteenth zero, value is 0, and
          // the outer loop steps past it.
          refine(coef);
        } else if (--r < 0) {
          break;
        }
        ++k;
      }
      if (value && k <= fScan.se) block[kZigZag[k]] = static_cast<int16_t>(value);
    }
  }
  if (fEOBRun > 0) {
    for (; k <= fScan.se; ++k) {
      int16_t& coef = block[kZigZag[k]];
      if (coef != 0) refine(coef);
    }
    --fEOBRun;
  }
}

// Decodes one scan into the stored coefficients. A one-component scan walks that component's own
// block grid, other scans walk whole MCUs. A return of fError with no error set means the scan
// ended, perhaps early; the blocks not reached keep what earlier scans left in them.
int32_t JPEGDecoderBase::DecodeBufferedScan() {
  ClearBits();
  ResetPredictors();
  fRestartCountdown = fRestartInterval;
  const bool dcScan = fScan.ss == 0;
  auto decodeOne = [&](int16_t* block, const ScanComponent& sc) -> bool {
    if (!fProgressive) {
      int count = 0;
      if (!DecodeBlock(block, sc, count)) return false;
      fHandler->OnBlock(block, sc.frameIndex, 1);
      return true;
    }
    if (dcScan) {
      // Refining DC needs neither codes nor predictors: each block gives a single bit, which is
      // set at position al.
      if (fScan.ah == 0)
        DecodeDCFirst(block, sc);
      else if (GetBits(1))
        block[0] = static_cast<int16_t>(block[0] | (1 << fScan.al));
    } else if (fScan.ah == 0) {
      DecodeACFirst(block, fAC[sc.acTable]);
    } else {
      DecodeACRefine(block, fAC[sc.acTable]);
    }
    // The progressive decoders return nothing and leave a failure in fError, which endOfData tests
    // after each unit.
    return true;
  };
  // Data that ends before the scan does is a warning; the rest of the scan
  // stays zero and is not walked, so no storage is made for it. That is
  // checked after every block, not every row: one row of a frame that only
  // claims to be wide can be as large as the whole file's due. Codes that
  // ran into the next marker take no bits: with rows still to come, they
  // would walk (and make) the frame on no data.
  auto endOfData = [&](bool& stop, bool lastRow) {
    stop = PastData() || (fRanIntoMarker && !lastRow);
    if (!stop || fTruncationAsked) return fError == 0;
    fTruncationAsked = true;
    return AskWarning(kNXJPEG_Truncated);
  };

  if (fScan.count == 1) {
    const ScanComponent& sc = fScan.components[0];
    int c = sc.frameIndex;
    // The component's own size in blocks, without the padding that fills up MCUs. For width 100
    // and fMaxH 2, h = 2 gives 200 / 16 rounded up, 13 blocks, though 7 MCUs hold 14.
    int bw = CeilDiv(fWidth * fComponents[c].h, 8 * fMaxH);
    int bh = CeilDiv(fHeight * fComponents[c].v, 8 * fMaxV);
    // Storage is by MCU row, so a block row has to be split: with v = 2, row 5 is block row 1 of
    // MCU row 2.
    const int v = fComponents[c].v;
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx) {
        // A band's end-of-block run passes over blocks without a bit of data:
        // it changes nothing in a block not yet made, so none is made for it.
        if (fProgressive && !dcScan && fEOBRun > 0 && (fScan.ah == 0 || !ChunkBlocks(c, by / v, ChunkOf(c, bx)))) {
          --fEOBRun;
        } else if (!decodeOne(BlockAt(c, by / v, by % v, bx), sc)) {
          return kNXJPEG_EntropyFailed;
        }
        bool ended = false, stop = false;
        if (!AfterRestartUnit(ended)) return kNXJPEG_EntropyFailed;
        // No restart marker followed, so there is nothing more to decode in this scan. This is not
        // an error unless fError says so.
        if (ended) return fError;
        if (!endOfData(stop, by + 1 == bh)) return kNXJPEG_EntropyFailed;
        if (stop) return fError;
      }
    }
    return fError;
  }
  for (int my = 0; my < McuRows(); ++my) {
    for (int mx = 0; mx < McuColumns(); ++mx) {
      for (int i = 0; i < fScan.count; ++i) {
        const ScanComponent& sc = fScan.components[i];
        for (int v = 0; v < sc.v; ++v)
          for (int h = 0; h < sc.h; ++h)
            if (!decodeOne(BlockAt(sc.frameIndex, my, v, mx * sc.h + h), sc)) return kNXJPEG_EntropyFailed;
      }
      bool ended = false, stop = false;
      if (!AfterRestartUnit(ended)) return kNXJPEG_EntropyFailed;
      if (ended) return fError;
      if (!endOfData(stop, my + 1 == McuRows())) return kNXJPEG_EntropyFailed;
      if (stop) return fError;
    }
  }
  return fError;
}

// ---------------------------------------------------------------------------
// Coefficient storage

uint64_t JPEGDecoderBase::CoefficientBytes() const {
  // An estimate for the memory limit, made before anything is allocated; as chunks are made on
  // demand, the storage really used can be smaller. With factors 2x2, 1x1 and 1x1 an MCU has 6
  // blocks of 128 bytes, 768 in all. The sum is 64-bit so that large frames do not overflow it.
  uint64_t total = 0;
  uint64_t mcus = uint64_t(McuColumns()) * uint64_t(McuRows());
  for (int c = 0; c < fComponentCount; ++c)
    total += uint64_t(fComponents[c].h) * fComponents[c].v * (64 * mcus + 16) * sizeof(int16_t) + 64;
  return total;
}

void JPEGDecoderBase::AllocateCoefficients() {
  FreeCoefficients();
  // Chunks as wide as the progressive output's widest run of blocks, so each
  // run it reconstructs lies in one chunk.
  fChunkMcus = std::clamp(384 / (8 * fMaxH), 1, McuColumns());
  fChunksPerRow = CeilDiv(McuColumns(), fChunkMcus);
  // Running sums of blocks per MCU, which give each component's place within a chunk. Factors 2x2,
  // 1x1 and 1x1 give 0, 4, 5, 6, the last being the total.
  fMcuBlocksBefore[0] = 0;
  for (int c = 0; c < fComponentCount; ++c)
    fMcuBlocksBefore[c + 1] = fMcuBlocksBefore[c] + fComponents[c].h * fComponents[c].v;
  fRows = new CoefficientRow[size_t(McuRows())];
  fCoefficientsAllocated = true;
}

// May be called again at any time, as the pointer is cleared. fZeroMcus has to be reset together
// with the buffer, or ZeroBlocks would take the released run for a usable one.
void JPEGDecoderBase::FreeCoefficients() {
  delete[] fRows;
  fRows = nullptr;
  fZeroBlocks.Reset();
  fZeroMcus = 0;
  fCoefficientsAllocated = false;
}

// Returns the place to decode a block into, making its row and chunk on first use. Nothing here
// clears a new chunk: the code counts on Allocate to supply zeros, as scans write only some
// coefficients. Calling this for a block without data would spend memory, so readers use
// ChunkBlocks instead.
int16_t* JPEGDecoderBase::BlockAt(int c, int mcuRow, int blockRow, int bx) {
  const int k = ChunkOf(c, bx), w = ChunkWidth(k), h = fComponents[c].h;
  CoefficientRow& row = fRows[mcuRow];
  if (!row.chunks) row.chunks = new CoefficientChunk[size_t(fChunksPerRow)];
  WorkBuffer& chunk = row.chunks[k].blocks;
  if (!chunk.Data()) chunk.Allocate(uint64_t(fMcuBlocksBefore[fComponentCount]) * w * 64 * sizeof(int16_t));
  // Skips the earlier components, then block rows, then blocks. With 24-MCU chunks and h = 2,
  // block 50 in block row 1 of component 0 lies in chunk 1 at 0 + 48 + (50 - 48) = 50.
  const size_t block = size_t(fMcuBlocksBefore[c]) * w + size_t(blockRow) * w * h + (bx - k * fChunkMcus * h);
  return chunk.As<int16_t>() + block * 64;
}

// The reading counterpart of BlockAt: it makes no storage and returns null for a chunk no scan
// reached, which the caller must treat as zeros.
const int16_t* JPEGDecoderBase::ChunkBlocks(int c, int mcuRow, int chunk) const {
  const CoefficientRow& row = fRows[mcuRow];
  if (!row.chunks || !row.chunks[chunk].blocks.Data()) return nullptr;
  return row.chunks[chunk].blocks.As<int16_t>() + size_t(fMcuBlocksBefore[c]) * ChunkWidth(chunk) * 64;
}

// Copies a run of MCUs that may cross stored chunks into the slot, so that Reconstruct sees one
// even stride. A run of 60 MCUs over 24-MCU chunks is copied in pieces of 24, 24 and 12.
const int16_t* JPEGDecoderBase::GatherBlocks(SlotBuffers& slot, int c, int mcuRow, int first, int mcus) {
  const int h = fComponents[c].h, stride = slot.mcus * h;
  int16_t* out = slot.blocks[c].As<int16_t>();
  for (int mx = first; mx < first + mcus;) {
    const int k = mx / fChunkMcus, w = ChunkWidth(k), from = mx - k * fChunkMcus;
    const int n = std::min(w - from, first + mcus - mx);
    const int16_t* blocks = ChunkBlocks(c, mcuRow, k);
    for (int v = 0; v < fComponents[c].v; ++v) {
      int16_t* to = out + (size_t(v) * stride + size_t(mx - first) * h) * 64;
      const size_t bytes = size_t(n) * h * 64 * sizeof(int16_t);
      // An absent chunk must be written as zeros, because the slot still holds the blocks of the
      // previous row.
      if (blocks)
        std::memcpy(to, blocks + (size_t(v) * w * h + size_t(from) * h) * 64, bytes);
      else
        std::memset(to, 0, bytes);
    }
    mx += n;
  }
  return out;
}

// Hands out a shared run of zero blocks that must not be written to. It is remade only when mcus
// changes, which cannot happen within one ReconstructRow call, so pointers given to running tasks
// stay valid.
const int16_t* JPEGDecoderBase::ZeroBlocks(int c, int mcus) {
  if (fZeroMcus != mcus) {
    uint64_t blocks = 0;
    for (int k = 0; k < fComponentCount; ++k) blocks += uint64_t(fComponents[k].h) * fComponents[k].v;
    fZeroBlocks.Allocate(blocks * mcus * 128 + 2048);
    fZeroMcus = mcus;
  }
  uint64_t offset = 0;
  for (int k = 0; k < c; ++k) offset += uint64_t(fComponents[k].h) * fComponents[k].v * mcus * 64;
  return fZeroBlocks.As<int16_t>() + offset;
}

// ---------------------------------------------------------------------------
// Output

int32_t JPEGDecoderBase::CheckContent(const NXJPEGImageContent& content) const {
  // More planes than channels are allowed, up to 4, but those the colour space needs must be
  // there. This runs before any pixel is written, because the conversion itself does not test
  // them.
  int channels = OutputChannels(ResolvedColorSpace(), fComponentCount);
  if (channels == 0 || content.planeCount < channels || content.planeCount > 4) return kNXJPEG_BadArgument;
  for (int c = 0; c < channels; ++c)
    if (!content.planes[c]) return kNXJPEG_BadArgument;
  return 0;
}

int32_t JPEGDecoderBase::BeginContent() {
  // Set before the writer is asked, so that ReadContent pairs even a refused begin with
  // EndContent.
  fBegun = true;
  if (fPull || !fWriter.BeginContent) return 0;
  // The tile height the writer should expect: a progressive frame comes as one tile of the full
  // height, other frames as one tile per MCU row.
  uint16_t rows = static_cast<uint16_t>(fProgressive ? OutHeight() : TileRows());
  return fWriter.BeginContent(fWriter.context, rows, static_cast<uint16_t>(OutWidth())) ? 0 : kNXJPEG_CallbackRefused;
}

// In push mode the writer fills fOut; in pull mode it already holds the caller's buffer. No planes
// are needed when only coefficients are delivered.
int32_t JPEGDecoderBase::GetTileBuffer(const NXJPEGRect& rect) {
  if (!fPull) {
    if (fWriter.GetTileBuffer && !fWriter.GetTileBuffer(fWriter.context, rect, &fOut)) return kNXJPEG_CallbackRefused;
  }
  return fDeliverCoefficients ? 0 : CheckContent(fOut);
}

int32_t JPEGDecoderBase::PutTile(const NXJPEGRect& rect) {
  if (!fPull && fWriter.PutTile) return fWriter.PutTile(fWriter.context, rect, fOut) ? 0 : kNXJPEG_CallbackRefused;
  // With no writer to take the tile, the planes move down by its height, so the next tile in the
  // same call lands below this one.
  for (auto& p : fOut.planes)
    if (p) p += std::ptrdiff_t(rect.rowCount) * fOut.rowStep;
  return 0;
}

// Decodes, reconstructs and delivers the next MCU row. The rectangle is taken before the counters
// move, since it is derived from them. Errors are stored in fError as well as returned, so that
// the loop in Parse and later calls stop.
int32_t JPEGDecoderBase::DecodeStreamingTile() {
  NXJPEGRect rect;
  GetNextTileInfo(&rect);
  if (int32_t r = GetTileBuffer(rect)) return fError = r;
  if (fDelivered == 0 && fMcuRowsDone == 0) {
    ResetPredictors();
    fRestartCountdown = fRestartInterval;
  }
  // The last MCU row may be partial: with height 100 and fMaxV 2, six rows of 16 leave 4. Reduced
  // output always takes fMaxV rows per MCU row, but fDelivered still advances in full-size rows.
  int fullRows = std::min<int>(8 * fMaxV, fHeight - fDelivered);
  int rows = fReduced ? fMaxV : fullRows;
  int32_t r = ReconstructRow(fMcuRowsDone, 0, rows, 1536, true, true);
  if (r) return fError = r;
  fDelivered += fullRows;
  ++fMcuRowsDone;
  if (int32_t p = PutTile(rect)) return fError = p;
  return 0;
}

// Delivers a frame whose coefficients are all stored, in one of three ways: blocks to the handler,
// a progressive frame as a single tile, or a sequential frame as one tile per MCU row.
int32_t JPEGDecoderBase::BufferedOutput() {
  if (fDeliverCoefficients) {
    // Every block of every MCU, those of partial MCUs beyond the image too.
    for (int my = 0; my < McuRows(); ++my)
      for (int mx = 0; mx < McuColumns(); ++mx)
        for (int c = 0; c < fComponentCount; ++c) {
          const FrameComponent& fc = fComponents[c];
          static const int16_t kZero[64] = {};
          const int k = mx / fChunkMcus, bw = ChunkWidth(k) * fc.h;
          const int16_t* blocks = ChunkBlocks(c, my, k);
          for (int v = 0; v < fc.v; ++v)
            for (int h = 0; h < fc.h; ++h) {
              size_t index = size_t(v) * bw + size_t(mx - k * fChunkMcus) * fc.h + h;
              fHandler->OnBufferedBlock(blocks ? blocks + index * 64 : kZero, c, 1);
            }
        }
    fDelivered = fHeight;
    fMcuRowsDone = McuRows();
    return 0;
  }
  if (fProgressive) {
    NXJPEGRect rect = {0, 0, static_cast<uint16_t>(OutHeight()), static_cast<uint16_t>(OutWidth())};
    if (int32_t r = GetTileBuffer(rect)) return r;
    for (int my = 0; my < McuRows(); ++my) {
      int fullRows = std::min(8 * fMaxV, fHeight - my * 8 * fMaxV);
      int rows = fReduced ? fMaxV : fullRows;
      // All rows go into one tile, so each MCU row needs its offset in it. The tile-per-row paths
      // pass 0 instead.
      int outRow = fReduced ? my * fMaxV : my * 8 * fMaxV;
      if (int32_t r = ReconstructRow(my, outRow, rows, 384, true, false)) return r;
    }
    fDelivered = fHeight;
    fMcuRowsDone = McuRows();
    return PutTile(rect);
  }
  for (int my = 0; my < McuRows(); ++my) {
    NXJPEGRect rect;
    GetNextTileInfo(&rect);
    // For a buffered frame GetNextTileInfo describes all the remaining rows; this cuts the
    // rectangle down to the current MCU row.
    rect.rowCount =
        static_cast<uint16_t>(std::min(TileRows(), OutHeight() - (fReduced ? my * fMaxV : int(fDelivered))));
    rect.firstRow = static_cast<uint16_t>(fReduced ? my * fMaxV : fDelivered);
    if (int32_t r = GetTileBuffer(rect)) return r;
    int fullRows = std::min(8 * fMaxV, fHeight - my * 8 * fMaxV);
    int rows = fReduced ? fMaxV : fullRows;
    // One chunk spans the row, so upsampling sees across MCU borders.
    if (int32_t r = ReconstructRow(my, 0, rows, 0, false, false)) return r;
    fDelivered += fullRows;
    ++fMcuRowsDone;
    if (int32_t r = PutTile(rect)) return r;
  }
  return 0;
}

// Reconstructs MCU row mcuRow in chunks. counted: the streaming path, whose
// blocks are entropy-decoded here into the slots; otherwise the blocks come
// from the whole-image buffers. maxChunk 0: one chunk for the whole row.
int32_t JPEGDecoderBase::ReconstructRow(int mcuRow, int outRow, int rows, int maxChunk, bool tasks, bool counted) {
  const int mcuWidth = 8 * fMaxH;
  const int columns = McuColumns();
  // Images of at most 192 pixels across stay with the default manager, as do callers that ask for
  // no tasks.
  NXJPEGTaskManager& tm = (!tasks || fWidth <= 192) ? fDefaultTaskManager : fTaskManager;
  int n = tm.threadCount ? static_cast<int>(std::clamp<uint32_t>(tm.threadCount(tm.context), 1, 64)) : 1;
  int mcusPerChunk = columns;
  if (maxChunk) {
    // An equal share of the width per thread, rounded up to whole MCUs: 1000 pixels over 4 threads
    // with 16-pixel MCUs is 250, rounded up to 256.
    int chunk = mcuWidth * CeilDiv(CeilDiv(fWidth, n), mcuWidth);
    if (chunk >= maxChunk) chunk = maxChunk;
    bool uniform = true;
    for (int c = 1; c < fComponentCount; ++c)
      uniform &= fComponents[c].h == fComponents[0].h && fComponents[c].v == fComponents[0].v;
    // Rounding to 192 turns the 256 above into 384. 192 is a whole number of MCUs for each fMaxH
    // from 1 to 4 (24, 12, 8 or 6), and both limits in use are multiples of it, so the result
    // stays within them.
    if (!uniform || !counted) chunk = CeilDiv(chunk, 192) * 192;
    mcusPerChunk = std::max(1, chunk / mcuWidth);
  }
  mcusPerChunk = std::min(mcusPerChunk, columns);
  // Stored blocks are read in place where a run lies in one stored chunk;
  // a run across chunks (the buffered sequential output's whole row) is
  // gathered into the slot first.
  const bool gather = !counted && fChunkMcus % mcusPerChunk != 0;

  // One slot per thread. Block storage is needed only where blocks are decoded or gathered into
  // the slot.
  EnsureSlots(n, mcusPerChunk, counted || gather);

  int slot = 0;
  bool started = false;
  // In the streaming case this thread decodes the next run while tasks transform the earlier ones.
  // Runs must be decoded strictly left to right, as the bit stream allows no other order.
  for (int first = 0; first < columns; first += mcusPerChunk) {
    int count = std::min(mcusPerChunk, columns - first);
    SlotBuffers& s = fSlots[slot];
    JPEGThreadParams p = {};
    p.decoder = this;
    if (counted) {
      if (!DecodeSequentialRun(s, count)) {
        // Tasks already started still use the slots and the caller's planes, so they must finish
        // before the error goes back.
        if (started && tm.wait) tm.wait(tm.context);
        return kNXJPEG_EntropyFailed;
      }
    }
    for (int c = 0; c < fComponentCount; ++c) {
      const FrameComponent& fc = fComponents[c];
      if (counted) {
        p.blocks[c] = s.blocks[c].As<int16_t>();
        p.counts[c] = s.counts[c].Data();
        p.blockStride[c] = s.mcus * fc.h;
      } else if (gather) {
        p.blocks[c] = GatherBlocks(s, c, mcuRow, first, count);
        p.counts[c] = nullptr;
        p.blockStride[c] = s.mcus * fc.h;
      } else {
        // A chunk no scan reached is zero throughout: one run of zeros serves.
        const int k = first / fChunkMcus;
        const int16_t* blocks = ChunkBlocks(c, mcuRow, k);
        p.blocks[c] = blocks ? blocks + size_t(first - k * fChunkMcus) * fc.h * 64 : ZeroBlocks(c, mcusPerChunk);
        p.counts[c] = nullptr;
        // The stride belongs to the memory chosen above: the stored chunk's width, which may
        // exceed the run's, or the width the zero run was made for.
        p.blockStride[c] = (blocks ? ChunkWidth(k) : mcusPerChunk) * fc.h;
      }
      p.samples[c] = s.samples[c].As<int16_t>();
      p.upsampled[c] = s.upsampled[c].As<int16_t>();
    }
    p.firstMcu = first;
    p.mcuCount = count;
    p.outRow = outRow;
    p.rows = rows;
    // The task receives a pointer, so the parameters must sit in the slot and not in this loop's
    // local.
    s.params = p;
    NXJPEGTask task = {&s.params, RunReconstruct};
    if (tm.run) tm.run(tm.context, task);
    started = true;
    // All slots are taken. They are filled again only after the wait, since tasks may still be
    // reading their blocks.
    if (++slot == n) {
      if (tm.wait) tm.wait(tm.context);
      slot = 0;
      started = false;
    }
  }
  if (started && tm.wait) tm.wait(tm.context);
  return 0;
}

// Keeps the slots from row to row. The width must match exactly because it sets the strides; more
// slots than asked for do no harm. No task may be running when this remakes them.
void JPEGDecoderBase::EnsureSlots(int n, int mcus, bool withBlocks) {
  if (fSlots && fSlotCount >= n && fSlots[0].mcus == mcus && (fSlotsHaveBlocks || !withBlocks)) return;
  delete[] fSlots;
  // Cleared before the new array is made: if that allocation throws, the destructor must not
  // delete the old one a second time.
  fSlots = nullptr;
  fSlots = new SlotBuffers[static_cast<size_t>(n)];
  fSlotCount = n;
  fSlotsHaveBlocks = withBlocks;
  for (int i = 0; i < n; ++i) {
    SlotBuffers& s = fSlots[i];
    s.mcus = mcus;
    for (int c = 0; c < fComponentCount; ++c) {
      uint64_t blocks = uint64_t(mcus) * fComponents[c].h * fComponents[c].v;
      if (withBlocks) {
        s.blocks[c].Allocate(blocks * 64 * sizeof(int16_t));
        s.counts[c].Allocate(blocks);
      }
      s.samples[c].Allocate(blocks * 64 * sizeof(int16_t));
      s.upsampled[c].Allocate(uint64_t(mcus) * 8 * fMaxH * sizeof(int16_t) + 64);
    }
  }
}

// Turns one run of MCUs into pixels, possibly on a task thread. It only reads the decoder's state;
// what it writes are the run's own buffers and its own columns of the output, so the runs of a row
// do not touch each other's pixels.
void JPEGDecoderBase::Reconstruct(const JPEGThreadParams& p) {
  if (fDeliverCoefficients) return;
  const int32_t code = ResolvedColorSpace();
  const bool simd = wz_cpu_has_sse2() != 0;
  const int16_t* rows[4] = {};
  ConvertTarget target;
  target.columnStep = fOut.columnStep;

  // The width is not cut to the image here: reduced output covers whole MCUs, matching
  // fReducedWidth.
  if (fReduced) {
    // One sample per block, repeated up to the largest factors.
    const int width = p.mcuCount * fMaxH;
    for (int c = 0; c < fComponentCount; ++c) {
      const FrameComponent& fc = fComponents[c];
      int bw = p.mcuCount * fc.h;
      for (int by = 0; by < fc.v; ++by)
        for (int bx = 0; bx < bw; ++bx)
          p.samples[c][by * bw + bx] =
              DCSample(p.blocks[c][(size_t(by) * p.blockStride[c] + bx) * 64], fQuant[fc.tq][0]);
    }
    for (int y = 0; y < p.rows; ++y) {
      for (int c = 0; c < fComponentCount; ++c) {
        const FrameComponent& fc = fComponents[c];
        int bw = p.mcuCount * fc.h;
        // Repeats rows for components with fewer of them: with v = 1 and fMaxV = 2, output rows 0
        // and 1 both read sample row 0.
        const int16_t* src = p.samples[c] + (y * fc.v / fMaxV) * bw;
        UpsampleRow(src, bw, p.upsampled[c], fMaxH / fc.h, 0);
        rows[c] = p.upsampled[c];
      }
      for (int c = 0; c < 4; ++c)
        target.planes[c] = fOut.planes[c] ? fOut.planes[c] + std::ptrdiff_t(p.outRow + y) * fOut.rowStep +
                                                std::ptrdiff_t(p.firstMcu * fMaxH) * fOut.columnStep
                                          : nullptr;
      ConvertRow(code, fComponentCount, NoColorTransform(), rows, width, target, simd, true);
    }
    return;
  }

  // Buffered sequential output keeps the integer transform; the streaming
  // and progressive paths take the SIMD one where the processor has it.
  const bool simdTransform = simd && (fProgressive || p.counts[0]);
  const bool sse41 = simdTransform && HasSSE41();
  for (int c = 0; c < fComponentCount; ++c) {
    const FrameComponent& fc = fComponents[c];
    int bw = p.mcuCount * fc.h;
    int sampleWidth = bw * 8;
    for (int by = 0; by < fc.v; ++by) {
      for (int bx = 0; bx < bw; ++bx) {
        size_t index = size_t(by) * p.blockStride[c] + bx;
        int count = p.counts[c] ? p.counts[c][index] : 64;
        const int16_t* block = p.blocks[c] + index * 64;
        int16_t* samples = p.samples[c] + by * 8 * sampleWidth + bx * 8;
        // The first ten zigzag positions all lie in the top left 4 by 4 corner, so blocks with 2
        // to 10 of them can use the smaller transform. A block with at most a DC value goes to the
        // scalar one, which is given the count.
        if (simdTransform && count > 10)
          InverseDCTSSE2(block, fQuant[fc.tq], samples, sampleWidth, &fNarrowQuant[fc.tq], sse41);
        else if (simdTransform && count > 1)
          InverseDCT4SSE2(block, fQuant[fc.tq], samples, sampleWidth, fNarrowQuant[fc.tq], sse41);
        else
          InverseDCT(block, fQuant[fc.tq], samples, sampleWidth, count);
      }
    }
  }
  const int firstColumn = p.firstMcu * 8 * fMaxH;
  // Cuts off the padding at the right edge: with width 100, the MCU starting at column 96 delivers
  // 4 pixels, not 16.
  const int width = std::min(p.mcuCount * 8 * fMaxH, fWidth - firstColumn);
  // The sample row each upsampled buffer holds; -1 means none yet. It saves work when several
  // output rows share one chroma row.
  int lastSource[4] = {-1, -1, -1, -1};
  for (int c = 0; c < 4; ++c)
    target.planes[c] = fOut.planes[c] ? fOut.planes[c] + std::ptrdiff_t(p.outRow) * fOut.rowStep +
                                            std::ptrdiff_t(firstColumn) * fOut.columnStep
                                      : nullptr;
  // Colour photographs, most of them: chroma halved across (and perhaps
  // down) and repeated, converted without upsampled rows.
  if (code == 1 && fComponentCount == 3 && !NoColorTransform() && fUpsampling == 0 && fMaxH == 2 &&
      fComponents[0].h == 2 && fComponents[0].v == fMaxV && fComponents[1].h == 1 && fComponents[2].h == 1 &&
      fComponents[1].v == fComponents[2].v && HalfChromaToRGB(simd, target)) {
    const int chromaWidth = p.mcuCount * 8, lumaWidth = 2 * chromaWidth;
    // Three runs of chromaWidth: an upsampled buffer holds two of them.
    int16_t* const terms[3] = {p.upsampled[1], p.upsampled[1] + chromaWidth, p.upsampled[2]};
    // The converter takes the address of the pixel's first byte, which is in planes[2] when blue
    // comes first.
    const bool bgr = InterleaveOf(target) == Interleave::kBGR;
    for (int y = 0; y < p.rows; ++y) {
      const int sourceRow = y * fComponents[1].v / fMaxV;
      const int16_t* cb = p.samples[1] + sourceRow * chromaWidth;
      const int16_t* cr = p.samples[2] + sourceRow * chromaWidth;
      // With chroma halved vertically, two luma rows share each chroma row, so its terms are made
      // for the first and used again for the second.
      if (sourceRow != lastSource[1]) {
        MakeHalfChromaTerms(cb, cr, chromaWidth, terms);
        lastSource[1] = sourceRow;
      }
      ConvertHalfChromaRow(p.samples[0] + y * lumaWidth, cb, cr, terms, width,
                           target.planes[bgr ? 2 : 0] + std::ptrdiff_t(y) * fOut.rowStep, bgr);
    }
    return;
  }
  for (int y = 0; y < p.rows; ++y) {
    for (int c = 0; c < fComponentCount; ++c) {
      const FrameComponent& fc = fComponents[c];
      int sampleWidth = p.mcuCount * fc.h * 8;
      int sourceRow = y * fc.v / fMaxV;
      const int16_t* src = p.samples[c] + sourceRow * sampleWidth;
      int ratio = fMaxH / fc.h;
      // A component at full horizontal resolution is read straight from its samples, without a
      // copy.
      if (ratio == 1) {
        rows[c] = src;
      } else {
        if (sourceRow != lastSource[c]) UpsampleRow(src, sampleWidth, p.upsampled[c], ratio, fUpsampling);
        lastSource[c] = sourceRow;
        rows[c] = p.upsampled[c];
      }
    }
    for (int c = 0; c < 4; ++c)
      target.planes[c] = fOut.planes[c] ? fOut.planes[c] + std::ptrdiff_t(p.outRow + y) * fOut.rowStep +
                                              std::ptrdiff_t(firstColumn) * fOut.columnStep
                                        : nullptr;
    ConvertRow(code, fComponentCount, NoColorTransform(), rows, width, target, simd, fProgressive || p.counts[0]);
  }
}

// Explicit instantiations: the decoder template is compiled here for these two byte sources.
template class JPEGDecoder<JPEGStreamReader>;
template class JPEGDecoder<JPEGStreamReaderCache>;

}  // namespace NXJPEG::Impl
