// Writing a headless frame's PNG dominates drawing it, so the encoder's level matters; decoding pictures and
// cutting sprite blocks out of atlases happen once per portrait.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/support/BenchMain.h"
#include "platform/media/Png.h"
#include "platform/media/Texture.h"

namespace {

// Something like a render: smooth gradients, a few flat areas and edges.
std::vector<std::uint8_t> RenderLike(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              4];
      const bool field = y < height / 2 && ((x / 80 + y / 60) % 2 == 0);
      p[0] = static_cast<std::uint8_t>(field ? 40 : 100 + 80 * std::sin(x * 0.01));
      p[1] = static_cast<std::uint8_t>(field ? 140 : 120 + y % 64);
      p[2] = static_cast<std::uint8_t>((x * y) % 7 == 0 ? 255 : 90);
      p[3] = 255;
    }
  }
  return rgba;
}

void EncodeFrame(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const auto rgba = RenderLike(1280, 720);
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = pw::EncodePng(rgba, 1280, 720, pw::RowOrder::BottomUp, level);
    size = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(EncodeFrame)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

void DecodePicture(benchmark::State& state) {
  const auto png = *pw::EncodePng(RenderLike(1024, 1024), 1024, 1024, pw::RowOrder::BottomUp, 6);
  for (auto _ : state) {
    auto texture = pw::DecodePng(png, "atlas");
    benchmark::DoNotOptimize(texture);
  }
}
BENCHMARK(DecodePicture)->Unit(benchmark::kMillisecond);

// A hostile picture: 16 x 16 pixels whose image data go on with 62.6 MB of deflated zeros (64 GB inflated).
// The decoder stops at the first byte past the last row, so this costs a read of the file, not its inflation.
std::vector<std::uint8_t> PictureFollowedByZeros(std::size_t fileBytes) {
  auto chunk = [](std::vector<std::uint8_t>& png, const char* type, const std::uint8_t* data,
                  std::size_t size) {
    const std::uint8_t length[4] = {static_cast<std::uint8_t>(size >> 24),
                                    static_cast<std::uint8_t>(size >> 16),
                                    static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    png.insert(png.end(), length, length + 4);
    const std::size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data, data + size);
    const auto crc =
        static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), png.data() + at, static_cast<uInt>(size + 4)));
    const std::uint8_t tail[4] = {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                                  static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    png.insert(png.end(), tail, tail + 4);
  };
  // The rows, then 16 MiB of zeros at a time, each flushed whole so that every such piece of the stream is
  // the same bytes and is repeated instead of compressed again.
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) return {};
  auto deflated = [&](const std::vector<std::uint8_t>& input, int flush) {
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(input.size())) + 64);
    z.next_in = const_cast<std::uint8_t*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < 16; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), 64, 0x80);
  }
  std::vector<std::uint8_t> stream = deflated(rows, Z_FULL_FLUSH);
  const std::vector<std::uint8_t> zeros(16u << 20, 0);
  (void)deflated(zeros, Z_FULL_FLUSH);
  const std::vector<std::uint8_t> piece = deflated(zeros, Z_FULL_FLUSH);
  while (stream.size() + piece.size() < fileBytes) stream.insert(stream.end(), piece.begin(), piece.end());
  const std::vector<std::uint8_t> end = deflated({}, Z_FINISH);
  stream.insert(stream.end(), end.begin(), end.end());
  deflateEnd(&z);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const std::uint8_t header[13] = {0, 0, 0, 16, 0, 0, 0, 16, 8, 6, 0, 0, 0};
  chunk(png, "IHDR", header, sizeof header);
  for (std::size_t at = 0; at < stream.size(); at += 1u << 20)
    chunk(png, "IDAT", stream.data() + at, std::min<std::size_t>(1u << 20, stream.size() - at));
  chunk(png, "IEND", nullptr, 0);
  return png;
}

