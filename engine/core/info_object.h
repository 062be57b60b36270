// NInfoObject: descriptive texts, a version and a date for a world file.
//
// Texts are owned zero-terminated strings or none: name ("NAME"), DS ("(DS)"), creator
// ("CRTR"), P ("(P) ") and C ("(C) "). version ("(V) ", 4 bytes) starts at 0x10000 and date
// ("(D) ", 36 bytes) at the current time as 32-bit little-endian seconds since 1970 in its
// first four bytes, the rest zero.
//
// Chunks: a "SUBS" container with "HEAD" (the 76-byte object record), each present text
// (with its terminating zero) in the order NAME, CRTR, (P) , (DS), (C) , then "(V) " and
// "(D) ". Read accepts the sub-chunks in any order and skips unknown ones; a "HEAD", "(V) "
// or "(D) " of another length fails it.
#pragma once

#include <cstdint>

#include "core/object.h"

class NInfoObject : public NObject {
 public:
  static constexpr int kDateSize = 36;

  explicit NInfoObject(const char* name = nullptr, FourCC tag = MakeFourCC("INFO"));
  ~NInfoObject() override;
  NInfoObject(const NInfoObject&) = delete;
  NInfoObject& operator=(const NInfoObject&) = delete;

  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;

  // Replace one text with a copy of text (none clears it); 0 when out of memory.
  int SetInfoName(const char* text) { return SetText(infoName, text); }
  int SetInfoDS(const char* text) { return SetText(infoDS, text); }
  int SetInfoCreator(const char* text) { return SetText(infoCreator, text); }
  int SetInfoP(const char* text) { return SetText(infoP, text); }
  int SetInfoC(const char* text) { return SetText(infoC, text); }
  void FreeTexts();

  // The seconds since 1970 held in the first four bytes of date.
  uint32_t DateSeconds() const;

  char* infoName = nullptr;
  char* infoDS = nullptr;
  char* infoCreator = nullptr;
  char* infoP = nullptr;
  char* infoC = nullptr;
  int32_t version = 0x10000;
  uint8_t date[kDateSize];

 private:
  static int SetText(char*& field, const char* text);
};
