#include <cstdio>

int main() {
  std::puts("Kalvex OS: a local service that stores and classifies your code snippets.");
  return 0;
}