void DecodePictureFollowedByZeros(benchmark::State& state) {
  const auto png = PictureFollowedByZeros(62'600'000);
  if (png.size() < 62'000'000) {
    state.SkipWithError("the hostile picture could not be made");
    return;
  }
  for (auto _ : state) {
    auto texture = pw::DecodePng(png, "hostile.png");
    if (texture) {
      state.SkipWithError("the picture with data past its last row was accepted");
      return;
    }
    benchmark::DoNotOptimize(texture);
  }
  state.counters["file_MB"] = static_cast<double>(png.size()) / 1e6;
}
BENCHMARK(DecodePictureFollowedByZeros)->Unit(benchmark::kMillisecond);

void CutSpriteBlock(benchmark::State& state) {
  pw::Texture atlas(1024, 1024);
  (void)atlas.SetRawData(RenderLike(1024, 1024));
  for (auto _ : state) {
    pw::Texture portrait(256, 256);
    auto block = atlas.GetPixels(512, 0, 256, 256);
    (void)portrait.SetPixels(block);
    portrait.Apply();
    benchmark::DoNotOptimize(portrait.RawData().data());
  }
}
BENCHMARK(CutSpriteBlock)->Unit(benchmark::kMicrosecond);

// A portrait's 128 x 128 block out of a 512 x 384 atlas, as the player marker copies it: through float colours
// (ReadPixels, SetPixels), or as byte rows (CopyPixelsFrom); both with the copy's mips made (Apply) or not,
// next to memcpy of the same rows.
void PortraitCopy(benchmark::State& state) {
  const bool bytes = state.range(0) != 0;
  const bool mips = state.range(1) != 0;
  pw::Texture atlas(512, 384);
  (void)atlas.SetRawData(RenderLike(512, 384));
  pw::Texture portrait(128, 128);
  for (auto _ : state) {
    if (bytes) {
      (void)portrait.CopyPixelsFrom(atlas, 256, 128);
    } else {
      auto block = atlas.ReadPixels(256, 128, 128, 128);
      (void)portrait.SetPixels(*block);
    }
    if (mips) portrait.Apply();
    benchmark::DoNotOptimize(portrait.RawData().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 128 * 128 * 4);
}
BENCHMARK(PortraitCopy)
    ->ArgNames({"bytes", "mips"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A portrait as the player marker makes it (PlayerRenderer::CopySpriteTexture): a new texture of the sprite's
// size with the default mip chain, the block's rows copied in, applied; then drawn, which reads level 0.
void PortraitAsTheMarkerMakesIt(benchmark::State& state) {
  pw::Texture atlas(512, 384);
  (void)atlas.SetRawData(RenderLike(512, 384));
  for (auto _ : state) {
    auto portrait = pw::Texture::Create(128, 128);
    (void)portrait->CopyPixelsFrom(atlas, 256, 128);
    portrait->Apply();
    benchmark::DoNotOptimize(portrait->RawData().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 128 * 128 * 4);
}
BENCHMARK(PortraitAsTheMarkerMakesIt)->Unit(benchmark::kMicrosecond);

// The C library's memcpy, read through a volatile pointer so that the compiler cannot see which function it
// calls: a call it can see it expands inline (a `rep movsq` here), which is slower than the library's.
void* (*volatile gLibraryMemcpy)(void*, const void*, std::size_t) = &std::memcpy;

void PortraitRowsMemcpy(benchmark::State& state) {
  const auto atlas = RenderLike(512, 384);
  std::vector<std::uint8_t> portrait(128 * 128 * 4);
  for (auto _ : state) {
    for (int row = 0; row < 128; ++row)
      gLibraryMemcpy(&portrait[static_cast<std::size_t>(row) * 512],
                     &atlas[(static_cast<std::size_t>(128 + row) * 512 + 256) * 4], 512);
    benchmark::DoNotOptimize(portrait.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 128 * 128 * 4);
}
BENCHMARK(PortraitRowsMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

PW_BENCHMARK_MAIN()
