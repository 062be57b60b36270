// Classic mode: one engine-wide switch that gives the engine exactly as it was first built: the
// geometry-only 3DS import, no near-plane clipping, and only the eight original drawing
// operations of the 16-bit raster engine. Off by default; NERIX_CLASSIC=1 in the environment
// turns it on at start, and programs set it from their own options (nvetool --classic, the
// viewer's "Classic Engine" item).
//
// Code that behaves differently in classic mode asks IsClassicMode() where it makes the choice,
// so the switch takes effect at the next import or frame. Safe to read from any thread.
#pragma once

bool IsClassicMode();
void SetClassicMode(bool on);
