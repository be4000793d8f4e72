// Which variant of the vector code runs, chosen once when the program
// starts: the widest the processor has, or the one the build names
// (KESTORIN_VECTORS). Every vector site (vectors.h) reads the same choice.
#pragma once

#include <cstddef>

enum class Vectors : unsigned char {
    plain,   // byte by byte: every build, every processor
    sse2,    // x86-64: 16-byte vectors, always there
    avx2,    // x86-64: 32-byte vectors
    avx512,  // x86-64: 64-byte vectors with a mask a compare (AVX-512BW)
    neon,    // AArch64: 16-byte vectors, always there
};
inline constexpr Vectors ALL_VECTORS[] = {Vectors::plain, Vectors::sse2, Vectors::avx2, Vectors::avx512, Vectors::neon};

// The name the build option and the tests give it: "plain", "avx2", ...
const char* vectors_name(Vectors vectors);

// Whether this build has the variant's code.
bool vectors_built(Vectors vectors);

// Whether this build has the variant and the processor its instructions.
bool vectors_run_here(Vectors vectors);

// The choice, made before main starts; read through the functions below.
struct VectorChoice {
    Vectors vectors;
    unsigned plain_sites;  // bit s: site s keeps its plain twin
};
extern VectorChoice vector_choice;

// The variant in use.
inline Vectors vectors_in_use() { return vector_choice.vectors; }

// Test seam: every site runs this variant from now on (one that runs here).
void use_vectors(Vectors vectors);

// The sites besides the chunk scan, whose only vectors are 16 bytes wide.
// A build can keep one of them plain (KESTORIN_PLAIN_SITES), so that the
// benchmark shows what its vectors buy.
enum class VectorSite { ranges, convert };

// Whether the site runs its 16-byte twin rather than its plain one.
inline bool site_uses_vectors(VectorSite site) {
    return vector_choice.vectors != Vectors::plain && (vector_choice.plain_sites >> static_cast<unsigned>(site) & 1) == 0;
}
