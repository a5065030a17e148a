#include "calibration/profiles/SingleLeastSquares.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kelbo_pmt::optimization {

namespace {

using Function = least_squares_function<float>;

// Plain sum of squares: the fit has always taken its norms this way.
float Norm(const float* v, size_t count) {
    float s = 0.0f;
    for (size_t i = 0; i < count; ++i) s += v[i] * v[i];
    return std::sqrt(s);
}

bool AllFinite(const float* v, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Work storage of one run; freed when the run ends.
struct Work {
    Work(size_t m, size_t n)
        : m(m), n(n), a(uint32_t(m), uint32_t(n)), pivots(n), diag(n), acnorm(n), rdiag(n),
          qtf(n), step(n), wa1(n), wa2(n), wa3(n), wa4(m) {}

    float& R(size_t i, size_t j) { return a(uint32_t(i), uint32_t(j)); }

    size_t m, n;
    basic_dense_matrix<float> a;  // Jacobian, then its QR factors
    std::vector<size_t> pivots;
    std::vector<float> diag, acnorm, rdiag, qtf, step, wa1, wa2, wa3, wa4;
};

constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
constexpr float kTiny = std::numeric_limits<float>::min();

// Householder QR with column pivoting: R above the diagonal of a, its
// diagonal in rdiag, the Householder vectors below; acnorm = column norms
// of the matrix before factorisation.
void QrFactorise(Work& w) {
    const size_t m = w.m, n = w.n;
    std::vector<float>& wa = w.wa1;
    for (size_t j = 0; j < n; ++j) {
        float s = 0.0f;
        for (size_t i = 0; i < m; ++i) s += w.R(i, j) * w.R(i, j);
        w.acnorm[j] = w.rdiag[j] = wa[j] = std::sqrt(s);
        w.pivots[j] = j;
    }
    const size_t steps = std::min(m, n);
    for (size_t j = 0; j < steps; ++j) {
        size_t kmax = j;
        for (size_t k = j; k < n; ++k)
            if (w.rdiag[k] > w.rdiag[kmax]) kmax = k;
        if (kmax != j) {
            for (size_t i = 0; i < m; ++i) std::swap(w.R(i, j), w.R(i, kmax));
            w.rdiag[kmax] = w.rdiag[j];
            wa[kmax] = wa[j];
            std::swap(w.pivots[j], w.pivots[kmax]);
        }
        float ajnorm = 0.0f;
        for (size_t i = j; i < m; ++i) ajnorm += w.R(i, j) * w.R(i, j);
        ajnorm = std::sqrt(ajnorm);
        if (ajnorm != 0.0f) {
            if (w.R(j, j) < 0.0f) ajnorm = -ajnorm;
            for (size_t i = j; i < m; ++i) w.R(i, j) /= ajnorm;
            w.R(j, j) += 1.0f;
            for (size_t k = j + 1; k < n; ++k) {
                float s = 0.0f;
                for (size_t i = j; i < m; ++i) s += w.R(i, j) * w.R(i, k);
                const float t = s / w.R(j, j);
                for (size_t i = j; i < m; ++i) w.R(i, k) -= t * w.R(i, j);
                if (w.rdiag[k] != 0.0f) {
                    const float q = w.R(j, k) / w.rdiag[k];
                    w.rdiag[k] *= std::sqrt(std::max(0.0f, 1.0f - q * q));
                    const float ratio = w.rdiag[k] / wa[k];
                    if (0.05f * ratio * ratio <= kEpsilon) {
                        float r = 0.0f;
                        for (size_t i = j + 1; i < m; ++i) r += w.R(i, k) * w.R(i, k);
                        w.rdiag[k] = std::sqrt(r);
                        wa[k] = w.rdiag[k];
                    }
                }
            }
        }
        w.rdiag[j] = -ajnorm;
    }
}

// Least-squares solution of (R; D) x = (Q^T f; 0) by Givens rotations.
// R's full upper triangle (diagonal included) is kept; sdiag receives the
// diagonal of the triangular S, the strict lower triangle of a its rest.
void QrSolve(Work& w, const std::vector<float>& d, std::vector<float>& x, std::vector<float>& sdiag) {
    const size_t n = w.n;
    std::vector<float>& wa = w.wa4;
    for (size_t j = 0; j < n; ++j) {
        for (size_t i = j + 1; i < n; ++i) w.R(i, j) = w.R(j, i);
        x[j] = w.R(j, j);
        wa[j] = w.qtf[j];
    }
    for (size_t j = 0; j < n; ++j) {
        const size_t l = w.pivots[j];
        if (d[l] != 0.0f) {
            for (size_t k = j; k < n; ++k) sdiag[k] = 0.0f;
            sdiag[j] = d[l];
            float qtbpj = 0.0f;
            for (size_t k = j; k < n; ++k) {
                if (sdiag[k] == 0.0f) continue;
                float sn, cs;
                if (std::fabs(w.R(k, k)) < std::fabs(sdiag[k])) {
                    const float cotan = w.R(k, k) / sdiag[k];
                    sn = 0.5f / std::sqrt(0.25f + 0.25f * cotan * cotan);
                    cs = sn * cotan;
                } else {
                    const float tn = sdiag[k] / w.R(k, k);
                    cs = 0.5f / std::sqrt(0.25f + 0.25f * tn * tn);
                    sn = cs * tn;
                }
                w.R(k, k) = cs * w.R(k, k) + sn * sdiag[k];
                const float t = cs * wa[k] + sn * qtbpj;
                qtbpj = -sn * wa[k] + cs * qtbpj;
                wa[k] = t;
                for (size_t i = k + 1; i < n; ++i) {
                    const float r = cs * w.R(i, k) + sn * sdiag[i];
                    sdiag[i] = -sn * w.R(i, k) + cs * sdiag[i];
                    w.R(i, k) = r;
                }
            }
        }
        sdiag[j] = w.R(j, j);
        w.R(j, j) = x[j];
    }
    size_t rank = n;
    for (size_t j = 0; j < n; ++j) {
        if (sdiag[j] == 0.0f && rank == n) rank = j;
        if (rank < n) wa[j] = 0.0f;
    }
    for (size_t j = rank; j-- > 0;) {
        float sum = 0.0f;
        for (size_t i = j + 1; i < rank; ++i) sum += w.R(i, j) * wa[i];
        wa[j] = (wa[j] - sum) / sdiag[j];
    }
    for (size_t j = 0; j < n; ++j) x[w.pivots[j]] = wa[j];
}

// The Levenberg-Marquardt parameter for the bound delta; the step goes to
// w.step. Expects R's diagonal back on a's diagonal.
void LmParameter(Work& w, float delta, float& par) {
    const size_t n = w.n;
    std::vector<float>& x = w.step;
    std::vector<float>& sdiag = w.wa1;
    std::vector<float>& wa1 = w.wa2;
    std::vector<float>& wa2 = w.wa3;

    size_t rank = n;
    for (size_t j = 0; j < n; ++j) {
        wa1[j] = w.qtf[j];
        if (w.R(j, j) == 0.0f && rank == n) rank = j;
        if (rank < n) wa1[j] = 0.0f;
    }
    for (size_t j = rank; j-- > 0;) {
        wa1[j] /= w.R(j, j);
        const float t = wa1[j];
        for (size_t i = 0; i < j; ++i) wa1[i] -= w.R(i, j) * t;
    }
    for (size_t j = 0; j < n; ++j) x[w.pivots[j]] = wa1[j];

    for (size_t j = 0; j < n; ++j) wa2[j] = w.diag[j] * x[j];
    float dxnorm = Norm(wa2.data(), n);
    float fp = dxnorm - delta;
    if (fp <= 0.1f * delta) {
        par = 0.0f;
        return;
    }

    float parl = 0.0f;
    if (rank == n) {
        for (size_t j = 0; j < n; ++j) {
            const size_t l = w.pivots[j];
            wa1[j] = w.diag[l] * (wa2[l] / dxnorm);
        }
        for (size_t j = 0; j < n; ++j) {
            float s = 0.0f;
            for (size_t i = 0; i < j; ++i) s += w.R(i, j) * wa1[i];
            wa1[j] = (wa1[j] - s) / w.R(j, j);
        }
        const float t = Norm(wa1.data(), n);
        parl = fp / delta / t / t;
    }

    for (size_t j = 0; j < n; ++j) {
        float s = 0.0f;
        for (size_t i = 0; i <= j; ++i) s += w.R(i, j) * w.qtf[i];
        wa1[j] = s / w.diag[w.pivots[j]];
    }
    const float gnorm = Norm(wa1.data(), n);
    float paru = gnorm / delta;
    if (paru == 0.0f) paru = kTiny / std::min(delta, 0.1f);

    par = std::max(par, parl);
    par = std::min(par, paru);
    if (par == 0.0f) par = gnorm / dxnorm;

    for (int iteration = 1;; ++iteration) {
        if (par == 0.0f) par = std::max(kTiny, 0.001f * paru);
        const float root = std::sqrt(par);
        for (size_t j = 0; j < n; ++j) wa1[j] = root * w.diag[j];
        QrSolve(w, wa1, x, sdiag);
        for (size_t j = 0; j < n; ++j) wa2[j] = w.diag[j] * x[j];
        dxnorm = Norm(wa2.data(), n);
        const float previous = fp;
        fp = dxnorm - delta;
        if (std::fabs(fp) <= 0.1f * delta || (parl == 0.0f && fp <= previous && previous < 0.0f) ||
            iteration == 10)
            return;

        for (size_t j = 0; j < n; ++j) {
            const size_t l = w.pivots[j];
            wa1[j] = w.diag[l] * (wa2[l] / dxnorm);
        }
        for (size_t j = 0; j < n; ++j) {
            wa1[j] /= sdiag[j];
            const float t = wa1[j];
            for (size_t i = j + 1; i < n; ++i) wa1[i] -= w.R(i, j) * t;
        }
        const float t = Norm(wa1.data(), n);
        const float parc = fp / delta / t / t;
        if (fp > 0.0f) parl = std::max(parl, par);
        if (fp < 0.0f) paru = std::min(paru, par);
        par = std::max(parl, par + parc);
    }
}

}  // namespace

bool levenberg_marquardt<float>::Run(Function& function, std::vector<float>& x,
                                     std::vector<float>& fvec) {
    const int32_t n32 = function.unknowns(), m32 = function.residual_count();
    if (n32 < 0 || m32 < 0 || x.size() != size_t(n32) || fvec.size() != size_t(m32) || m32 < n32 ||
        n32 == 0) {
        status = kBadSizes;
        return false;
    }
    const size_t n = size_t(n32), m = size_t(m32);

    xtol = 1e-8;
    max_evaluations = 400 * n32;
    ftol = 0.01 * xtol;
    gtol = 1e-5;
    epsfcn = 1e-5;
    function_evaluations = 0;
    jacobian_evaluations = 0;
    iterations = 0;
    status = 0;
    initial_step_bound = 0.0f;

    const float fxtol = float(xtol), fftol = float(ftol), fgtol = float(gtol);
    const float fepsfcn = float(epsfcn);

    Work w(m, n);
    std::vector<float> trial(n), trialResiduals(m);

    auto failed = [&]() {
        status = kFunctionFailed;
        return false;
    };

    function.residuals(x, fvec);
    ++function_evaluations;
    if (function.failed()) return failed();
    float fnorm = Norm(fvec.data(), m);
    // Every later test would pass vacuously on NaN.
    if (!std::isfinite(fnorm)) return failed();

    float par = 0.0f, xnorm = 0.0f, delta = 0.0f;
    bool first = true;

    for (;;) {
        if (function.has_jacobian()) {
            function.jacobian(x, fvec, w.a);
            ++jacobian_evaluations;
            if (function.failed()) return failed();
        } else {
            // Column j from a step of epsfcn * |x_j| (epsfcn itself at 0).
            for (size_t j = 0; j < n; ++j) {
                const float saved = x[j];
                float h = fepsfcn * std::fabs(saved);
                if (h == 0.0f) h = fepsfcn;
                x[j] = saved + h;
                function.residuals(x, w.wa4);
                ++function_evaluations;
                x[j] = saved;
                if (function.failed()) return failed();
                for (size_t i = 0; i < m; ++i) w.R(i, j) = (w.wa4[i] - fvec[i]) / h;
            }
        }
        if (!AllFinite(w.a.data(), m * n)) return failed();

        QrFactorise(w);

        if (first) {
            for (size_t j = 0; j < n; ++j) {
                w.diag[j] = w.acnorm[j] != 0.0f ? w.acnorm[j] : 1.0f;
                w.wa3[j] = w.diag[j] * x[j];
            }
            xnorm = Norm(w.wa3.data(), n);
            delta = 100.0f * xnorm;
            if (delta == 0.0f) delta = 100.0f;
            initial_step_bound = delta;
        }

        // Q^T f; R's diagonal goes back into a.
        for (size_t i = 0; i < m; ++i) w.wa4[i] = fvec[i];
        for (size_t j = 0; j < n; ++j) {
            if (w.R(j, j) != 0.0f) {
                float s = 0.0f;
                for (size_t i = j; i < m; ++i) s += w.R(i, j) * w.wa4[i];
                const float t = -s / w.R(j, j);
                for (size_t i = j; i < m; ++i) w.wa4[i] += w.R(i, j) * t;
            }
            w.R(j, j) = w.rdiag[j];
            w.qtf[j] = w.wa4[j];
        }

        float gnorm = 0.0f;
        if (fnorm != 0.0f) {
            for (size_t j = 0; j < n; ++j) {
                const size_t l = w.pivots[j];
                if (w.acnorm[l] != 0.0f) {
                    float s = 0.0f;
                    for (size_t i = 0; i <= j; ++i) s += w.R(i, j) * (w.qtf[i] / fnorm);
                    gnorm = std::max(gnorm, std::fabs(s / w.acnorm[l]));
                }
            }
        }
        if (gnorm < fgtol) {
            status = 4;
            break;
        }

        if (!first)
            for (size_t j = 0; j < n; ++j) w.diag[j] = std::max(w.diag[j], w.acnorm[j]);

        float ratio = 0.0f;
        do {
            LmParameter(w, delta, par);
            for (size_t j = 0; j < n; ++j) {
                w.step[j] = -w.step[j];
                trial[j] = x[j] + w.step[j];
                w.wa3[j] = w.diag[j] * w.step[j];
            }
            const float pnorm = Norm(w.wa3.data(), n);
            if (first) delta = std::min(delta, pnorm);

            function.residuals(trial, trialResiduals);
            ++function_evaluations;
            if (function.failed()) return failed();
            const float fnorm1 = Norm(trialResiduals.data(), m);

            // A non-finite trial norm fails every comparison below, so the
            // step counts as a bad one and is rejected.
            float actual = -1.0f;
            if (0.1f * fnorm1 < fnorm) actual = 1.0f - (fnorm1 / fnorm) * (fnorm1 / fnorm);

            for (size_t j = 0; j < n; ++j) {
                w.wa3[j] = 0.0f;
                const float t = w.step[w.pivots[j]];
                for (size_t i = 0; i <= j; ++i) w.wa3[i] += w.R(i, j) * t;
            }
            const float t1 = Norm(w.wa3.data(), n) / fnorm;
            const float t2 = std::sqrt(par) * pnorm / fnorm;
            const float predicted = t1 * t1 + 2.0f * t2 * t2;
            const float dirder = -(t1 * t1 + t2 * t2);
            ratio = predicted != 0.0f ? actual / predicted : 0.0f;

            if (ratio <= 0.25f) {
                float temp = actual >= 0.0f ? 0.5f : dirder / (2.0f * dirder + actual);
                if (0.1f * fnorm1 >= fnorm || temp < 0.1f) temp = 0.1f;
                delta = temp * std::min(delta, 10.0f * pnorm);
                par = par / temp;
            } else if (par == 0.0f || ratio >= 0.75f) {
                delta = 2.0f * pnorm;
                par = 0.5f * par;
            }

            if (ratio >= 1e-4f) {
                for (size_t j = 0; j < n; ++j) {
                    x[j] = trial[j];
                    w.wa2[j] = w.diag[j] * x[j];
                }
                fvec = trialResiduals;
                xnorm = Norm(w.wa2.data(), n);
                fnorm = fnorm1;
                ++iterations;
            }

            const bool reduced =
                std::fabs(actual) <= fftol && predicted <= fftol && 0.5f * ratio <= 1.0f;
            if (reduced) status = 1;
            if (delta <= fxtol * xnorm) status = reduced ? 3 : 2;
            if (status != 0) break;

            if (function_evaluations >= max_evaluations) status = 5;
            if (std::fabs(actual) <= kEpsilon && predicted <= kEpsilon && 0.5f * ratio <= 1.0f)
                status = 6;
            if (delta <= kEpsilon * xnorm) status = 7;
            if (gnorm <= kEpsilon) status = 8;
            if (status != 0) break;
        } while (ratio < 1e-4f);

        if (status != 0) break;
        first = false;
    }
    return !function.failed();
}

}  // namespace kelbo_pmt::optimization
