// The codec's class layer: callback records as objects with virtual
// operations, owners of decoder handles, and result codes as exceptions.
#pragma once

#include <cstdint>
#include <exception>

#include "jpeg/NXJPEG.h"

namespace NXJPEG {

class Exception : public std::exception {
 public:
  explicit Exception(int32_t code) : fCode(code) {}
  Exception(const Exception&) = default;
  int32_t Code() const { return fCode; }
  const char* what() const noexcept override { return "JPEG codec error"; }

 private:
  int32_t fCode;
};

template <class R>
class BaseRef {
 public:
  virtual ~BaseRef() = default;
  R ref;
};

class Reader : public BaseRef<NXJPEGReader> {
 public:
  Reader();
  virtual bool Skip(unsigned count) = 0;
  virtual bool Read(void* buffer, unsigned count, unsigned* countRead) = 0;
  virtual void Release() = 0;
};

class Writer : public BaseRef<NXJPEGWriter> {
 public:
  Writer();
  virtual bool Write(const void* buffer, unsigned count, unsigned* countWritten) = 0;
  virtual void Finish() = 0;
};

class MetaDataHandler : public BaseRef<NXJPEGMetaDataHandler> {
 public:
  MetaDataHandler();
  virtual void GetBuffer(uint8_t kind, uint32_t length, void** buffer) = 0;
  virtual void Deliver(uint8_t kind, uint32_t length, void* buffer, bool complete) = 0;
};

class TiledContentReader : public BaseRef<NXJPEGTiledContentReader> {
 public:
  TiledContentReader();
  virtual bool BeginContent(uint16_t rowsPerTile, uint16_t width) = 0;
  virtual bool GetTileBuffer(NXJPEGRect rect, NXJPEGImageContent* content) = 0;
  virtual void EndContent() = 0;
};

class TiledContentWriter : public BaseRef<NXJPEGTiledContentWriter> {
 public:
  TiledContentWriter();
  virtual bool BeginContent(uint16_t rowsPerTile, uint16_t width) = 0;
  virtual bool GetTileBuffer(NXJPEGRect rect, NXJPEGImageContent* content) = 0;
  virtual bool PutTile(NXJPEGRect rect, NXJPEGImageContent content) = 0;
  virtual void EndContent() = 0;
};

// Carries a warning-handler record for the decoder constructors.
class WarningHandler : public BaseRef<NXJPEGWarningHandler> {
 public:
  WarningHandler();
  // True to go on decoding past the warning.
  virtual bool Warn(int32_t code) = 0;
};

class Decoder : public BaseRef<NXJPEGDecoder*> {
 public:
  Decoder(Reader& reader, NXJPEGDecodeOptions options, bool tolerateWarnings,
          BaseRef<NXJPEGWarningHandler>* warningHandler = nullptr);
  Decoder(const void* data, uint32_t byteCount, NXJPEGDecodeOptions options, bool tolerateWarnings,
          BaseRef<NXJPEGWarningHandler>* warningHandler = nullptr);
  ~Decoder() override;

  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  NXJPEGHeader& ReadHeader(NXJPEGHeader& header, MetaDataHandler* handler = nullptr);
  void ReadTiledContent(int32_t colorSpace, TiledContentWriter& writer);
};

class Encoder : public BaseRef<NXJPEGEncoder*> {
 public:
  Encoder(Writer& writer, NXJPEGEncodeOptions options);
  ~Encoder() override;

  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  void WriteTiledContent(NXJPEGHeader header, TiledContentReader& reader);
};

}  // namespace NXJPEG

// DNG error code for a codec result: end of file, memory full or bad format.
int32_t nxjpeg_result_to_dng_error(int32_t code);

// Initialises the codec once (default memory and task managers) under the
// mutex "gInitializeJPEGMutex".
void nxjpeg_ensure_lib_init();
