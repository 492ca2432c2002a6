#pragma once

#include <fftw3.h>

class Spectrum;

// FFTW one-dimensional complex transforms of one length, for spectra.
// Buffers and plans are remade only when the length changes. Transforms are
// FFTW's unnormalised ones (forward sign -1, backward +1). Not copyable.
// Planning is not thread-safe in FFTW: use from one thread (the GUI thread).
class FftBuffers
{
public:
    FftBuffers() = default;
    ~FftBuffers();
    FftBuffers(const FftBuffers &) = delete;
    FftBuffers &operator=(const FftBuffers &) = delete;

    // Frees every buffer and plan; n becomes 0.
    void release();
    // Makes buffers and plans for length n (nothing when n is the current
    // length). n <= 0 only releases.
    void setSize(int n);
    // Transforms the y values of s: fewer points are padded with zeros, points
    // beyond n are not used. Nothing without buffers.
    void forward(const Spectrum &s);
    // Transforms v[0 .. n-1]. Nothing without buffers.
    void forwardValues(const double *v);
    // Transforms the n values of c; the result stays in backwardOut.
    void backward(const fftw_complex *c);
    // |forwardOut(i)| for every i, owned by this object; null without buffers.
    const double *magnitude();

    int n = 0;
    fftw_complex *forwardIn = nullptr;
    fftw_complex *forwardOut = nullptr;
    fftw_complex *backwardIn = nullptr;
    fftw_complex *backwardOut = nullptr;
    fftw_plan forwardPlan = nullptr;
    fftw_plan backwardPlan = nullptr;
    double *magnitudes = nullptr; // n magnitudes of the last forward result
};
