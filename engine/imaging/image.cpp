/*
 * Constructs images and supplies their default name, "image".
 */
#include "imaging/image.h"

NImage::NImage(const char* name, FourCC tag) : NObject(name, tag) {}

NImage::~NImage() = default;

char* NImage::DefaultName() {
  SetName("image");
  return this->name;
}
