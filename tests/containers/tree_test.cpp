// NKnot and NTree: linking, pre-order walk, cursor moves, unlinking and the KNOT/SONS layout.
#include <string>
#include <vector>

#include "core/tree.h"
#include "persist/chunk_stream.h"
#include "persist/test_util.h"

using namespace nerix_test;
using Knot = NKnot<NObject>;
using Tree = NTree<Knot>;

namespace {
// ROOT with children A (children A1, A2) and B; returns the tree's nodes by name.
struct Sample {
  Tree tree;
  Knot *root, *a, *a1, *a2, *b;
  Sample() {
    root = tree.first;
    a = root->AddChild(new Knot("A", "MESH"_fourcc));
    b = a->AppendSibling(new Knot("B", "CAM "_fourcc));
    a1 = a->AddChild(new Knot("A1", "MESH"_fourcc));
    a2 = a->AddChild(new Knot("A2", "LIGH"_fourcc));
  }
};

std::string Walk(const Tree& tree) {
  std::string out;
  for (Knot* n = tree.Next(nullptr); n; n = tree.Next(n)) out += std::string(n->name) + " ";
  return out;
}
}  // namespace

TEST(Tree, NewTreeHasARootAndPreOrderWalk) {
  Sample s;
  EXPECT_EQ(s.root->tag, "ROOT"_fourcc);
  EXPECT_STREQ(s.root->name, "object");
  EXPECT_EQ(s.tree.cursor, s.root);
  EXPECT_EQ(s.a2->parent, s.a);
  EXPECT_EQ(s.b->parent, s.root);
  EXPECT_EQ(Walk(s.tree), "object A A1 A2 B ");
  char cls[NObject::kClassNameSize];
  EXPECT_STREQ(s.root->ClassName(cls), "NKnot<NObject>");
  EXPECT_STREQ(s.tree.DefaultName(), "object tree");

  EXPECT_EQ(s.tree.Begin(), s.root);
  EXPECT_EQ(s.tree.Advance(), s.a);
  EXPECT_EQ(s.tree.CursorRight(), s.b);
  EXPECT_EQ(s.tree.CursorRight(), nullptr);
  EXPECT_EQ(s.tree.cursor, s.b);
  EXPECT_EQ(s.tree.CursorDown(), nullptr);
  EXPECT_EQ(s.tree.CursorUp(), s.root);
  EXPECT_EQ(s.tree.CursorUp(), nullptr);
  EXPECT_EQ(s.tree.CursorDown(), s.a);
  EXPECT_EQ(s.tree.Rewind(), s.root);

  EXPECT_EQ(s.tree.FindNextByTag(nullptr, "MESH"_fourcc), s.a);
  EXPECT_EQ(s.tree.FindNextByTag(s.a, "MESH"_fourcc), s.a1);
  EXPECT_EQ(s.tree.FindNextByTag(s.a1, "MESH"_fourcc), nullptr);
  EXPECT_EQ(s.tree.FindById(s.a2->id), s.a2);
  Knot stray("stray", "EMTY"_fourcc);
  EXPECT_EQ(s.tree.Contains(&stray), nullptr);
  EXPECT_EQ(s.tree.Unlink(&stray), 0);
  EXPECT_EQ(s.tree.Delete(&stray), 0);
}

TEST(Tree, UnlinkAndDeleteKeepChainsLinked) {
  Sample s;
  Knot* a3 = s.a->AddChild(new Knot("A3", "MESH"_fourcc));
  EXPECT_EQ(s.tree.Unlink(s.a2), 1);  // a middle child
  EXPECT_EQ(s.a1->nextSibling, a3);
  EXPECT_EQ(s.a2->parent, nullptr);
  EXPECT_EQ(Walk(s.tree), "object A A1 A3 B ");
  s.a->AddChild(s.a2);

  EXPECT_EQ(s.tree.Unlink(s.a1), 1);  // the first child
  EXPECT_EQ(s.a->firstChild, a3);
  delete s.a1;

  s.tree.cursor = s.a2;
  EXPECT_EQ(s.tree.Delete(s.a), 1);  // with its subtree; the cursor in it moves to first
  EXPECT_EQ(s.tree.cursor, s.root);
  EXPECT_EQ(Walk(s.tree), "object B ");

  // Deleting a later child without unlinking it first still leaves its elder siblings.
  Knot* c1 = s.b->AddChild(new Knot("C1", "EMTY"_fourcc));
  Knot* c2 = s.b->AddChild(new Knot("C2", "EMTY"_fourcc));
  s.b->AddChild(new Knot("C3", "EMTY"_fourcc));
  delete c2;
  EXPECT_EQ(s.b->firstChild, c1);
  EXPECT_EQ(Walk(s.tree), "object B C1 C3 ");
  // A node that only knows its parent leaves the parent's children alone when deleted.
  delete new Knot(s.b, "EMTY"_fourcc);
  EXPECT_EQ(Walk(s.tree), "object B C1 C3 ");

  // Top level: unlinking the first top-level node moves first on.
  Knot* top2 = s.root->AppendSibling(new Knot("T2", "EMTY"_fourcc));
  EXPECT_EQ(s.tree.Delete(s.root), 1);
  EXPECT_EQ(s.tree.first, top2);
  EXPECT_EQ(s.tree.Clear(), 1);
  EXPECT_EQ(Walk(s.tree), "object ");
}

