// MD5, splitting a large packet for JPEG, the JPEG marker scan with extended
// XMP, and reading an EXIF block through the TIFF managers.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchMain.h"
#include "xmp/MD5.h"
#include "xmp/TIFF_FileWriter.h"
#include "xmp/TIFF_MemoryReader.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/handlers/JPEG_Handler.h"

namespace xmp_files_bench {

namespace {

// Times file-level metadata work entirely in memory, so no disk access enters the figures. Inputs
// are built once before each loop: a large XMP object, a tiny JPEG that the handler itself fills
// with that object, and a TIFF block made by the writer. Benchmarks that use XMP objects hold a
// Library as their first local, so it is destroyed last and the toolkit is terminated only after
// those objects are gone.
struct Library {
  Library() { SXMPFiles::Initialize(); }
  ~Library() { SXMPFiles::Terminate(); }
};

SXMPMeta LargeObject() {
  SXMPMeta xmp;
  for (int i = 0; i < 20; ++i) {
    // Twenty properties of 10,000 characters make 200,000, far more than the 65,535 bytes a JPEG
    // segment length can express, so the packet has to be split.
    xmp.SetProperty(kXMP_NS_PDF, ("Part" + std::to_string(i)).c_str(), std::string(10000, char('a' + i)));
  }
  return xmp;
}

void BM_MD5_1MiB(benchmark::State& state) {
  const std::string data(1 << 20, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(XMP_MD5Hex(data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_MD5_1MiB);

void BM_PackageForJPEG_200KB(benchmark::State& state) {
  Library library;
  const SXMPMeta xmp = LargeObject();
  std::string standard, extended, digest;
  for (auto _ : state) SXMPMeta::PackageForJPEG(xmp, &standard, &extended, &digest);
}
BENCHMARK(BM_PackageForJPEG_200KB)->Unit(benchmark::kMillisecond);

void BM_JPEGScanAndMerge_200KB(benchmark::State& state) {
  Library library;
  // The explicit lengths matter: the scan header contains a zero byte, at which a plain C string
  // would stop. Its length field of 4 covers itself and the two x bytes.
  const std::string image = std::string("\xFF\xD8", 2) + std::string("\xFF\xDA\x00\x04xx", 6) + "\xFF\xD9";
  XMPMemoryStream source(image);
  XMPFiles files;
  files.stream = &source;
  JPEG_MetaHandler writer(&files);
  writer.xmpObj = LargeObject();
  XMPMemoryStream written;
  // Produces the input for the loop: the tiny image from source with the large object embedded.
  writer.WriteFile(&written);
  for (auto _ : state) {
    // A new stream and handler per iteration make the scan start from the first byte with nothing
    // cached.
    XMPMemoryStream stream(written.Bytes());
    XMPFiles owner;
    owner.stream = &stream;
    JPEG_MetaHandler handler(&owner);
    // The scan has to come first, since ProcessXMP works on what it collected.
    handler.CacheFileData();
    handler.ProcessXMP();
  }
}
BENCHMARK(BM_JPEGScanAndMerge_200KB)->Unit(benchmark::kMillisecond);

std::string ExifBlock() {
  TIFF_FileWriter w;
  for (XMP_Uns16 id = 0; id < 40; ++id) w.SetTagASCII(kTIFF_ExifIFD, XMP_Uns16(36864 + id), "a value of some length");
  for (XMP_Uns16 id = 0; id < 20; ++id) w.SetTagLong(kTIFF_PrimaryIFD, XMP_Uns16(40000 + id), id);
  const void* data = nullptr;
  const XMP_Uns32 length = w.UpdateMemory(&data);
  // Copies the bytes out because the memory belongs to the writer, which ends with this function.
  return std::string(static_cast<const char*>(data), length);
}

void BM_TIFFReaderParse(benchmark::State& state) {
  const std::string block = ExifBlock();
  for (auto _ : state) {
    TIFF_MemoryReader r;
    r.ParseMemory(block.data(), XMP_Uns32(block.size()), true);
    benchmark::DoNotOptimize(r.HasExifIFD());
  }
}
BENCHMARK(BM_TIFFReaderParse);

void BM_TIFFWriterParseEditUpdate(benchmark::State& state) {
  const std::string block = ExifBlock();
  for (auto _ : state) {
    // A new writer each time, so the edit always meets the original block. Tag 305 is not in it,
    // as the primary directory holds only 40000 to 40019, so setting it adds an entry.
    TIFF_FileWriter w;
    w.ParseMemory(block.data(), XMP_Uns32(block.size()), true);
    w.SetTagASCII(kTIFF_PrimaryIFD, 305, "Kestrin, a longer software name");
    const void* out = nullptr;
    benchmark::DoNotOptimize(w.UpdateMemory(&out));
  }
}
BENCHMARK(BM_TIFFWriterParseEditUpdate);

}  // namespace

}  // namespace xmp_files_bench

KESTRIN_BENCH_MAIN()
