/*
 * Keeps fftw_malloc'd input and output arrays for one forward and one backward plan of length n,
 * plus a magnitude array. setSize must run before any transform does anything. Each transform
 * copies its input into the plan's own input array and executes the plan. Results stay in
 * forwardOut, backwardOut or magnitudes until the next transform or resize.
 */
#include "frame/FftBuffers.h"

#include "spectra/Spectrum.h"

#include <cmath>

FftBuffers::~FftBuffers()
{
    release();
}

void FftBuffers::release()
{
    if (forwardPlan != nullptr)
        fftw_destroy_plan(forwardPlan);
    if (backwardPlan != nullptr)
        fftw_destroy_plan(backwardPlan);
    forwardPlan = backwardPlan = nullptr;
    fftw_free(forwardIn);
    fftw_free(forwardOut);
    fftw_free(backwardIn);
    fftw_free(backwardOut);
    // The pointers are nulled so that the destructor's release after an explicit one frees nothing
    // twice.
    forwardIn = forwardOut = backwardIn = backwardOut = nullptr;
    delete[] magnitudes;
    magnitudes = nullptr;
    n = 0;
}

void FftBuffers::setSize(int newN)
{
    if (newN == n)
        return;
    release();
    // Releasing happens before this check, so setSize(0) or a negative size leaves the object
    // empty with n 0.
    if (newN <= 0)
        return;
    const size_t bytes = sizeof(fftw_complex) * static_cast<size_t>(newN);
    forwardIn = static_cast<fftw_complex *>(fftw_malloc(bytes));
    forwardOut = static_cast<fftw_complex *>(fftw_malloc(bytes));
    backwardIn = static_cast<fftw_complex *>(fftw_malloc(bytes));
    backwardOut = static_cast<fftw_complex *>(fftw_malloc(bytes));
    magnitudes = new double[newN];
    // The buffers are zeroed so that magnitude() before any forward reads zeros, not uninitialised
    // memory.
    for (int i = 0; i < newN; i++) {
        forwardIn[i][0] = forwardIn[i][1] = forwardOut[i][0] = forwardOut[i][1] = 0.0;
        backwardIn[i][0] = backwardIn[i][1] = backwardOut[i][0] = backwardOut[i][1] = 0.0;
        magnitudes[i] = 0.0;
    }
    forwardPlan = fftw_plan_dft_1d(newN, forwardIn, forwardOut, FFTW_FORWARD, FFTW_ESTIMATE);
    backwardPlan = fftw_plan_dft_1d(newN, backwardIn, backwardOut, FFTW_BACKWARD, FFTW_ESTIMATE);
    n = newN;
}

void FftBuffers::forward(const Spectrum &s)
{
    if (n <= 0)
        return;
    const int count = static_cast<int>(s.points.size());
    for (int i = 0; i < n; i++) {
        // Example: with n 8 and a 5-point spectrum, inputs 5 to 7 are 0.
        forwardIn[i][0] = i < count ? s.points[i].y() : 0.0;
        forwardIn[i][1] = 0.0;
    }
    fftw_execute(forwardPlan);
}

void FftBuffers::forwardValues(const double *v)
{
    if (n <= 0)
        return;
    for (int i = 0; i < n; i++) {
        // v must hold at least n values; the length is not checked.
        forwardIn[i][0] = v[i];
        forwardIn[i][1] = 0.0;
    }
    fftw_execute(forwardPlan);
}

void FftBuffers::backward(const fftw_complex *c)
{
    if (n <= 0)
        return;
    for (int i = 0; i < n; i++) {
        backwardIn[i][0] = c[i][0];
        backwardIn[i][1] = c[i][1];
    }
    fftw_execute(backwardPlan);
}

const double *FftBuffers::magnitude()
{
    if (n <= 0)
        return nullptr;
    for (int i = 0; i < n; i++) {
        const double re = forwardOut[i][0];
        const double im = forwardOut[i][1];
        // There is no 1/n scaling: n inputs of 1 give magnitude n at index 0 and 0 elsewhere.
        magnitudes[i] = std::sqrt(re * re + im * im);
    }
    return magnitudes;
}
