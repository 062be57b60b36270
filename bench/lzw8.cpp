// LZW8 pack and unpack speed (MB/s) on picture data, executable code and a run of one byte.
// Pack/NAME lets the packer choose its inner loop as it does for callers; PackBranching/NAME
// and PackSelecting/NAME force one of them (lzw8_pack_loop.h) to show what the choice gains.
//
//   bench_lzw8                       run the benchmarks (any Google Benchmark flags apply)
//   bench_lzw8 --write-inputs=DIR    write the three inputs (NAME.bin) and their packed
//                                    blocks (NAME.lzw8) to DIR and stop; lzw8_compare.sh uses
//                                    them to run other packers on the same bytes
#include "persist/lzw8.h"
#include "persist/lzw8_pack_loop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kInputSize = 4 << 20;

// 1024 rows of 4096 pixels in tiles of 256 x 128: smooth gradients, gradients with a little
// noise, flat areas and pure noise, as 8-bit pictures mix them.
std::vector<uint8_t> PictureData() {
  const size_t width = 4096, height = kInputSize / width;
  std::vector<uint8_t> pixels(kInputSize);
  std::mt19937 random(1);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      const size_t tile = (y / 128) * 16 + x / 256;
      uint32_t value;
      switch (tile % 4) {
        case 0:
          value = uint32_t(x + y) / 3;
          break;
        case 1:
          value = uint32_t(x / 2 + y / 4) + random() % 4;
          break;
        case 2:
          value = uint32_t(tile * 37);
          break;
        default:
          value = random();
          break;
      }
      pixels[y * width + x] = uint8_t(value);
    }
  return pixels;
}

// The first 4 MB of a large installed program, or this program itself.
std::vector<uint8_t> ExecutableCode() {
  for (const char* path : {"/usr/bin/cmake", "/proc/self/exe"}) {
    std::ifstream file(path, std::ios::binary);
    if (!file) continue;
    std::vector<uint8_t> bytes(kInputSize);
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(file.gcount()));
    if (!bytes.empty()) return bytes;
  }
  return std::vector<uint8_t>(kInputSize, 0x90);
}

struct Input {
  const char* name;
  std::vector<uint8_t> plain;
  std::vector<uint8_t> packed;
};

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs = [] {
    std::vector<Input> made;
    made.push_back({"picture", PictureData(), {}});
    made.push_back({"code", ExecutableCode(), {}});
    made.push_back({"run", std::vector<uint8_t>(kInputSize, 0x41), {}});
    auto encoder = std::make_unique<NLzw8Encoder>();
    for (Input& input : made) {
      uint32_t packedLength = 0;
      std::unique_ptr<uint8_t[]> block =
          encoder->Encode(input.plain.data(), uint32_t(input.plain.size()), packedLength);
      if (block) input.packed.assign(block.get(), block.get() + packedLength);
    }
    return made;
  }();
  return inputs;
}

void Pack(benchmark::State& state, const Input* input, NLzw8PackLoop loop) {
  SetLzw8PackLoop(loop);
  auto encoder = std::make_unique<NLzw8Encoder>();
  for (auto _ : state) {
    uint32_t packedLength = 0;
    std::unique_ptr<uint8_t[]> block =
        encoder->Encode(input->plain.data(), uint32_t(input->plain.size()), packedLength);
    benchmark::DoNotOptimize(block.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->plain.size()));
  state.counters["ratio"] = double(input->plain.size()) / double(input->packed.size());
  SetLzw8PackLoop(NLzw8PackLoop::kChoose);
}

void Unpack(benchmark::State& state, const Input* input) {
  auto decoder = std::make_unique<NLzw8Decoder>();
  for (auto _ : state) {
    uint32_t plainLength = 0;
    std::unique_ptr<uint8_t[]> plain =
        decoder->Decode(input->packed.data(), uint32_t(input->packed.size()), plainLength);
    if (!plain || plainLength != input->plain.size()) {
      state.SkipWithError("unpacking failed");
      break;
    }
    benchmark::DoNotOptimize(plain.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->plain.size()));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

}  // namespace

int main(int argc, char** argv) {
  const char* flag = "--write-inputs=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
      const std::string folder = argv[i] + std::strlen(flag);
      for (const Input& input : Inputs())
        if (!WriteFile(folder + "/" + input.name + ".bin", input.plain) ||
            !WriteFile(folder + "/" + input.name + ".lzw8", input.packed)) {
          std::fprintf(stderr, "cannot write the inputs to %s\n", folder.c_str());
          return 1;
        }
      return 0;
    }

  for (const Input& input : Inputs()) {
    benchmark::RegisterBenchmark((std::string("Pack/") + input.name).c_str(), Pack, &input,
                                 NLzw8PackLoop::kChoose);
    benchmark::RegisterBenchmark((std::string("PackBranching/") + input.name).c_str(), Pack, &input,
                                 NLzw8PackLoop::kBranching);
    benchmark::RegisterBenchmark((std::string("PackSelecting/") + input.name).c_str(), Pack, &input,
                                 NLzw8PackLoop::kSelecting);
    benchmark::RegisterBenchmark((std::string("Unpack/") + input.name).c_str(), Unpack, &input);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
