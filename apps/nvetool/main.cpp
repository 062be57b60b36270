#include <cstdio>
int main() { std::puts("nvetool"); return 0; }
