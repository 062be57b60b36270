#include "core/knot.h"

#include <new>

template <class Base>
NKnot<Base>::~NKnot() {
  DestroyChildren();
  if (!parent) return;
  // Take this node out of the parent's chain wherever it stands in it, so that deleting a
  // later child never drops its elder siblings (a node that was given a parent but never
  // linked leaves the chain alone).
  if (parent->firstChild == this) {
    parent->firstChild = nextSibling;
  } else {
    for (NKnot* n = parent->firstChild; n; n = n->nextSibling) {
      if (n->nextSibling == this) {
        n->nextSibling = nextSibling;
        break;
      }
    }
  }
  parent = nullptr;
  nextSibling = nullptr;
}

template <class Base>
NKnot<Base>& NKnot<Base>::operator=(const NKnot& other) {
  if (this == &other) return *this;
  Base::Assign(other);
  parent = other.parent;
  firstChild = other.firstChild;
  nextSibling = other.nextSibling;
  return *this;
}

template <class Base>
NKnot<Base>* NKnot<Base>::AddChild(NKnot* node) {
  if (!node) return nullptr;
  if (!firstChild) {
    firstChild = node;
  } else {
    NKnot* last = firstChild;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = node;
  }
  node->parent = this;
  return node;
}

template <class Base>
NKnot<Base>* NKnot<Base>::AppendSibling(NKnot* node) {
  if (!node) return nullptr;
  NKnot* last = this;
  while (last->nextSibling) last = last->nextSibling;
  last->nextSibling = node;
  node->parent = parent;
  return node;
}

template <class Base>
NKnot<Base>* NKnot<Base>::NewChild() {
  NKnot* node = new (std::nothrow) NKnot(MakeFourCC("EMTY"));
  return node ? AddChild(node) : nullptr;
}

template <class Base>
NKnot<Base>* NKnot<Base>::NewSibling() {
  NKnot* node = new (std::nothrow) NKnot(MakeFourCC("EMTY"));
  return node ? AppendSibling(node) : nullptr;
}

template <class Base>
int NKnot<Base>::DestroyChildren() {
  // Each child's destructor moves firstChild on to its next sibling.
  while (firstChild) delete firstChild;
  return 1;
}

template class NKnot<NObject>;
