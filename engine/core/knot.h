// NKnot<NObject>: a tree node, an object with parent, first-child and next-sibling links.
//
// A node owns its children: destroying a node destroys its whole subtree. A node being
// destroyed also takes itself out of its parent's child chain, wherever in the chain it is.
// Top-level nodes of an NTree have no parent; the tree keeps its own first node
// (NTree::Unlink / Delete take them out of it). The 3D object classes derive from NKnot.
#pragma once

#include <cstddef>

#include "core/object.h"

template <class Base>
class NKnot : public Base {
 public:
  // Links only the parent pointer: the parent's child chain is not changed.
  NKnot(NKnot* parentNode, FourCC tag) : Base(nullptr, tag), parent(parentNode) {}
  NKnot(const char* name, FourCC tag) : Base(name, tag) {}
  NKnot(std::nullptr_t, FourCC tag) : Base(nullptr, tag) {}
  explicit NKnot(FourCC tag = MakeFourCC("EMTY")) : Base(nullptr, tag) {}
  ~NKnot() override;

  NKnot(const NKnot&) = delete;
  // Copies name, tag, flags and the three links; the id stays this node's own.
  NKnot& operator=(const NKnot& other);

  // Appends node after the last child (or as the first child) and makes this its parent.
  NKnot* AddChild(NKnot* node);
  // Appends node after the last node of this node's sibling chain, with this node's parent.
  NKnot* AppendSibling(NKnot* node);
  // A new unnamed "EMTY" node added with AddChild / AppendSibling; none when out of memory.
  NKnot* NewChild();
  NKnot* NewSibling();
  // Destroys the children one by one from the first; 1.
  int DestroyChildren();

  NKnot* parent = nullptr;
  NKnot* firstChild = nullptr;
  NKnot* nextSibling = nullptr;
};

extern template class NKnot<NObject>;

// The knot after k in a depth-first, parent-before-children walk of top's subtree (top
// included), or null once the subtree is done. No recursion and no stack: a file can nest
// objects deeply. Start with k = top; top's own siblings are not visited.
template <class Base>
NKnot<Base>* NextInSubtree(NKnot<Base>* k, const NKnot<Base>* top) {
  if (k->firstChild) return k->firstChild;
  while (k && k != top && !k->nextSibling) k = k->parent;
  if (!k || k == top) return nullptr;
  return k->nextSibling;
}