TEST(Tree, AssignmentCopiesLinksButNotId) {
  Knot a("a", "MESH"_fourcc), b("b", "CAM "_fourcc), child("c", "EMTY"_fourcc);
  a.firstChild = &child;
  const uint32_t bId = b.id;
  b = a;
  EXPECT_STREQ(b.name, "a");
  EXPECT_EQ(b.tag, "MESH"_fourcc);
  EXPECT_EQ(b.id, bId);
  EXPECT_EQ(b.firstChild, &child);
  a.firstChild = b.firstChild = nullptr;  // neither owns the stack node
}

namespace {
int WriteTree(Tree& tree, const char* path) {
  NChunkStream out("TESTFILE", 1);
  if (!out.Create(path, "NONE"_fourcc)) return 0;
  if (!tree.Write(out, "TREE"_fourcc)) return 0;
  return out.Close();
}
}  // namespace

TEST(Tree, WriteAndReadBack) {
  Sample s;
  TempFile f(".nve");
  ASSERT_EQ(WriteTree(s.tree, f.path()), 1);
  // Top level: KNOT(ROOT), SONS{ KNOT(A), SONS{KNOT(A1), KNOT(A2)}, KNOT(B) }.
  {
    NChunkStream in;
    ASSERT_EQ(in.Open(f.path()), 1);
    ASSERT_EQ(in.NextChunk(), "TREE"_fourcc);
    EXPECT_EQ(in.NextChunk(), "KNOT"_fourcc);
    in.EndChunk();
    EXPECT_EQ(in.NextChunk(), "SONS"_fourcc);
    EXPECT_EQ(in.NextChunk(), "KNOT"_fourcc);
    in.EndChunk();
    EXPECT_EQ(in.NextChunk(), "SONS"_fourcc);
  }
  NChunkStream in;
  ASSERT_EQ(in.Open(f.path()), 1);
  ASSERT_EQ(in.NextChunk(), "TREE"_fourcc);
  Tree back;
  ASSERT_EQ(back.Read(in), 1);
  EXPECT_EQ(in.NextChunk(), NChunkStream::kEnd);
  EXPECT_EQ(Walk(back), "object A A1 A2 B ");
  EXPECT_EQ(back.first->tag, "ROOT"_fourcc);
  EXPECT_EQ(back.first->nextSibling, nullptr);
  Knot* a2 = back.FindById(s.a2->id);
  ASSERT_NE(a2, nullptr);
  EXPECT_STREQ(a2->parent->name, "A");
  EXPECT_EQ(a2->tag, "LIGH"_fourcc);
}

TEST(Tree, RootOnlyTreeIsOneKnot) {
  Tree tree;
  TempFile f(".nve");
  ASSERT_EQ(WriteTree(tree, f.path()), 1);
  NChunkStream in;
  ASSERT_EQ(in.Open(f.path()), 1);
  ASSERT_EQ(in.NextChunk(), "TREE"_fourcc);
  Tree back;
  back.first->AddChild(new Knot("old", "EMTY"_fourcc));
  ASSERT_EQ(back.Read(in), 1);
  EXPECT_EQ(Walk(back), "object ");
  EXPECT_EQ(back.first->tag, "ROOT"_fourcc);
  EXPECT_EQ(back.first->firstChild, nullptr);
}

