// Class and tag tests of the viewer's selection rules: "exactly" means the most derived class,
// not a subclass. The Fits tests are the world's selection checks for an object in its tree.
#pragma once

#include <typeinfo>

#include "core/knot.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"

template <class T>
bool IsExactly(const NKnot<NObject>* object) {
  return object && typeid(*object) == typeid(T);
}

inline bool FitsCamera(NKnot<NObject>* k) {
  return IsExactly<NCameraObject>(k) && k->tag == NVectorObject::kTagCamera;
}
inline bool FitsLight(NKnot<NObject>* k) {
  return IsExactly<NLightObject>(k) &&
         (k->tag == NVectorObject::kTagLight || k->tag == NVectorObject::kTagPointLight ||
          k->tag == NVectorObject::kTagSpotLight);
}
inline bool FitsAmbient(NKnot<NObject>* k) {
  return IsExactly<NLightObject>(k) && k->tag == NVectorObject::kTagAmbient;
}
