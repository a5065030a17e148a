// Cataloguing a folder of 1,000 lens-profile files: a cold start (no index:
// every file is opened, identified from its head and digested) and a warm
// start (the index alone, no profile file opened), beside the RDF parser
// rapper reading the same files, a process for each file and all of their
// RDF as one document (its parse alone). The files are the calibration
// side's sample profile with a different name in each.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "bench/raw/lens/LensProfileFolder.h"
#include "raw/lens/wz_lens_profile_db.h"
#include "raw/pipe/wz_file_system.h"

extern char** environ;

namespace lens_profile_db_bench {

namespace {

constexpr int kFiles = kestrin_bench::kLensProfileFiles;

// The files, and the engine's file system over them.
struct ProfileFolder : kestrin_bench::LensProfileFolder {
  ProfileFolder() {
    wz_file_system_initialize();
    directory = wz_new_directory_for_path(folder.string());
  }
  ~ProfileFolder() {
    directory.reset();
    wz_file_system_terminate();
  }

  std::unique_ptr<wz_directory> directory;
};

ProfileFolder& Folder() {
  static ProfileFolder folder;
  return folder;
}

bool Catalogue(const ProfileFolder& f) {
  wz_lens_profile_db db(wz_file_system::Get(), f.directory.get(), nullptr);
  db.Refresh();
  wz_lens_profile_info info;
  return db.Count() == kFiles && db.GetProfileInfo(kFiles - 1, info);
}

void BM_CatalogueCold(benchmark::State& state) {
  ProfileFolder& f = Folder();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(f.folder / "Index.dat");
    state.ResumeTiming();
    if (!Catalogue(f)) state.SkipWithError("the catalogue is incomplete");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_CatalogueWarm(benchmark::State& state) {
  ProfileFolder& f = Folder();
  if (!Catalogue(f)) state.SkipWithError("the catalogue is incomplete");
  for (auto _ : state) {
    if (!Catalogue(f)) state.SkipWithError("the catalogue is incomplete");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

// The processor seconds of rapper's processes over the files, summed; -1
// when one of them fails.
double RapperSeconds(const std::vector<std::string>& files) {
  double seconds = 0;
  for (const std::string& file : files) {
    std::vector<std::string> args = {"rapper", "-q", "-i", "rdfxml", "-f", "scanForRDF", "-o", "ntriples", file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "rapper", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (rc != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  }
  return seconds;
}

// The files' RDF in one document (their rdf:RDF contents one after the
// other), for rapper's parse without a process per file.
std::string OneDocument(const ProfileFolder& f) {
  std::string all = "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  for (const std::string& file : f.files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    const size_t open = bytes.find('>', bytes.find("<rdf:RDF")) + 1;
    all.append(bytes, open, bytes.find("</rdf:RDF>") - open);
  }
  all += "</rdf:RDF>\n";
  const std::string path = (f.folder / "all.rdf").string();
  std::ofstream(path, std::ios::binary) << all;
  return path;
}

// rapper over every file, a process each, and over the one document.
void BM_RapperParse(benchmark::State& state) {
  const ProfileFolder& f = Folder();
  const std::vector<std::string> one = {OneDocument(f)};
  double each = 0, whole = 0;
  for (auto _ : state) {
    each = RapperSeconds(f.files);
    whole = RapperSeconds(one);
  }
  if (each < 0 || whole < 0) {
    state.SkipWithError("rapper did not parse a file (is raptor2-utils installed?)");
    return;
  }
  state.counters["per-file ms"] = each * 1e3;
  state.counters["one-doc ms"] = whole * 1e3;
  kestrin_bench::NoteOutsideSeconds("rapper/a process a file", each);
  kestrin_bench::NoteOutsideSeconds("rapper/one document", whole);
}

}  // namespace

BENCHMARK(BM_CatalogueCold)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CatalogueWarm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RapperParse)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace lens_profile_db_bench

KESTRIN_BENCH_MAIN(.pairs = {{"BM_CatalogueCold/min_time:1.000", "rapper/a process a file"},
                             {"BM_CatalogueCold/min_time:1.000", "rapper/one document"},
                             {"BM_CatalogueWarm/min_time:1.000", "rapper/one document"},
                             {"BM_CatalogueWarm/min_time:1.000", "BM_CatalogueCold/min_time:1.000"}})
