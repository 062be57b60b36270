// The contact sheet of every render mode (nvetool render --modes OUT.png).
#pragma once

// in: a world or 3DS file, or null for the built-in sphere. Returns the exit code.
int RenderModeSheet(const char* in, const char* out, int depth);
