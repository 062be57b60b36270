/*
 * Builds, walks, edits and stores a tree held as parent, first-child and next-sibling links.
 * Searches go through Next, so they share one pre-order, and Delete relies on Unlink, which relies
 * on Contains. Write recurses through WriteChain once per level of children, and ReadChain mirrors
 * it by hanging new nodes behind a temporary placeholder. Changing the links must keep first and
 * cursor valid, and both may be null.
 */
#include "core/tree.h"

#include <new>

#include "persist/chunk_stream.h"

template <class Knot>
NTree<Knot>::NTree(const char* name, FourCC tag) : NObject(name, tag) {
  first = cursor = NewRoot();
}

template <class Knot>
NTree<Knot>::~NTree() {
  Knot* n = first;
  while (n) {
    // The link is read before the delete, because the node's memory is gone afterwards.
    Knot* next = static_cast<Knot*>(n->nextSibling);
    delete n;
    n = next;
  }
  first = cursor = nullptr;
}

template <class Knot>
char* NTree<Knot>::DefaultName() {
  SetName("object tree");
  return name;
}

template <class Knot>
Knot* NTree<Knot>::NewRoot() {
  return new (std::nothrow) Knot(nullptr, kRoot);
}

template <class Knot>
int NTree<Knot>::Clear() {
  Knot* n = first;
  while (n) {
    Knot* next = static_cast<Knot*>(n->nextSibling);
    delete n;
    n = next;
  }
  // The allocation does not throw, so first and cursor can be null here although the result is
  // still 1; Read checks first for that reason.
  first = cursor = NewRoot();
  return 1;
}

template <class Knot>
Knot* NTree<Knot>::Next(Knot* node) const {
  if (!node) return first;
  if (node->firstChild) return static_cast<Knot*>(node->firstChild);
  // Climbs until an ancestor has a next sibling. With A holding B and C, and B holding D, Next(D)
  // finds no sibling on D, climbs to B and returns C.
  for (Knot* n = node; n; n = static_cast<Knot*>(n->parent))
    if (n->nextSibling) return static_cast<Knot*>(n->nextSibling);
  return nullptr;
}

template <class Knot>
Knot* NTree<Knot>::CursorUp() {
  if (!cursor || !cursor->parent) return nullptr;
  return cursor = static_cast<Knot*>(cursor->parent);
}

template <class Knot>
Knot* NTree<Knot>::CursorDown() {
  if (!cursor || !cursor->firstChild) return nullptr;
  return cursor = static_cast<Knot*>(cursor->firstChild);
}

template <class Knot>
Knot* NTree<Knot>::CursorRight() {
  if (!cursor || !cursor->nextSibling) return nullptr;
  return cursor = static_cast<Knot*>(cursor->nextSibling);
}

template <class Knot>
Knot* NTree<Knot>::FindNextByTag(Knot* from, FourCC wantedTag) const {
  for (Knot* n = Next(from); n; n = Next(n))
    if (n->tag == wantedTag) return n;
  return nullptr;
}

template <class Knot>
Knot* NTree<Knot>::Contains(const Knot* node) const {
  if (!node) return nullptr;
  for (Knot* n = first; n; n = Next(n))
    if (n == node) return n;
  return nullptr;
}

template <class Knot>
Knot* NTree<Knot>::FindById(uint32_t wantedId) const {
  for (Knot* n = first; n; n = Next(n))
    if (n->id == wantedId) return n;
  return nullptr;
}

template <class Knot>
int NTree<Knot>::Unlink(Knot* node) {
  // Contains compares pointers without dereferencing node, so the links of node are read only once
  // it is known to be in the tree.
  if (!Contains(node)) return 0;
  Knot* head = node->parent ? static_cast<Knot*>(node->parent->firstChild) : first;
  if (head == node) {
    if (node->parent)
      node->parent->firstChild = node->nextSibling;
    else
      first = static_cast<Knot*>(node->nextSibling);
  } else {
    for (Knot* n = head; n; n = static_cast<Knot*>(n->nextSibling)) {
      if (n->nextSibling == node) {
        n->nextSibling = node->nextSibling;
        break;
      }
    }
  }
  node->parent = nullptr;
  node->nextSibling = nullptr;
  return 1;
}

template <class Knot>
int NTree<Knot>::Delete(Knot* node) {
  if (!Unlink(node)) return 0;
  // Unlink cleared only node's own parent link, so climbing from a cursor inside the subtree still
  // reaches node. After the last top-level node is deleted, first is null and so is the cursor.
  for (Knot* n = cursor; n; n = static_cast<Knot*>(n->parent)) {
    if (n == node) {
      cursor = first;
      break;
    }
  }
  delete node;
  return 1;
}

template <class Knot>
int NTree<Knot>::WriteChain(NChunkStream& stream, Knot* node) {
  for (; node; node = static_cast<Knot*>(node->nextSibling)) {
    if (!node->Write(stream, kKnot)) return 0;
    // A with child B and sibling C is stored as KNOT A, SONS holding KNOT B, then KNOT C: children
    // directly follow their parent.
    if (node->firstChild) {
      if (!stream.BeginChunk(kSons, NChunkStream::kSubs)) return 0;
      if (!WriteChain(stream, static_cast<Knot*>(node->firstChild))) return 0;
      if (!stream.EndChunk()) return 0;
    }
  }
  return 1;
}

template <class Knot>
int NTree<Knot>::Write(NChunkStream& stream, FourCC chunkTag) {
  if (!stream.BeginChunk(chunkTag, NChunkStream::kSubs)) return 0;
  if (!WriteChain(stream, first)) return 0;
  return stream.EndChunk();
}

// Reads one sibling chain into nodes appended after placeholder, then drops the placeholder.
// Recursion follows "SONS" containers, whose nesting the stream itself bounds.
template <class Knot>
int NTree<Knot>::ReadChain(NChunkStream& stream, Knot* placeholder) {
  Knot* current = placeholder;
  for (;;) {
    const FourCC chunk = stream.NextChunk();
    if (chunk == 0) return 0;
    // The placeholder gave the first node something to follow. At top level, deleting it moves
    // first and cursor to the first node read, or to null for an empty container.
    if (chunk == NChunkStream::kEnd) return Delete(placeholder);
    if (chunk == kKnot) {
      Knot* node = static_cast<Knot*>(current->NewSibling());
      if (!node) return 0;
      current = node;
      if (node->Read(stream) != 1) return 0;
    } else if (chunk == kSons) {
      // Children attach to the node read last.
      Knot* childPlaceholder = static_cast<Knot*>(current->NewChild());
      if (!childPlaceholder) return 0;
      if (!ReadChain(stream, childPlaceholder)) return 0;
    } else if (!stream.EndChunk()) {
      return 0;
    }
  }
}

template <class Knot>
int NTree<Knot>::Read(NChunkStream& stream) {
  Clear();
  if (!first) return 0;
  return ReadChain(stream, first);
}

template class NTree<NKnot<NObject>>;
