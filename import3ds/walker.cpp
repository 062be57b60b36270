#include "import3ds/walker.h"

#include <cstdio>

namespace import3ds {

bool Note(NImport3DSState& s, N3DSNote note) {
  ++s.notes[static_cast<int>(note)];
  return false;
}

bool Fail(NImport3DSState& s, N3DSNote note, size_t offset) {
  Note(s, note);
  if (s.failure == N3DSNote::None) {  // the innermost failure is the cause
    s.failure = note;
    s.failureOffset = offset;
  }
  return false;
}

namespace {

bool Handle(NImport3DSState& s, const N3DSChunkInfo& info, le::ByteReader& body, int depth) {
  switch (info.handling) {
    case N3DSHandling::Skip:
      return true;
    case N3DSHandling::Smoothings:  // groups of 4 bytes up to the chunk's end
      return HandleSmoothings(s, body);
    case N3DSHandling::Descend:
      return Walk(s, body, body.Limit(), depth + 1);
    case N3DSHandling::RgbFloat:
      return HandleRgbFloat(s, body);
    case N3DSHandling::RgbByte:
      return HandleRgbByte(s, body);
    case N3DSHandling::ObjectBlock:
      return HandleObjectBlock(s, body, depth);
    case N3DSHandling::TriMesh:
      return HandleTriMesh(s, body, depth);
    case N3DSHandling::VertexList:
      return HandleVertexList(s, body);
    case N3DSHandling::FaceList:
      return HandleFaceList(s, body, depth);
    case N3DSHandling::FaceMaterial:
      return HandleFaceMaterial(s, body);
    case N3DSHandling::MappingsList:
      return HandleMappingsList(s, body);
    case N3DSHandling::Matrix:  // nine matrix floats and a translation, not used
      return body.Skip(48) || Fail(s, N3DSNote::ShortData, s.chunkOffset);
    case N3DSHandling::Light:
      return HandleLight(s, body, depth);
    case N3DSHandling::Spotlight:  // target, hotspot and falloff
      return HandleSpotlight(s, body);
    case N3DSHandling::Camera:
      return HandleCamera(s, body);
    case N3DSHandling::Material:
      return HandleMaterial(s, body, depth);
    case N3DSHandling::MaterialName:
      return HandleMaterialName(s, body);
    case N3DSHandling::MaterialColour:
      return HandleMaterialColour(s, body, info.id, depth);
    case N3DSHandling::MapBlock:
      return HandleMapBlock(s, body, info.id, depth);
    case N3DSHandling::MapName:
      return HandleMapName(s, body);
    case N3DSHandling::MaterialPercent:
      return HandleMaterialPercent(s, body, info.id, depth);
    case N3DSHandling::PercentInt:
      return HandlePercent(s, body, false);
    case N3DSHandling::PercentFloat:
      return HandlePercent(s, body, true);
    case N3DSHandling::RgbByteGamma: {
      uint8_t c[3];
      if (body.U8(c[0]) && body.U8(c[1]) && body.U8(c[2])) StoreColour(s, c[0], c[1], c[2], true);
      return true;  // a colour the full import could not read is left as it was
    }
    case N3DSHandling::RgbFloatGamma: {
      float c[3];
      if (body.F32(c[0]) && body.F32(c[1]) && body.F32(c[2]))
        StoreColour(s, c[0] * 255.0f, c[1] * 255.0f, c[2] * 255.0f, true);
      return true;
    }
  }
  return true;
}

}  // namespace

bool Walk(NImport3DSState& s, le::ByteReader& r, size_t end, int depth) {
  if (depth > NImport3DSState::kMaxDepth) return Fail(s, N3DSNote::TooDeep, r.Position());
  const size_t fileEnd = s.fileSize;
  for (;;) {
    const size_t offset = r.Position();
    if (offset >= end) return true;
    uint16_t id;
    uint32_t length;
    if (end - offset < 6 || !r.U16(id) || !r.U32(length))
      return Fail(s, N3DSNote::ShortHeader, offset);
    if (length == 0) return true;

    const N3DSChunkInfo* info = Find3DSChunk(id);
    if (!info && !s.classic) info = FindFull3DSChunk(id);
    if (s.verbose) {
      // The length as unsigned: a signed print would show lengths of 2 GiB and more as
      // negative sizes.
      if (info)
        std::printf("Chunk type \"%s\", offset 0x%lX, size %u bytes\n", info->traceName,
                    static_cast<unsigned long>(offset), length);
      else
        std::printf("Unknown chunk: 0x%04X, offset 0x%lX, size: %u bytes.\n", id,
                    static_cast<unsigned long>(offset), length);
    }
    // Shorter than its own header: the next chunk would start inside this one's header, and
    // everything after it would be read out of step.
    if (length < 6) return Fail(s, N3DSNote::ShortLength, offset);

    // A chunk may not reach past its parent (or the file): cut it there, so that a bad length
    // can neither swallow the parent's next siblings nor send a handler outside the data.
    size_t next = offset + length;
    if (next > end) {
      Note(s, end >= fileEnd ? N3DSNote::PastFileEnd : N3DSNote::PastParentEnd);
      next = end;
    }

    if (info && info->handling != N3DSHandling::Skip) {
      le::ByteReader body(r.Data(), next, r.Position());
      s.chunkOffset = offset;
      if (!Handle(s, *info, body, depth)) return false;
    }
    r.Seek(next);
  }
}

}  // namespace import3ds
