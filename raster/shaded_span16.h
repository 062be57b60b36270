// The shaded filler family (internal to raster/): one span template, parameterised at compile
// time by the features of a render mode, and instantiated once per mode (fill_shaded16.cpp).
//
// A pixel is composed in this order, each step only where the mode has the feature:
//   1. intensity: Full (2^28, level 32), Flat (the face's), Gouraud (interpolated) or Phong
//      (phong16.h);
//   2. bump: plus the bump map's relief at the texture coordinates, clamped to 0..2^29;
//   3. light map: times the light-map texel's brightness;
//   4. level index ((I + dither) >> 23) & 127, the dither (half a level where x + y is odd)
//      only with interpolated lighting, as Gouraud has it;
//   5. colour: the face colour, the texel, the environment texel, or for texture plus chrome the
//      50 % mix of the texel and the environment texel at that level;
//   6. transparency: a 50 % mix with the pixel already there.
// Texture coordinates are affine like DrawTexture's, or perspective-correct (depth_correct16.h);
// chrome coordinates are always affine.
//
// Speed: the values of consecutive pixels (texel offsets, intensities, Phong table indices,
// level rows) are formed in vector lanes, a block of pixels at a time (span_lanes16.h,
// phong16.h), and the pixels then need only their table reads. Every lane computes exactly what
// the pixel-by-pixel formulas above give, so the result is the same to the bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "raster/depth_correct16.h"
#include "raster/phong16.h"
#include "raster/shade_inputs16.h"
#include "raster/span_lanes16.h"
#include "raster/surface_maps16.h"

namespace raster::detail {

enum class Light { kFull, kFlat, kGouraud, kPhong };
enum class Source { kFace, kTexture, kChrome, kTextureChrome };

template <Light L, Source S, bool Perspective, bool Bump, bool LightMap, bool Blend>
struct ShadedSpan {
  static constexpr bool kInterpolatedLight = L == Light::kGouraud || L == Light::kPhong;
  static constexpr bool kTexture = S == Source::kTexture || S == Source::kTextureChrome;
  static constexpr bool kChrome = S == Source::kChrome || S == Source::kTextureChrome;
  static constexpr bool kCoordinates = kTexture || Bump || LightMap;
  static constexpr bool kAffine = kCoordinates && !Perspective;
  // Interpolated values, in this order: intensity, u, v, chrome u, chrome v, normal x, y, z.
  static constexpr int kI = 0;
  static constexpr int kU = kInterpolatedLight ? 1 : 0;
  static constexpr int kC = kU + (kAffine ? 2 : 0);
  static constexpr int kN = kC + (kChrome ? 2 : 0);
  static constexpr int kCount = kN + (L == Light::kPhong ? 3 : 0);
  static constexpr uint32_t kDither = uint32_t(1) << 22;

  const ShadeInputs* in = nullptr;
  const int32_t* phong = nullptr;
  bool avx2 = false;  // AVX2 lanes for the Phong intensities and perspective block ends
  PerspectivePlanes planes;

  static int32_t ClampNormal(int32_t n) {
    constexpr int32_t kLimit = 128 * kNormalOne;  // normals read from files may hold anything
    return n < -kLimit ? -kLimit : n > kLimit ? kLimit : n;
  }

  int32_t Value(const ScreenVertex& v, int i) const {
    if constexpr (kInterpolatedLight)
      if (i == kI) return std::clamp(v.intensity, int32_t(0), kMaxShadeIntensity);
    if constexpr (kAffine) {
      if (i == kU) return v.textureU;
      if (i == kU + 1) return v.textureV;
    }
    if constexpr (kChrome) {
      if (i == kC) return ChromeTexel(v.chromeU);
      if (i == kC + 1) return ChromeTexel(v.chromeV);
    }
    if constexpr (L == Light::kPhong) {
      if (i == kN) return ClampNormal(v.normalX);
      if (i == kN + 1) return ClampNormal(v.normalY);
      if (i == kN + 2) return ClampNormal(v.normalZ);
    }
    return 0;
  }

