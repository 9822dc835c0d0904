// Writes the sample floor plan drawing. Placeholder until the generator lands.
#include <cstdio>
int main() {
    std::fprintf(stderr, "make-sample: not built yet\n");
    return 1;
}
