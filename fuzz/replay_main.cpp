// Driver for fuzz targets built without libFuzzer: replays every file of the seed
// corpus folders given on the command line, then a bounded, deterministic run of
// mutations of them (bit flips, truncations, splices, random bytes). A crash or a
// sanitizer report fails the test; the run ends by itself.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> LoadSeeds(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    std::filesystem::path p(argv[i]);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(p, ec)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (std::filesystem::is_regular_file(p, ec)) {
      files.push_back(p);
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  auto seeds = LoadSeeds(argc, argv);
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  LLVMFuzzerTestOneInput(nullptr, 0);

  long runs = 3000;
  if (const char* env = std::getenv("QEN_FUZZ_RUNS")) runs = std::strtol(env, nullptr, 10);
  std::mt19937 rng(12345);
  if (seeds.empty()) seeds.push_back({});
  for (long r = 0; r < runs; ++r) {
    std::vector<uint8_t> d = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 6) {
        case 0:  // flip a bit
          if (!d.empty()) d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
        case 1:  // truncate
          if (!d.empty()) d.resize(rng() % d.size());
          break;
        case 2:  // random byte
          if (!d.empty()) d[rng() % d.size()] = static_cast<uint8_t>(rng());
          break;
        case 3:  // interesting 32-bit value
          if (d.size() >= 4) {
            static const uint32_t vals[] = {0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu, 64000001u, 1024, 257};
            uint32_t v = vals[rng() % 8];
            size_t at = rng() % (d.size() - 3);
            for (int k = 0; k < 4; ++k) d[at + k] = static_cast<uint8_t>(v >> (8 * k));
          }
          break;
        case 4: {  // splice from another seed
          const auto& o = seeds[rng() % seeds.size()];
          if (!o.empty()) {
            size_t from = rng() % o.size();
            size_t n = rng() % (o.size() - from + 1);
            size_t at = d.empty() ? 0 : rng() % (d.size() + 1);
            d.insert(d.begin() + static_cast<long>(at), o.begin() + static_cast<long>(from),
                     o.begin() + static_cast<long>(from + n));
          }
          break;
        }
        default:  // append random bytes
          for (int k = 0, n = static_cast<int>(rng() % 16); k < n; ++k) d.push_back(static_cast<uint8_t>(rng()));
      }
    }
    LLVMFuzzerTestOneInput(d.data(), d.size());
  }
  std::printf("fuzz replay: %zu seeds, %ld mutations, no crash\n", seeds.size(), runs);
  return 0;
}
