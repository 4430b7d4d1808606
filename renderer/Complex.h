#pragma once

// One complex sample, laid out as FFTW's single-precision complex element:
// the real part, then the imaginary part.
struct Complex {
    float re;
    float im;
};

static_assert(sizeof(Complex) == 2 * sizeof(float), "Complex must match fftwf_complex");
