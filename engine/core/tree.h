// NTree<NKnot<NObject>>: a first-child, next-sibling tree of NKnot nodes with its own
// iteration cursor. A tree is never empty when made: the constructor and Clear create an
// unnamed "ROOT" node as first and cursor. The tree owns every node in it.
//
// Chunks: Write(stream, tag) is a "SUBS" container in which each top-level node writes itself
// under "KNOT", followed, when it has children, by a "SONS" container holding its children
// the same way. Read rebuilds the nodes as plain NKnot objects; the vector world reads its
// tree with its own reader that makes the 3D classes from the tags.
#pragma once

#include "core/knot.h"

template <class Knot>
class NTree : public NObject {
 public:
  static constexpr FourCC kKnot = MakeFourCC("KNOT");
  static constexpr FourCC kSons = MakeFourCC("SONS");
  static constexpr FourCC kRoot = MakeFourCC("ROOT");

  explicit NTree(const char* name = nullptr, FourCC tag = MakeFourCC("TREE"));
  ~NTree() override;  // destroys every node, making no new one
  NTree(const NTree&) = delete;
  NTree& operator=(const NTree&) = delete;

  char* DefaultName() override;
  int Write(NChunkStream& stream, FourCC chunkTag) override;
  int Read(NChunkStream& stream) override;

  // Destroys every top-level node with its subtree, then makes a new "ROOT"; 1.
  int Clear();
  // Replaces first; nothing is destroyed.
  void SetFirst(Knot* node) { first = node; }

  // Pre-order successor (first for none; none at the end).
  Knot* Next(Knot* node) const;
  Knot* Begin() { return cursor = first; }
  Knot* Advance() { return cursor = Next(cursor); }
  Knot* Rewind() { return cursor = first; }
  // Move the cursor to its parent / first child / next sibling; none (cursor unchanged) when
  // there is none.
  Knot* CursorUp();
  Knot* CursorDown();
  Knot* CursorRight();

  // First node after from in pre-order (from the start for none) with the given tag.
  Knot* FindNextByTag(Knot* from, FourCC wantedTag) const;
  Knot* Contains(const Knot* node) const;
  Knot* FindById(uint32_t wantedId) const;

  // Takes node (with its children) out of its sibling chain; 0 when it is not in the tree.
  int Unlink(Knot* node);
  // Unlink, then destroy node with its subtree; 0 when it is not in the tree. A cursor inside
  // the destroyed subtree moves back to first.
  int Delete(Knot* node);

  Knot* first = nullptr;
  Knot* cursor = nullptr;

 private:
  int WriteChain(NChunkStream& stream, Knot* node);
  int ReadChain(NChunkStream& stream, Knot* placeholder);
  Knot* NewRoot();
};

extern template class NTree<NKnot<NObject>>;
