// Which inner loop the LZW8 packer runs, for the tests and the benchmark.
//
// The packer has two loops that give the same codes: one that branches on every dictionary hit
// (fast where hits and misses follow a pattern the processor learns, as in pictures and runs)
// and one that picks every result with conditional moves (fast where they do not, as in
// machine code, since a missed guess costs more than the moves). Each dictionary, from one
// clear code to the next, is packed by one of them; by default the packer times them on the
// dictionaries it packs and runs the faster one, trying the other now and then. Forcing a
// loop (or alternating them per dictionary) lets the tests check each against the reference
// coder. The setting holds for the calling thread.
#pragma once

enum class NLzw8PackLoop {
  kChoose,     // the faster one as timed (the default)
  kBranching,  // always the branching loop
  kSelecting,  // always the conditional-move loop
  kAlternate,  // the two in turn, one dictionary each, starting with the branching loop
};

void SetLzw8PackLoop(NLzw8PackLoop loop);
