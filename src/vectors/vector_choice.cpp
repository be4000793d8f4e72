/*
 * Chooses the vector instructions to use while globals are initialized, the build's own pick or
 * else the widest set both compiled in and supported by the processor, and keeps the choice in a
 * global that use_vectors can replace.
 */
#include "vectors/vector_choice.h"

#include "vectors/vectors.h"

namespace {
constexpr Vectors WIDEST_FIRST[] = {Vectors::avx512, Vectors::avx2, Vectors::sse2, Vectors::neon};

#if defined(KESTORIN_X86_VECTORS)
bool built(Vectors vectors) { return vectors != Vectors::neon; }

bool processor_has(Vectors vectors) {
    // Before the library's own constructor may have run.
    __builtin_cpu_init();
    switch (vectors) {
    case Vectors::sse2: return true;
    case Vectors::avx2: return __builtin_cpu_supports("avx2");
    // AVX-512 without the byte and word instructions does not count: such a processor goes on to
    // the avx2 test.
    case Vectors::avx512: return __builtin_cpu_supports("avx512bw");
    default: return false;
    }
}
#elif defined(KESTORIN_NEON_VECTORS)
bool built(Vectors vectors) { return vectors == Vectors::plain || vectors == Vectors::neon; }
bool processor_has(Vectors vectors) { return vectors == Vectors::neon; }
#else
bool built(Vectors vectors) { return vectors == Vectors::plain; }
bool processor_has(Vectors) { return false; }
#endif

Vectors start_vectors() {
#if defined(KESTORIN_START_VECTORS)
    // The build's choice, where the processor can run it.
    if (vectors_run_here(Vectors::KESTORIN_START_VECTORS)) return Vectors::KESTORIN_START_VECTORS;
#endif
    // The array's order decides: with AVX2 but no AVX-512BW, avx512 fails and avx2 is returned
    // before sse2 is tried.
    for (Vectors each : WIDEST_FIRST)
        if (vectors_run_here(each)) return each;
    return Vectors::plain;
}

#if !defined(KESTORIN_PLAIN_SITES)
#define KESTORIN_PLAIN_SITES 0
#endif
}  // namespace

VectorChoice vector_choice = {start_vectors(), KESTORIN_PLAIN_SITES};

const char* vectors_name(Vectors vectors) {
    switch (vectors) {
    case Vectors::plain: return "plain";
    case Vectors::sse2: return "sse2";
    case Vectors::avx2: return "avx2";
    case Vectors::avx512: return "avx512";
    case Vectors::neon: return "neon";
    }
    return "?";
}

bool vectors_built(Vectors vectors) { return built(vectors); }

// Plain must pass before processor_has is asked, which answers false for it.
bool vectors_run_here(Vectors vectors) { return vectors == Vectors::plain || (built(vectors) && processor_has(vectors)); }

// Nothing is checked here: the caller must know that vectors_run_here holds for the value.
void use_vectors(Vectors vectors) { vector_choice.vectors = vectors; }