  // Row offset into in->rows of a level index, as the level columns map it: 0..63 themselves,
  // 64..95 the brightest level, 96..127 level 0.
  static uint32_t RowOf(uint32_t index) {
    static constexpr auto kRows = [] {
      struct Table {
        uint16_t offset[128];
      } t{};
      for (uint32_t i = 0; i < 128; ++i)
        t.offset[i] = uint16_t((i < 64 ? i : i < 96 ? 63 : 0) << 8);
      return t;
    }();
    return kRows.offset[index & 127];
  }
  // A constant level (no interpolated lighting, no bump or light map) reads one row only.
  static constexpr bool kConstantLevel = !kInterpolatedLight && !Bump && !LightMap;

  // Modes whose level index follows from the interpolated intensity alone, formed a block at a
  // time (LevelIndices): a face colour's column index, or a texture's level row.
  static constexpr bool kDirectLevel = kInterpolatedLight && !Bump && !LightMap && !kChrome;
  // Phong on the face colour composes its pixels straight from the Phong table indices.
  static constexpr bool kPhongColumns = kDirectLevel && L == Light::kPhong && S == Source::kFace;

  // One pixel from its interpolated intensity lit (Gouraud, Phong), texel offset, chrome texel
  // offset and dither. in is a copy local to the span, so that the pixel stores cannot alias it.
  static inline uint16_t Pixel(const ShadeInputs* in, int32_t lit, const uint16_t* flatRow,
                               uint32_t texel, uint32_t chromeTexel, uint32_t dither,
                               uint16_t old) {
    int32_t intensity = kInterpolatedLight ? lit : in->flatIntensity;
    if constexpr (Bump)
      if (in->bump) intensity = ClampIntensity(intensity + BumpDeltaAt(in->bump, texel));
    if constexpr (LightMap)
      if (in->lightMap)
        intensity = LightMapIntensity(intensity, in->luminance[in->lightMap[texel]]);
    const uint32_t d = kInterpolatedLight ? dither : 0;
    const uint32_t level = ((static_cast<uint32_t>(intensity) + d) >> 23) & 127;
    uint16_t out;
    if constexpr (S == Source::kFace) {
      out = in->columns[(uint32_t(in->colour) << 7) | level];
    } else if constexpr (S == Source::kTexture) {
      if constexpr (kConstantLevel)
        out = flatRow[in->texels[texel]];
      else
        out = in->rows[RowOf(level) | in->texels[texel]];
    }
    if constexpr (kChrome) {
      const uint32_t e = in->environment[chromeTexel];
      uint16_t chrome;
      if (in->environmentLevels) {
        const int32_t lit = ClampIntensity(intensity + (static_cast<int32_t>(e) - 32) * (1 << 23));
        chrome = in->columns[(uint32_t(in->colour) << 7) |
                             (((static_cast<uint32_t>(lit) + d) >> 23) & 127)];
      } else {
        chrome = in->columns[(e << 7) | level];
      }
      if constexpr (S == Source::kTextureChrome)
        out = Average16(in->columns[(uint32_t(in->texels[texel]) << 7) | level], chrome,
                        in->halfMask);
      else
        out = chrome;
    }
    if constexpr (Blend) out = Average16(out, old, in->halfMask);
    return out;
  }

  // Spans go in blocks of kSpanBlock pixels from their first visible pixel (the perspective
  // runs, kPerspectiveRun, are the same blocks): the per-pixel values of a block are formed
  // together in vector lanes (texel offsets, intensities, level indices), then its pixels are
  // composed with only table reads left per pixel.
  static_assert(kSpanBlock == kPerspectiveRun && kSpanBlock % 2 == 0);