namespace {
// KNOT, then SONS holding the same again, depth times: a well-framed file nested deeper than
// any stream writer makes.
std::vector<uint8_t> NestedKnots(int depth) {
  std::vector<uint8_t> inner;
  Bytes end;
  end.end();
  inner = end.v;
  for (int d = 0; d < depth; ++d) {
    Bytes b;
    b.chunk("KNOT", 88, "NONE").zeros(76);
    b.chunk("SONS", static_cast<uint32_t>(12 + inner.size()), "SUBS");
    b.v.insert(b.v.end(), inner.begin(), inner.end());
    b.end();
    inner = b.v;
  }
  return inner;  // the contents of a "TREE" container, its END included
}
}  // namespace

TEST(Tree, DeeplyNestedFileIsRefusedNotRecursedWithoutBound) {
  for (int depth : {30, 60}) {
    std::vector<uint8_t> contents = NestedKnots(depth);
    Bytes file;
    file.text("TESTFILE").u32(1).chunk("TREE", static_cast<uint32_t>(12 + contents.size()), "SUBS");
    file.v.insert(file.v.end(), contents.begin(), contents.end());
    file.end();
    TempFile f(".nve");
    WriteFile(f.path(), file.v);
    NChunkStream in;
    ASSERT_EQ(in.Open(f.path()), 1);
    ASSERT_EQ(in.NextChunk(), "TREE"_fourcc);
    Tree back;
    EXPECT_EQ(back.Read(in), depth == 30 ? 1 : 0) << depth;
  }
}

TEST(Tree, HostileTreeChunks) {
  // A "SONS" that is a data chunk and a KNOT of the wrong size fail cleanly; unknown chunks
  // are skipped.
  struct Case {
    const char* what;
    int (*build)(NChunkStream& out);
    int want;
  } cases[] = {
      {"SONS as a data chunk",
       [](NChunkStream& out) {
         NObject("k", "EMTY"_fourcc).Write(out, "KNOT"_fourcc);
         out.BeginChunk("SONS"_fourcc, "NONE"_fourcc);
         return out.EndChunk();
       },
       0},
      {"KNOT of 75 bytes",
       [](NChunkStream& out) {
         out.BeginChunk("KNOT"_fourcc, "NONE"_fourcc);
         uint8_t b[75] = {};
         out.WriteBlock(b, 75);
         return out.EndChunk();
       },
       0},
      {"unknown chunk skipped",
       [](NChunkStream& out) {
         out.BeginChunk("XTRA"_fourcc, "SUBS"_fourcc);
         out.EndChunk();
         return NObject("k", "EMTY"_fourcc).Write(out, "KNOT"_fourcc);
       },
       1},
  };
  for (const Case& c : cases) {
    TempFile f(".nve");
    {
      NChunkStream out("TESTFILE", 1);
      ASSERT_EQ(out.Create(f.path(), "NONE"_fourcc), 1);
      out.BeginChunk("TREE"_fourcc, "SUBS"_fourcc);
      c.build(out);
      out.Close();
    }
    NChunkStream in;
    ASSERT_EQ(in.Open(f.path()), 1);
    ASSERT_EQ(in.NextChunk(), "TREE"_fourcc);
    Tree back;
    EXPECT_EQ(back.Read(in), c.want) << c.what;
  }
}

// The subtree walk: parent before children, children in chain order, and nothing outside the
// subtree (top's siblings and parent stay out), at any depth.
TEST(Tree, SubtreeWalkVisitsExactlyTheSubtreeInPreOrder) {
  using Knot = NKnot<NObject>;
  Knot outer(nullptr, MakeFourCC("EMTY"));
  outer.SetName("outer");
  auto add = [](Knot* parent, const char* name) {
    Knot* k = parent->AddChild(new Knot(parent, MakeFourCC("EMTY")));
    k->SetName(name);
    return k;
  };
  Knot* top = add(&outer, "top");
  Knot* a = add(top, "a");
  add(a, "a1");
  add(add(a, "a2"), "a2x");
  add(top, "b");
  add(&outer, "after");  // a sibling of top: not part of its subtree
  std::string order;
  for (Knot* k = top; k; k = NextInSubtree(k, top)) order += std::string(k->name) + " ";
  EXPECT_EQ(order, "top a a1 a2 a2x b ");
  Knot* leaf = a->firstChild;
  EXPECT_EQ(NextInSubtree(leaf, static_cast<const Knot*>(leaf)), nullptr);

  Knot* deep = top;
  for (int i = 0; i < 2000; ++i) deep = add(deep, "d");
  int visited = 0;
  for (Knot* k = top; k; k = NextInSubtree(k, top)) ++visited;
  EXPECT_EQ(visited, 6 + 2000);
}
