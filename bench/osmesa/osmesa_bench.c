/* The two triangle workloads of bench_raster drawn by Mesa's software renderer into an
 * RGB 565 buffer of 640 x 480, for comparison: screen-filling flat triangles (two per layer,
 * ten layers a frame) and 100 000 small Gouraud triangles, once scattered at random and once
 * in mesh order (a grid drawn row by row). The scattered triangles cover as many pixels as the
 * engine's: its right triangles with legs of 10 cover 55 pixels (rows y .. y + 9, each from
 * the left edge to the hypotenuse), where OpenGL's pixel-centre rule gives such a triangle 45,
 * so here the legs are 11 (55 pixels; the count is measured and printed as "coverage"). In
 * mesh order both cover each 10 x 10 cell exactly, 50 pixels a triangle.
 * Prints one line per workload: name, items per second, pixels per second. */
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#define W 640
#define H 480
#define SMALL 100000

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

static unsigned Lcg(unsigned* s) { return *s = *s * 1664525u + 1013904223u; }

/* Draws the arrays `frames` times (at least 0.5 s) and returns seconds per frame. */
static double Run(const float* xy, const unsigned char* rgb, int vertices) {
  glVertexPointer(2, GL_FLOAT, 0, xy);
  glColorPointer(3, GL_UNSIGNED_BYTE, 0, rgb);
  glDrawArrays(GL_TRIANGLES, 0, vertices); /* warm up: shaders are compiled on first use */
  glFinish();
  int frames = 0;
  const double start = Now();
  double now;
  do {
    glDrawArrays(GL_TRIANGLES, 0, vertices);
    glFinish();
    ++frames;
    now = Now();
  } while (now - start < 0.5);
  return (now - start) / frames;
}

int main(void) {
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGB_565, 0, 0, 0, NULL);
  if (!ctx) {
    fprintf(stderr, "osmesa_bench: no OSMesa context\n");
    return 1;
  }
  unsigned short* buffer = malloc(W * H * 2);
  if (!OSMesaMakeCurrent(ctx, buffer, GL_UNSIGNED_SHORT_5_6_5, W, H)) {
    fprintf(stderr, "osmesa_bench: OSMesaMakeCurrent failed\n");
    return 1;
  }
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, H, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DITHER);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);

  /* Screen-filling flat triangles, ten layers. */
  {
    float* xy = malloc(sizeof(float) * 2 * 60);
    unsigned char* rgb = malloc(60 * 3);
    const float c[6][2] = {{0, 0}, {W, 0}, {W, H}, {0, 0}, {W, H}, {0, H}};
    for (int layer = 0; layer < 10; ++layer)
      for (int k = 0; k < 6; ++k) {
        const int i = layer * 6 + k;
        xy[2 * i] = c[k][0], xy[2 * i + 1] = c[k][1];
        rgb[3 * i] = (unsigned char)(layer * 20), rgb[3 * i + 1] = 100,
                rgb[3 * i + 2] = (unsigned char)(200 - layer * 10);
      }
    glShadeModel(GL_FLAT);
    const double s = Run(xy, rgb, 60);
    printf("flat_screen_filling %.6g %.6g\n", 10 / s, 10.0 * W * H / s);
    free(xy);
    free(rgb);
  }

  /* 100 000 small Gouraud triangles. */
  float* xy = malloc(sizeof(float) * 2 * 3 * SMALL);
  unsigned char* rgb = malloc(3 * 3 * SMALL);
  unsigned seed = 1;
  for (int t = 0; t < SMALL; ++t) {
    const float x = (float)(Lcg(&seed) % (W - 11)), y = (float)(Lcg(&seed) % (H - 11));
    const float v[3][2] = {{x, y}, {x + 11, y}, {x, y + 11}};
    for (int k = 0; k < 3; ++k) {
      xy[6 * t + 2 * k] = v[k][0], xy[6 * t + 2 * k + 1] = v[k][1];
      for (int ch = 0; ch < 3; ++ch) rgb[9 * t + 3 * k + ch] = (unsigned char)(Lcg(&seed) >> 24);
    }
  }
  glShadeModel(GL_SMOOTH);
  {
    /* The pixels of one scattered triangle drawn white on black, counted in the buffer. */
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor3ub(255, 255, 255);
    glVertexPointer(2, GL_FLOAT, 0, xy);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    int covered = 0;
    for (int i = 0; i < W * H; ++i) covered += buffer[i] != 0;
    printf("coverage %d\n", covered);
    glEnableClientState(GL_COLOR_ARRAY);
  }
  double s = Run(xy, rgb, 3 * SMALL);
  printf("gouraud_small_scattered %.6g %.6g\n", SMALL / s, 55.0 * SMALL / s);

  /* Mesh order: a grid of 10 x 10 cells, two triangles a cell, layer over layer. */
  int t = 0;
  for (int layer = 0; t < SMALL; ++layer)
    for (int gy = 0; gy < H / 10 && t < SMALL; ++gy)
      for (int gx = 0; gx < W / 10 && t < SMALL; ++gx)
        for (int half = 0; half < 2 && t < SMALL; ++half, ++t) {
          const float x = gx * 10.0f, y = gy * 10.0f;
          const float a[3][2] = {{x, y}, {x + 10, y}, {x + 10, y + 10}};
          const float b[3][2] = {{x, y}, {x + 10, y + 10}, {x, y + 10}};
          for (int k = 0; k < 3; ++k) {
            const float* p = half ? b[k] : a[k];
            xy[6 * t + 2 * k] = p[0], xy[6 * t + 2 * k + 1] = p[1];
          }
        }
  s = Run(xy, rgb, 3 * SMALL);
  printf("gouraud_small_mesh_order %.6g %.6g\n", SMALL / s, 50.0 * SMALL / s);

  free(xy);
  free(rgb);
  OSMesaDestroyContext(ctx);
  free(buffer);
  return 0;
}