  void operator()(uint16_t* row, int32_t x0, int32_t count, int32_t y, const uint32_t* values,
                  const int32_t* gradients) const {
    constexpr int K = kCount > 0 ? kCount : 1;
    uint32_t acc[K], step[K];
    for (int i = 0; i < kCount; ++i) {
      acc[i] = values[i];
      step[i] = static_cast<uint32_t>(gradients[i]);
    }
    // Blocks have an even length, so each starts with the dither phase of the span's first pixel.
    const uint32_t phase = (static_cast<uint32_t>(x0) + static_cast<uint32_t>(y)) & 1;
    uint16_t* p = row + x0;
    const ShadeInputs local = *in;
    const int32_t* const phongTable = phong;
    const bool wide = avx2;
    const uint16_t* const flatRow =
        local.rows ? local.rows + RowOf(static_cast<uint32_t>(local.flatIntensity) >> 23) : nullptr;
    const uint8_t* const texels = local.texels;
    alignas(16) uint32_t texel[kSpanBlock] = {}, chrome[kSpanBlock] = {}, index[kSpanBlock];
    alignas(16) int32_t litBlock[kSpanBlock] = {};
    int32_t* lit = litBlock;
    // Phong intensities are formed up to kPhongAhead pixels ahead, in one long run of lanes.
    constexpr int kPhongAhead = L == Light::kPhong ? 4 * kSpanBlock : kSpanBlock;
    alignas(32) int32_t phongIndex[kPhongAhead], phongInterpolated[kPhongAhead];
    int phongAt = kPhongAhead;
    bool phongLong = false;  // every index of phongIndex is a table entry
    int pixelsLeft = count;
    // Texture spans whose pixels need only table reads take the offsets from vector lanes.
    constexpr bool kLaneTexels = S == Source::kTexture && (kDirectLevel || kConstantLevel);
    if constexpr (kLaneTexels && kConstantLevel && kAffine) {
      // Nothing changes from block to block: the whole span in one pass.
      TexelPixels(p, count, acc[kU], step[kU], acc[kU + 1], step[kU + 1],
                  [&](int k, uint32_t offset) {
                    uint16_t out = flatRow[texels[offset]];
                    if constexpr (Blend) out = Average16(out, p[k], local.halfMask);
                    return out;
                  });
      return;
    }
    if constexpr (kLaneTexels && L == Light::kGouraud && kAffine) {
      TexelLevelPixels(p, count, acc[kU], step[kU], acc[kU + 1], step[kU + 1], acc[kI], step[kI],
                       phase, [&](int k, uint32_t offset, uint32_t rowOffset) {
                         uint16_t out = local.rows[rowOffset | texels[offset]];
                         if constexpr (Blend) out = Average16(out, p[k], local.halfMask);
                         return out;
                       });
      return;
    }
    // One block of len pixels whose texture coordinates start at (uAt, vAt) and step by
    // (du, dv); it advances p and the interpolated values past the block.
    const auto block = [&](int len, uint32_t uAt, uint32_t du, uint32_t vAt, uint32_t dv) {
      if constexpr (kCoordinates && !kLaneTexels) TexelOffsets(uAt, du, vAt, dv, texel);
      if constexpr (kChrome) TexelOffsets(acc[kC], step[kC], acc[kC + 1], step[kC + 1], chrome);
      if constexpr (L == Light::kGouraud) {
        RampValues(acc[kI], step[kI], lit);
      } else if constexpr (L == Light::kPhong) {
        if (phongAt == kPhongAhead) {
          const uint32_t start[4] = {acc[kI], acc[kN], acc[kN + 1], acc[kN + 2]};
          const uint32_t steps[4] = {step[kI], step[kN], step[kN + 1], step[kN + 2]};
          const int blocks = std::min(kPhongAhead, pixelsLeft + kSpanBlock - 1) / kSpanBlock;
          phongLong =
              PhongIndices(start, steps, blocks * kSpanBlock, phongIndex, phongInterpolated, wide);
          phongAt = 0;
        }
        if constexpr (!kPhongColumns)
          for (int k = 0; k < kSpanBlock; ++k)
            litBlock[k] =
                PhongResolve(phongIndex[phongAt + k], phongInterpolated[phongAt + k], phongTable);
      }
      if constexpr (kDirectLevel && !kPhongColumns)
        LevelIndices<S != Source::kFace>(lit, phase, uint32_t(local.colour) << 7, index);

      // A whole block has a length known at compile time, so its loop unrolls.
      const auto pixels = [&](auto n) {
        if constexpr (kPhongColumns) {
          // The table read, dither and level of each pixel here, where its column is read.
          const int32_t* const index = phongIndex + phongAt;
          const int32_t* const interpolated = phongInterpolated + phongAt;
          const uint16_t* const column = local.columns + (uint32_t(local.colour) << 7);
          const uint32_t d0 = phase ? kDither : 0, d1 = d0 ^ kDither;
          const auto put = [&](int k, uint32_t i, uint32_t d) {
            uint16_t out = column[((i + d) >> 23) & 127];
            if constexpr (Blend) out = Average16(out, p[k], local.halfMask);
            p[k] = out;
          };
          if (phongLong) {
            // Every normal long enough: the table entry of every pixel, two pixels a step.
            int k = 0;
            for (; k + 1 < n; k += 2) {
              put(k, static_cast<uint32_t>(phongTable[index[k]]), d0);
              put(k + 1, static_cast<uint32_t>(phongTable[index[k + 1]]), d1);
            }
            if (k < n) put(k, static_cast<uint32_t>(phongTable[index[k]]), d0);
          } else {
            for (int k = 0; k < n; ++k)
              put(k, static_cast<uint32_t>(PhongResolve(index[k], interpolated[k], phongTable)),
                  k & 1 ? d1 : d0);
          }
        } else if constexpr (kDirectLevel && S == Source::kFace) {
          for (int k = 0; k < n; ++k) {
            uint16_t out = local.columns[index[k]];
            if constexpr (Blend) out = Average16(out, p[k], local.halfMask);
            p[k] = out;
          }
        } else if constexpr (kLaneTexels) {
          TexelPixels(p, n, uAt, du, vAt, dv, [&](int k, uint32_t offset) {
            uint16_t out;
            if constexpr (kDirectLevel)
              out = local.rows[index[k] | texels[offset]];
            else
              out = flatRow[texels[offset]];
            if constexpr (Blend) out = Average16(out, p[k], local.halfMask);
            return out;
          });
        } else {
          uint32_t dither = phase ? kDither : 0;
          for (int k = 0; k < n; ++k, dither ^= kDither)
            p[k] = Pixel(&local, lit[k], flatRow, texel[k], chrome[k], dither, p[k]);
        }
      };
      if (len == kSpanBlock)
        pixels(std::integral_constant<int, kSpanBlock>{});
      else
        pixels(len);

      for (int i = 0; i < kCount; ++i) acc[i] += step[i] * static_cast<uint32_t>(len);
      p += len;
      pixelsLeft -= len;
      if constexpr (L == Light::kPhong) phongAt += kSpanBlock;
    };
    if constexpr (Perspective && kCoordinates) {
      // The exact coordinates at the ends of up to kChunk blocks are formed ahead, two at a time
      // (At2), so that their divisions overlap instead of each waiting for the one before.
      constexpr int kChunk = 8;
      uint32_t uEnd[kChunk + 4], vEnd[kChunk + 4];
      int32_t x = x0;
      planes.At(x, y, &uEnd[0], &vEnd[0]);
      while (count > 0) {
        const int blocks = std::min(kChunk, (count + kSpanBlock - 1) / kSpanBlock);
        const auto end = [&](int k) { return x + std::min(kSpanBlock * k, count); };
        int k = 1;
        if (wide)
          for (; k <= blocks; k += 4) {
            const int32_t xs[4] = {end(k), end(k + 1), end(k + 2), end(k + 3)};
            At4Avx2(planes, xs, y, uEnd + k, vEnd + k);
          }
        for (; k <= blocks; k += 2) planes.At2(end(k), end(k + 1), y, uEnd + k, vEnd + k);
        // A whole block's step, RunStep's (difference * 4096) >> 16, is the difference >> 4.
        const auto runStep = [&](uint32_t from, uint32_t to, int len) {
          return len == kSpanBlock ? static_cast<uint32_t>(static_cast<int32_t>(to - from) >> 4)
                                   : RunStep(from, to, len);
        };
        if constexpr (kLaneTexels && kConstantLevel) {
          // Only table reads per pixel: the offsets of the whole chunk first, then its pixels in
          // one loop.
          alignas(16) uint32_t offsets[kChunk * kSpanBlock];
          const int n = std::min(count, kChunk * kSpanBlock);
          int k = 0;
#if defined(__SSE2__)
          // Four whole blocks at a time with a block in each lane, pixel j of every block in
          // step j: offsets[j * 4 + lane] until the blocks are drawn.
          for (; (k + 4) * kSpanBlock <= n; k += 4) {
            alignas(16) uint32_t lanes[4 * kSpanBlock];
            const auto load = [](const uint32_t* q) {
              return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            };
            __m128i vu = load(uEnd + k), vv = load(vEnd + k);
            const __m128i du = _mm_srai_epi32(_mm_sub_epi32(load(uEnd + k + 1), vu), 4);
            const __m128i dv = _mm_srai_epi32(_mm_sub_epi32(load(vEnd + k + 1), vv), 4);
            const __m128i rowMask = _mm_set1_epi32(0xFF00), colMask = _mm_set1_epi32(0xFF);
            for (int j = 0; j < kSpanBlock; ++j) {
              const __m128i o = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(vv, 8), rowMask),
                                             _mm_and_si128(_mm_srli_epi32(vu, 16), colMask));
              _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4 * j), o);
              vu = _mm_add_epi32(vu, du);
              vv = _mm_add_epi32(vv, dv);
            }
            for (int b = 0; b < 4; ++b, p += kSpanBlock)
              for (int j = 0; j < kSpanBlock; ++j) {
                uint16_t out = flatRow[texels[lanes[4 * j + b]]];
                if constexpr (Blend) out = Average16(out, p[j], local.halfMask);
                p[j] = out;
              }
          }
#endif
          const int done = k * kSpanBlock;
          for (; k < blocks; ++k) {
            const int len = std::min(kSpanBlock, n - k * kSpanBlock);
            TexelOffsets(uEnd[k], runStep(uEnd[k], uEnd[k + 1], len), vEnd[k],
                         runStep(vEnd[k], vEnd[k + 1], len), offsets + k * kSpanBlock);
          }
          for (int j = done; j < n; ++j, ++p) {
            uint16_t out = flatRow[texels[offsets[j]]];
            if constexpr (Blend) out = Average16(out, *p, local.halfMask);
            *p = out;
          }
          count -= n;
          x += n;
        } else {
          for (int k = 0; k < blocks; ++k) {
            const int len = count < kSpanBlock ? count : kSpanBlock;
            block(len, uEnd[k], runStep(uEnd[k], uEnd[k + 1], len), vEnd[k],
                  runStep(vEnd[k], vEnd[k + 1], len));
            count -= len;
            x += len;
          }
        }
        uEnd[0] = uEnd[blocks];
        vEnd[0] = vEnd[blocks];
      }
    } else {
      while (count > 0) {
        const int len = count < kSpanBlock ? count : kSpanBlock;
        if constexpr (kAffine)
          block(len, acc[kU], step[kU], acc[kU + 1], step[kU + 1]);
        else
          block(len, 0, 0, 0, 0);
        count -= len;
      }
    }
  }
};

}  // namespace raster::detail
