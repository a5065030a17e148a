/*
 * Turns C++ objects into the callback records that the codec's C interface takes, and codec result
 * codes into exceptions. A callback class stores its own address and captureless lambdas in ref;
 * the codec calls a lambda, which casts the context back and runs the virtual operation. Decoder
 * and Encoder own a codec handle, pass those records to it and free it when destroyed. The library
 * setup at the end supplies a task manager that runs on the calling thread; it is consulted when a
 * codec handle is created, so it takes effect for handles made afterwards.
 */
#include "jpeg/NXJPEGClasses.h"

#include "dng/foundation/dng_mutex.h"

namespace NXJPEG {

namespace {

void Check(int32_t code) {
  if (code) throw Exception(code);
}

// T has to be the class whose constructor stored this. Under multiple inheritance a derived type's
// address could differ, and a void pointer carries nothing to correct it.
template <class T>
T* Self(void* context) {
  return static_cast<T*>(context);
}

}  // namespace

Reader::Reader() {
  // Clearing first leaves record members that are not assigned below at zero. The context is this
  // object's address, so the object has to stay alive and in place while the codec uses the
  // record.
  ref = {};
  ref.context = this;
  ref.Skip = [](void* c, uint32_t n) -> uint8_t { return Self<Reader>(c)->Skip(n); };
  ref.Read = [](void* c, void* b, uint32_t n, uint32_t* got) -> uint8_t { return Self<Reader>(c)->Read(b, n, got); };
  ref.Release = [](void* c) { Self<Reader>(c)->Release(); };
}

Writer::Writer() {
  ref = {};
  ref.context = this;
  ref.Write = [](void* c, const void* b, uint32_t n, uint32_t* put) -> uint8_t {
    return Self<Writer>(c)->Write(b, n, put);
  };
  ref.Finish = [](void* c) { Self<Writer>(c)->Finish(); };
}

MetaDataHandler::MetaDataHandler() {
  ref = {};
  ref.context = this;
  ref.GetBuffer = [](void* c, uint8_t kind, uint32_t length, void** buffer) {
    Self<MetaDataHandler>(c)->GetBuffer(kind, length, buffer);
  };
  ref.Deliver = [](void* c, uint8_t kind, uint32_t length, void* buffer, uint8_t complete) {
    Self<MetaDataHandler>(c)->Deliver(kind, length, buffer, complete != 0);
  };
}

TiledContentReader::TiledContentReader() {
  ref = {};
  ref.context = this;
  ref.BeginContent = [](void* c, uint16_t rows, uint16_t width) -> uint8_t {
    return Self<TiledContentReader>(c)->BeginContent(rows, width);
  };
  ref.GetTileBuffer = [](void* c, NXJPEGRect rect, NXJPEGImageContent* content) -> uint8_t {
    return Self<TiledContentReader>(c)->GetTileBuffer(rect, content);
  };
  ref.EndContent = [](void* c) { Self<TiledContentReader>(c)->EndContent(); };
}

TiledContentWriter::TiledContentWriter() {
  ref = {};
  ref.context = this;
  ref.BeginContent = [](void* c, uint16_t rows, uint16_t width) -> uint8_t {
    return Self<TiledContentWriter>(c)->BeginContent(rows, width);
  };
  ref.GetTileBuffer = [](void* c, NXJPEGRect rect, NXJPEGImageContent* content) -> uint8_t {
    return Self<TiledContentWriter>(c)->GetTileBuffer(rect, content);
  };
  ref.PutTile = [](void* c, NXJPEGRect rect, NXJPEGImageContent content) -> uint8_t {
    return Self<TiledContentWriter>(c)->PutTile(rect, content);
  };
  ref.EndContent = [](void* c) { Self<TiledContentWriter>(c)->EndContent(); };
}

WarningHandler::WarningHandler() {
  ref = {};
  ref.context = this;
  ref.callback = [](void* c, int32_t code) -> uint8_t { return Self<WarningHandler>(c)->Warn(code); };
}

Decoder::Decoder(Reader& reader, NXJPEGDecodeOptions options, bool tolerateWarnings,
                 BaseRef<NXJPEGWarningHandler>* warningHandler) {
  ref = nullptr;
  NXJPEGDecoder* handle = nullptr;
  // If this throws, the destructor does not run, but no handle is left over: CreateDecoder deletes
  // its half-built one before returning an error code.
  Check(NXJPEGDecoderCreate(reader.ref, options, tolerateWarnings, warningHandler ? &warningHandler->ref : nullptr,
                            &handle));
  ref = handle;
}

Decoder::Decoder(const void* data, uint32_t byteCount, NXJPEGDecodeOptions options, bool tolerateWarnings,
                 BaseRef<NXJPEGWarningHandler>* warningHandler) {
  ref = nullptr;
  NXJPEGDecoder* handle = nullptr;
  // The bytes are not copied, so they have to stay valid for as long as the decoder reads from
  // them.
  Check(NXJPEGDecoderCreateUsingData({static_cast<const uint8_t*>(data), byteCount}, options, tolerateWarnings,
                                     warningHandler ? &warningHandler->ref : nullptr, &handle));
  ref = handle;
}

Decoder::~Decoder() {
  if (ref) NXJPEGDecoderRelease(ref);
}

NXJPEGHeader& Decoder::ReadHeader(NXJPEGHeader& header, MetaDataHandler* handler) {
  Check(NXJPEGDecoderReadHeader(ref, handler ? &handler->ref : nullptr, &header));
  return header;
}

void Decoder::ReadTiledContent(int32_t colorSpace, TiledContentWriter& writer) {
  Check(NXJPEGDecoderReadTiledContent(ref, colorSpace, writer.ref));
}

Encoder::Encoder(Writer& writer, NXJPEGEncodeOptions options) {
  ref = nullptr;
  NXJPEGEncoder* handle = nullptr;
  Check(NXJPEGEncoderCreate(writer.ref, options, &handle));
  ref = handle;
}

Encoder::~Encoder() {
  if (ref) NXJPEGEncoderRelease(ref);
}

void Encoder::WriteTiledContent(NXJPEGHeader header, TiledContentReader& reader) {
  Check(NXJPEGEncoderWriteTiledContent(ref, header, reader.ref));
}

}  // namespace NXJPEG

// Codes other than zero, truncation and memory shortage fall together into 100006.
int32_t nxjpeg_result_to_dng_error(int32_t code) {
  if (code == 0) return 0;
  if (code == kNXJPEG_Truncated) return 100011;
  if (code == kNXJPEG_OutOfMemory) return 100005;
  return 100006;
}

namespace {

dng_mutex gInitializeJPEGMutex("gInitializeJPEGMutex");
bool gJPEGInitialised = false;

NXJPEGTaskManager BuildDefaultTaskManager(void*) {
  NXJPEGTaskManager tm;
  tm.context = nullptr;
  tm.unused = [](void*) -> uint8_t { return 1; };
  tm.release = [](void*) {};
  // The task has finished by the time run returns, so wait has nothing to wait for and can answer
  // 1 at once.
  tm.run = [](void*, NXJPEGTask task) -> int32_t { return task.function(task.argument); };
  tm.wait = [](void*) -> uint8_t { return 1; };
  tm.threadCount = [](void*) -> uint32_t { return 1; };
  return tm;
}

}  // namespace

void nxjpeg_ensure_lib_init() {
  // NXJPEGLibInit tests its own flag without a lock. Holding this one across test, call and set
  // makes a second thread wait until the first has finished, then return early.
  dng_scoped_mutex_lock lock(&gInitializeJPEGMutex);
  if (gJPEGInitialised) return;
  NXJPEGLibInit(defaultNXJPEGMemoryManager, {nullptr, BuildDefaultTaskManager});
  gJPEGInitialised = true;
}
